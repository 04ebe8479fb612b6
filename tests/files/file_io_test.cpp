/*
 * Checks the file helpers against the real filesystem in a scratch folder. A save through
 * ReplaceFile must refuse any target that is not a writable regular file, whether named directly
 * or through a symbolic link, and must leave the target and the folder's entry count unchanged. It
 * must also delete a killed save's leftover temporary while sparing locked or non-matching ones.
 * ReadWholeFile must refuse FIFOs, devices, directories and oversized files without blocking.
 * Refusal reduces each failure to its message text so every case compares just that.
 */
#include "tqivi/file_io.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "configurations/file_fixture.h"

namespace tqivi {
namespace {

namespace fs = std::filesystem;
using test::Ascii;
using test::ReadFile;
using test::ScratchFolder;
using test::WriteFile;

// Counts every entry of the folder, files and subfolders alike, without recursing. The tests
// compare the count before and after a call to detect a temporary left behind.
std::size_t FilesIn(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
    return count;
}

/// The message of the filesystem_error call throws; empty when it throws none.
std::string Refusal(const std::function<void()>& call) {
    // Only filesystem_error is caught. Any other exception propagates and fails the test instead
    // of looking like an empty refusal.
    try {
        call();
    } catch (const fs::filesystem_error& e) {
        return e.code().message();
    }
    return {};
}

TEST(FileIoTest, ASaveReplacesOnlyARegularFileItsModeLetsBeWritten) {
    const ScratchFolder folder;
    const struct {
        const char* name;
        std::function<bool(const fs::path&)> make;  // false: cannot be made here
        std::string refusal;
    } cases[] = {
        {"a read-only file",
         [](const fs::path& p) {
             WriteFile(p, Ascii("kept"));
             // With every write bit cleared, this case expects Permission denied rather than the
             // not-a-regular-file message the other kinds get.
             fs::permissions(
                 p, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
             return true;
         },
         "Permission denied"},
        {"a FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0644) == 0; },
         "not a regular file"},
        {"a device node",  // the null device's numbers; making one needs root
         [](const fs::path& p) { return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
         "not a regular file"},
        {"a directory", [](const fs::path& p) { return fs::create_directory(p); },
         "Is a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path target = folder / c.name;
        // A case whose setup fails, such as the device node when not run as root, is skipped
        // rather than failed.
        if (!c.make(target)) continue;
        struct stat before {};
        // lstat describes the target itself, not what a link points to. Comparing inode and mode
        // afterwards proves the refused saves neither renamed a new file over it nor changed its
        // permissions.
        ASSERT_EQ(lstat(target.c_str(), &before), 0);
        // The count is taken before the refused saves, so any temporary they leave shows up as a
        // difference at the end.
        const std::size_t files = FilesIn(folder / "");
        EXPECT_EQ(Refusal([&] { ReplaceFile(target, std::string("new")); }), c.refusal);
        // Through a symbolic link too.
        const fs::path link = folder / "link";
        // The refusal through the link must match the direct one, so the save judges what the link
        // points to. The link is removed before the final count so the counts still match.
        fs::create_symlink(target, link);
        EXPECT_EQ(Refusal([&] { ReplaceFile(link, std::string("new")); }), c.refusal);
        fs::remove(link);
        struct stat after {};
        ASSERT_EQ(lstat(target.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(FilesIn(folder / ""), files);  // no temporary file left
    }
    // Only the read-only file has content worth checking, and its text must survive both refused
    // saves.
    EXPECT_EQ(ReadFile(folder / "a read-only file"), Ascii("kept"));
}

TEST(FileIoTest, ASaveRemovesWhatKilledSavesLeftAndNothingElse) {
    const ScratchFolder folder;
    const fs::path target = folder / "lab.bench.toml";
    WriteFile(target, Ascii("old"));
    WriteFile(folder / "lab.bench.toml.saving-Ab12Cd", Ascii("half"));   // a killed save's
    WriteFile(folder / "lab.bench.toml.saving-backup1", Ascii("mine"));  // not six letters
    WriteFile(folder / "lab.bench.toml.backup", Ascii("mine"));
    WriteFile(folder / "other.toml.saving-Ab12Cd", Ascii("another file's"));
    // A save in progress holds a lock on its temporary file.
    const fs::path running = folder / "lab.bench.toml.saving-Xy34Zw";
    WriteFile(running, Ascii("in progress"));
    const int held = open(running.c_str(), O_RDONLY);
    // An exclusive flock on a separate descriptor marks this temporary as belonging to a live
    // save, so cleanup has to leave it alone while the lock is held.
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    // Only the unlocked leftover named after this target with a six-character suffix is removed.
    // The others differ by target name, suffix length, lock or lack of the .saving- part.
    ReplaceFile(target, std::string("new"));
    EXPECT_EQ(ReadFile(target), Ascii("new"));
    EXPECT_FALSE(fs::exists(folder / "lab.bench.toml.saving-Ab12Cd"));
    EXPECT_TRUE(fs::exists(running));
    EXPECT_TRUE(fs::exists(folder / "lab.bench.toml.saving-backup1"));
    EXPECT_TRUE(fs::exists(folder / "lab.bench.toml.backup"));
    EXPECT_TRUE(fs::exists(folder / "other.toml.saving-Ab12Cd"));
    close(held);
    // Closing the descriptor dropped the lock, so this save treats the former in-progress file as
    // abandoned and deletes it.
    ReplaceFile(target, std::string("newer"));
    EXPECT_FALSE(fs::exists(running));
    // Four entries remain: the target, the two backups and the other file's leftover. The save
    // therefore left no temporary of its own.
    EXPECT_EQ(FilesIn(folder / ""), 4u);
}

TEST(FileIoTest, AFifoIsRefusedWithoutWaitingForItsOtherEnd) {
    const ScratchFolder folder;
    const fs::path fifo = folder / "fifo";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    // A plain read open of a FIFO blocks until a writer appears, so the refusal has to come
    // without such a blocking open or the test would hang.
    EXPECT_EQ(Refusal([&] { ReadWholeFile(fifo, 100); }), "not a regular file");
    // /dev/zero is a character device with endless content, and it gets the same refusal as the
    // FIFO.
    EXPECT_EQ(Refusal([&] { ReadWholeFile("/dev/zero", 100); }), "not a regular file");
    EXPECT_TRUE(FileLock(fifo).Locked());  // locking opens it without waiting either
}

TEST(FileIoTest, ReadsARegularFileWithinItsLimit) {
    const ScratchFolder folder;
    WriteFile(folder / "f", Ascii("12345"));
    EXPECT_EQ(ReadWholeFile(folder / "f", 5), "12345");
    // The limit is inclusive: five bytes pass a limit of 5, while a limit of 4 gives File too
    // large.
    EXPECT_EQ(Refusal([&] { ReadWholeFile(folder / "f", 4); }), "File too large");
    // A trailing separator names the scratch folder itself, which is refused as a directory.
    EXPECT_EQ(Refusal([&] { ReadWholeFile(folder / "", 4); }), "Is a directory");
}

}  // namespace
}  // namespace tqivi
