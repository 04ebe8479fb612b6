// Reading and replacing whole files the way every reader and writer of saved state does, a host's
// own files included: bounded in size, interruptible, atomic, and serialised between processes by
// an advisory lock.
#pragma once

#include <csignal>
#include <cstddef>
#include <filesystem>
#include <span>
#include <string>
#include <system_error>

#include "tqivi/export.h"

namespace tqivi {

/// The largest file a reader of saved state reads (64 MiB): well beyond any real bench or
/// configuration file, and a bound on the memory a hostile one can take.
inline constexpr std::size_t kMaxSavedFileSize = std::size_t{64} << 20;

/// Ends a long read when non-zero; a signal handler sets it.
using ReadInterrupt = volatile std::sig_atomic_t;

/// The error of a path that names something other than a regular file (a device, a FIFO, a
/// socket): its message is "not a regular file".
TQIVI_EXPORT std::error_code NotARegularFile();

/// The whole content of the regular file at path, at most limit bytes. Opening never waits (a
/// FIFO without a writer), and only a regular file is read. Failures throw
/// std::filesystem::filesystem_error naming path and the reason (a directory gives "Is a
/// directory", a device or a FIFO NotARegularFile(), a file above limit "File too large", a read
/// that interrupted ends "Interrupted system call").
TQIVI_EXPORT std::string ReadWholeFile(const std::filesystem::path& path, std::size_t limit,
                                       const ReadInterrupt* interrupted = nullptr);

/// Writes bytes to a new file beside path (FILE.saving-XXXXXX), flushes it to disk and renames
/// it over path, so a reader sees the old file or the new one and a failed write leaves the old
/// one as it was. A symbolic link keeps pointing at the file it names, which is replaced; the
/// old file's permissions carry over. Only a regular file is replaced, and only one its mode
/// lets be written (a 0444 file is refused, also for root): anything else stays untouched.
/// Temporary files that a killed save left beside path are removed first. Throws
/// std::filesystem::filesystem_error naming path and the reason.
TQIVI_EXPORT void ReplaceFile(const std::filesystem::path& path, std::span<const char> bytes);

/// An exclusive advisory lock (flock) on an existing file, held while the object lives, so that
/// commands that read a file, change it and replace it run one after the other. When the file
/// was replaced while waiting, the new one is locked. A missing file takes no lock (Locked()
/// false); opening never waits on a FIFO. Throws std::filesystem::filesystem_error for other
/// failures, an interrupted wait included.
class TQIVI_EXPORT FileLock {
public:
    /// No lock.
    FileLock() = default;
    explicit FileLock(const std::filesystem::path& path,
                      const ReadInterrupt* interrupted = nullptr);
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();
    bool Locked() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

}  // namespace tqivi
