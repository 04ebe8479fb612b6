#include "tqivi/file_io.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <string_view>
#include <utility>

namespace tqivi {

namespace {

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, std::error_code code) {
    throw std::filesystem::filesystem_error(what, path, code);
}

[[noreturn]] void Fail(const char* what, const std::filesystem::path& path, int error) {
    Fail(what, path, std::error_code(error, std::generic_category()));
}

class FileErrors : public std::error_category {
public:
    const char* name() const noexcept override { return "tqivi-files"; }
    std::string message(int) const override { return "not a regular file"; }
};

/// Closes a descriptor when the scope ends.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(other.Release()) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;
    ~Descriptor() {
        if (fd_ >= 0) close(fd_);
    }
    int Get() const { return fd_; }
    int Release() { return std::exchange(fd_, -1); }

private:
    int fd_;
};

bool Interrupted(const ReadInterrupt* interrupted) {
    return interrupted != nullptr && *interrupted != 0;
}

/// Opens path without waiting for a FIFO's other end and without taking a terminal.
int OpenNoWait(const std::filesystem::path& path, int flags) {
    return open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
}

/// The temporary files of saves of target: "NAME.saving-" and six letters or digits.
constexpr std::string_view kSavingInfix = ".saving-";

bool IsTemporaryOf(std::string_view entry, std::string_view name) {
    if (entry.size() != name.size() + kSavingInfix.size() + 6 || !entry.starts_with(name) ||
        entry.substr(name.size(), kSavingInfix.size()) != kSavingInfix)
        return false;
    for (const char c : entry.substr(entry.size() - 6))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    return true;
}

/// Removes the temporary files that saves of target killed midway left: a save holds a lock on
/// its temporary file while it lives, so one that can be locked belongs to no save.
void RemoveAbandoned(const std::filesystem::path& target) {
    const std::filesystem::path dir = target.parent_path().empty() ? "." : target.parent_path();
    const std::string name = target.filename().string();
    DIR* listing = opendir(dir.c_str());
    if (listing == nullptr) return;  // the save reports what is wrong with the directory
    while (const dirent* entry = readdir(listing)) {
        if (!IsTemporaryOf(entry->d_name, name)) continue;
        const std::filesystem::path temporary = dir / entry->d_name;
        const Descriptor fd(OpenNoWait(temporary, O_RDONLY | O_NOFOLLOW));
        struct stat info {};
        if (fd.Get() < 0 || fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
            info.st_uid != geteuid() || flock(fd.Get(), LOCK_EX | LOCK_NB) != 0)
            continue;
        unlink(temporary.c_str());
    }
    closedir(listing);
}

/// A new temporary file beside target, locked for as long as it is open.
std::pair<Descriptor, std::string> CreateTemporary(const std::filesystem::path& target,
                                                   const std::filesystem::path& path) {
    for (;;) {
        std::string temporary = target.string() + std::string(kSavingInfix) + "XXXXXX";
        Descriptor fd(mkostemp(temporary.data(), O_CLOEXEC));
        if (fd.Get() < 0) Fail("cannot save", path, errno);
        while (flock(fd.Get(), LOCK_EX) != 0)
            if (errno != EINTR) Fail("cannot save", path, errno);
        // Another save may have taken it for abandoned before it was locked: make another.
        struct stat info {};
        if (fstat(fd.Get(), &info) != 0) Fail("cannot save", path, errno);
        if (info.st_nlink > 0) return {std::move(fd), std::move(temporary)};
    }
}

/// The mode the replacement gets: the old file's, or what a new file gets. Refuses a target that
/// is not a regular file or that may not be written.
mode_t ReplacementMode(const std::filesystem::path& target, const std::filesystem::path& path) {
    struct stat old {};
    if (stat(target.c_str(), &old) != 0) {
        if (errno != ENOENT) Fail("cannot save", path, errno);
        const mode_t mask = umask(0);
        umask(mask);
        return 0666 & ~mask;
    }
    if (S_ISDIR(old.st_mode)) Fail("cannot save", path, EISDIR);
    if (!S_ISREG(old.st_mode)) Fail("cannot save", path, NotARegularFile());
    // A file nobody may write is kept, whoever saves (root too).
    if ((old.st_mode & 0222) == 0 || access(target.c_str(), W_OK) != 0)
        Fail("cannot save", path, EACCES);
    return old.st_mode & 07777;
}

}  // namespace

std::error_code NotARegularFile() {
    static const FileErrors category;
    return {1, category};
}

std::string ReadWholeFile(const std::filesystem::path& path, std::size_t limit,
                          const ReadInterrupt* interrupted) {
    const Descriptor fd(OpenNoWait(path, O_RDONLY));
    if (fd.Get() < 0) Fail("cannot open", path, errno);
    struct stat info {};
    if (fstat(fd.Get(), &info) != 0) Fail("cannot read", path, errno);
    if (S_ISDIR(info.st_mode)) Fail("cannot read", path, EISDIR);
    if (!S_ISREG(info.st_mode)) Fail("cannot read", path, NotARegularFile());
    if (static_cast<std::uintmax_t>(info.st_size) > limit) Fail("cannot read", path, EFBIG);
    std::string text;
    text.reserve(static_cast<std::size_t>(info.st_size));
    std::array<char, 65536> chunk{};
    for (;;) {
        if (Interrupted(interrupted)) Fail("cannot read", path, EINTR);
        const ssize_t n = read(fd.Get(), chunk.data(), chunk.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            Fail("cannot read", path, errno);
        }
        if (n == 0) break;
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
    const mode_t mode = ReplacementMode(target, path);
    RemoveAbandoned(target);
    auto created = CreateTemporary(target, path);
    Descriptor fd(std::move(created.first));
    const std::string temporary = std::move(created.second);
    const auto abandon = [&](int code) {
        unlink(temporary.c_str());
        Fail("cannot save", path, code);
    };
    if (fchmod(fd.Get(), mode) != 0) abandon(errno);
    for (std::size_t written = 0; written < bytes.size();) {
        const ssize_t n = write(fd.Get(), bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno != EINTR) abandon(errno);
        if (n > 0) written += static_cast<std::size_t>(n);
    }
    if (fsync(fd.Get()) != 0) abandon(errno);
    // Renamed while still open and locked, so that no other save takes it for abandoned.
    if (std::rename(temporary.c_str(), target.c_str()) != 0) abandon(errno);
    if (close(fd.Release()) != 0) Fail("cannot save", path, errno);
}

FileLock::FileLock(const std::filesystem::path& path, const ReadInterrupt* interrupted) {
    for (;;) {
        Descriptor fd(OpenNoWait(path, O_RDONLY));
        if (fd.Get() < 0) {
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
