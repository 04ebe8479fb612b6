/*
 * Wraps POSIX file calls for configuration files. It reads a whole file under a size cap with an
 * optional interrupt flag, replaces a file through a synced temporary and a rename, and holds an
 * exclusive flock lock. Each failure throws std::filesystem::filesystem_error carrying the errno
 * value, and descriptors close when their scope ends.
 */
#include "configurations/file_io.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

namespace tqivi {

namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
    throw std::filesystem::filesystem_error(what, path,
                                            std::error_code(error, std::generic_category()));
}

/// Closes a descriptor when the scope ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }
    // Hands the descriptor to the caller, so the destructor no longer closes it.
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool Interrupted(const ReadInterrupt* interrupted) {
    // A null flag means reads are never interrupted.
    return interrupted != nullptr && *interrupted != 0;
}

}  // namespace

std::string ReadWholeFile(const std::filesystem::path& path, std::size_t limit,
                          const ReadInterrupt* interrupted) {
    const Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.Get() < 0) Fail("cannot open", path, errno);
    std::string text;
    std::array<char, 65536> chunk{};
    for (;;) {
        // Checked before each read, so a set flag stops the loop even while signals keep breaking
        // read with EINTR.
        if (Interrupted(interrupted)) Fail("cannot read", path, EINTR);
        const ssize_t n = read(fd.Get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot read", path, errno);
        }
        if (n == 0) break;
        // Checked before appending. With a limit of 100000, a second full 65536-byte chunk brings
        // the total to 131072 and fails with EFBIG.
        if (text.size() + static_cast<std::size_t>(n) > limit) Fail("cannot read", path, EFBIG);
        text.append(chunk.data(), static_cast<std::size_t>(n));
    }
    return text;
}

void ReplaceFile(const std::filesystem::path& path, std::span<const char> bytes) {
    // Through a symbolic link, the file it points at is replaced, not the link.
    std::filesystem::path target = path;
    std::error_code error;
    if (std::filesystem::is_symlink(path, error)) {
        auto resolved = std::filesystem::weakly_canonical(path, error);
        if (!error) target = std::move(resolved);
    }
    // The temporary sits beside the target on the same file system, so the final rename swaps the
    // names in one step.
    std::string temporary = target.string() + ".XXXXXX";
    Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.Get() < 0) Fail("cannot save", path, errno);
    // Removes the temporary before throwing; the descriptor itself is closed by its destructor.
    const auto abandon = [&](int code) {
        unlink(temporary.c_str());
        Fail("cannot save", path, code);
    };

    // The old file's permissions, or those a new file gets.
    struct stat old {};
    mode_t mode = 0;
    if (stat(target.c_str(), &old) == 0) {
        mode = old.st_mode & 07777;
    } else {
        // umask can only be read by setting it, so it is set to 0 and restored at once. With a
        // mask of 022, a new file gets 0644.
        const mode_t mask = umask(0);
        umask(mask);
        mode = 0666 & ~mask;
    }
    // Needed because mkostemp creates the file readable and writable by its owner only.
    if (fchmod(fd.Get(), mode) != 0) abandon(errno);
    // Loops over partial writes and retries writes broken by EINTR.
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno != EINTR) abandon(errno);
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    // The data reaches the disk before the rename makes it visible under the target's name.
    if (fsync(fd.Get()) != 0) abandon(errno);
    if (close(fd.Release()) != 0) abandon(errno);
    if (std::rename(temporary.c_str(), target.c_str()) != 0) abandon(errno);
}

FileLock::FileLock(const std::filesystem::path& path, const ReadInterrupt* interrupted) {
    for (;;) {
        Descriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
        if (fd.Get() < 0) {
            // A missing file leaves the object holding no lock.
            if (errno == ENOENT) return;
            Fail("cannot lock", path, errno);
        }
        while (flock(fd.Get(), LOCK_EX) != 0) {
            if (errno != EINTR || Interrupted(interrupted)) Fail("cannot lock", path, errno);
        }
        // A writer that held the lock may have renamed a new file over the one locked here.
        struct stat locked {};
        struct stat now {};
        if (fstat(fd.Get(), &locked) != 0) Fail("cannot lock", path, errno);
        // If the path now names another file, or no file, the loop ends this iteration, which
        // closes the descriptor and releases its lock. It then starts over on whatever the path
        // names now.
        if (stat(path.c_str(), &now) == 0 && now.st_dev == locked.st_dev &&
            now.st_ino == locked.st_ino) {
            fd_ = fd.Release();
            return;
        }
    }
}

FileLock::~FileLock() {
    if (fd_ >= 0) close(fd_);  // closing releases the lock
}

}  // namespace tqivi
