// Files written to hurt the reader, and commands that would overwrite what they should not: each
// gives a clear error and writes nothing. Also what a rewrite keeps of a hand-edited file, and
// commands run at the same time on one file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "apps/fake_clock.h"
#include "shared/bench_file.h"
#include "tqdcpower/cli.h"

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;

// Binary mode returns the bytes as stored, with no line-ending translation.
std::string Read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete before the
// next line reads, resizes or chmods it.
void Write(const fs::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// Each test gets a directory named after the process, a Console writing into two string streams
// and a FakeClock; the destructor removes the directory with everything in it.
class HostileFilesTest : public testing::Test {
protected:
    HostileFilesTest() { fs::create_directories(dir_); }
    ~HostileFilesTest() override { fs::remove_all(dir_); }

    // Both streams are cleared first so each check sees only this command's output; argv points
    // into the strings of arguments, which outlive the call.
    int Run(const std::vector<std::string>& arguments) {
        out.str("");
        err.str("");
        std::vector<const char*> argv{"tqdcpower"};
        for (const std::string& argument : arguments) argv.push_back(argument.c_str());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
    }
    std::string File(const std::string& name) const { return (dir_ / name).string(); }
    /// Every file of the directory with its content.
    std::vector<std::pair<std::string, std::string>> Snapshot() const {
        std::vector<std::pair<std::string, std::string>> files;
        // Regular files under 4096 bytes are compared by content, larger ones by size, and FIFOs,
        // devices and directories count as 0, so a snapshot never opens a FIFO or reads a 64 MiB
        // file.
        for (const auto& entry : fs::directory_iterator(dir_))
            files.emplace_back(
                entry.path().string(),
                entry.is_regular_file() && entry.file_size() < 4096
                    ? Read(entry.path())
                    : std::to_string(entry.is_regular_file() ? entry.file_size() : 0));
        // directory_iterator gives no fixed order, so the list is sorted to make two snapshots of
        // the same files compare equal.
        std::sort(files.begin(), files.end());
        return files;
    }

    std::ostringstream out;
    std::ostringstream err;
    test::FakeClock clock;
    Console console{out, err, clock, false, 80, &clock.interrupted};
    fs::path dir_ = fs::temp_directory_path() / ("tqdcpower_hostile_" + std::to_string(getpid()));
};

// For each case the directory is recreated, the case's files are made, and the command must exit
// non-zero, start stderr with the expected text and leave every file as the snapshot found it.
TEST_F(HostileFilesTest, EachGivesAClearErrorAndWritesNothing) {
    const std::string f = File("lab.bench.toml");
    const std::string big = File("big.bench.toml");
    const std::string tqc = File("old.tqc");
    const std::string bigTqc = File("big.tqc");
    // error is matched as a prefix, so a case whose message ends in varying text gives only its
    // start, as ":1:" for the deep bracket nesting or "error " for the oversized configuration
    // file.
    const struct {
        std::string name;
        std::function<void()> make;  // writes what the command reads
        std::vector<std::string> arguments;
        std::string error;  // the start of stderr
    } cases[] = {
        {"a channel count no memory holds",
         [&] { Write(f, "Channels_ItemCount = 2147483647\n"); },
         {"bench", "show", f},
         "tqdcpower: " + f +
             ":1:1: property \"Channels_ItemCount\": 2147483647 outputs are more than the 1024 a "
             "control holds"},
        {"a configuration count no memory holds",
         [&] { Write(f, "Config_Count = 2147483647\n"); },
         {"bench", "config", "add", f, "A"},
         "tqdcpower: " + f +
             ":1:1: property \"Config_Count\": 2147483647 configurations are more than the 10000 "
             "a control holds"},
        {"a snapshot that is no table",
         [&] {
             Write(f, "Config_Count = 1\nConfig_Item1_Name = \"X\"\nConfig_Item1_Bag = \"x\"\n");
         },
         {"bench", "show", f},
         "tqdcpower: " + f + ":3:1: \"Config_Item1_Bag\" holds no configuration snapshot"},
        {"two outputs whose names differ only in case",
         [&] {
             // Output names compare without regard to case, so the second name repeats the first
             // and the error points at its line, 3.
             Write(f,
                   "Channels_ItemCount = 2\nChannels_Item1_Channel_Name = \"Channel1\"\n"
                   "Channels_Item2_Channel_Name = \"CHANNEL1\"\n");
         },
         {"bench", "show", f},
         "tqdcpower: " + f +
             ":3:1: outputs \"Channel1\" and \"CHANNEL1\" differ only in case; output names "
             "compare without regard to case"},
        {"a negative channel count",
         [&] { Write(f, "Channels_ItemCount = -3\n"); },
         {"bench", "show", f},
         "tqdcpower: " + f +
             ":1:1: property \"Channels_ItemCount\": -3 outputs: a count is 0 or more"},
        {"a negative configuration count",
         [&] { Write(f, "Config_Count = -1\n"); },
         {"bench", "config", "list", f},
         "tqdcpower: " + f +
             ":1:1: property \"Config_Count\": -1 configurations: a count is 0 or more"},
        {"a negative polling interval",
         [&] { Write(f, "LogicalName = \"x\"\nAutoQueryInterval = -5\n"); },
         {"bench", "set", f, "enabled=on"},
         "tqdcpower: " + f +
             ":2:1: \"AutoQueryInterval\" is -5: an interval is 0 or more milliseconds"},
        {"a snapshot's channel count",
         [&] {
             // The dotted key puts the count inside the snapshot; column 18 in the expected
             // position is the first character after the 17 of "Config_Item1_Bag.".
             Write(f,
                   "Config_Count = 1\nConfig_Item1_Name = \"X\"\n"
                   "Config_Item1_Bag.Channels_ItemCount = 2000000000\n");
         },
         {"bench", "config", "load", f, "X"},
         "tqdcpower: " + f + ":3:18: property \"Channels_ItemCount\": 2000000000 outputs"},
        {"a file above the size limit",
         [&] {
             Write(big, "LogicalName = \"x\"\n");
             // 64 << 20 bytes is 64 MiB; the file is one byte over, and resize_file fills the
             // added length with zero bytes.
             fs::resize_file(big, (std::uintmax_t{64} << 20) + 1);
         },
         {"bench", "show", big},
         "tqdcpower: " + big + ": cannot read: larger than the 64 MiB a bench file may hold"},
        {"a device without end",
         [] {},
         {"bench", "show", "/dev/zero"},
         "tqdcpower: /dev/zero: cannot read: not a regular file"},
        {"a FIFO as the bench file, with nothing at its other end",
         [&] { ASSERT_EQ(mkfifo(f.c_str(), 0644), 0); },
         {"bench", "set", f, "interval=5"},
         "tqdcpower: " + f + ": cannot read: not a regular file"},
        {"a key nested 50000 deep",
         [&] {
             // The key has 50000 parts joined by dots, 99999 characters, so column 100001 of the
             // expected error is the '=' after " ".
             std::string key = "k";
             for (int i = 1; i < 50000; ++i) key += ".k";
             Write(f, key + " = 1\n");
         },
         {"bench", "show", f},
         "tqdcpower: " + f +
             ":1:100001: keys nested 50000 deep, more than the 32 levels this file may hold"},
        {"more short keys than a file of its size may hold",
         [&] {
             std::string text;
             for (int i = 0; i < 5000; ++i) text += "k" + std::to_string(i) + "=1\n";
             Write(f, text);
         },
         {"bench", "show", f},
         "tqdcpower: " + f +
             ":4097:6: more than the 4096 keys and tables this file may hold at its size (one "
             "for every 32 bytes, at least 4096)"},
        {"tables nested 50000 deep",
         [&] {
             // The table header has 50000 dotted parts; this case goes through run --bench, so the
             // run command must meet the same depth check as bench show.
             std::string header = "[k";
             for (int i = 1; i < 50000; ++i) header += ".k";
             Write(f, "LogicalName = \"x\"\n" + header + "]\nx = 1\n");
         },
         {"run", "--bench", f, "--seconds", "0.1"},
         "tqdcpower: " + f + ":2:1: tables nested 50000 deep"},
        {"a read-only bench file",
         [&] {
             Write(f, "LogicalName = \"x\"\n");
             // With every write bit removed, the file can be read but the save fails with the
             // system's text for EACCES.
             fs::permissions(
                 f, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
         },
         {"bench", "set", f, "interval=5"},
         "tqdcpower: " + f + ": cannot save: Permission denied"},
        {"a new bench over a device node (a FIFO where no device can be made)",
         [&] {
             // Making a character device can need privileges; where mknod fails a FIFO is made
             // instead, which --force must also refuse to overwrite as not a regular file.
             if (mknod(f.c_str(), S_IFCHR | 0666, makedev(1, 3)) != 0) {
                 ASSERT_EQ(mkfifo(f.c_str(), 0644), 0);
             }
         },
         {"bench", "new", f, "--force"},
         "tqdcpower: " + f + ": cannot save: not a regular file"},
        {"the readings written over the bench file",
         [&] { Write(f, "LogicalName = \"x\"\n"); },
         {"run", "--bench", f, "--csv", f, "--force", "--seconds", "0.1"},
         "tqdcpower: " + f + " is the bench file " + f + " itself; give another file"},
        {"the readings written through a link onto the bench file",
         [&] {
             Write(f, "LogicalName = \"x\"\n");
             // The bench is named through "./readings.csv", a link to the bench file, so the
             // refusal requires comparing the files the two paths reach rather than their
             // spelling.
             fs::create_symlink(f, File("readings.csv"));
         },
         {"run", "--bench", File("./readings.csv"), "--csv", File("readings.csv"), "--force",
          "--seconds", "0.1"},
         "tqdcpower: " + File("readings.csv") + " is the bench file " + File("./readings.csv") +
             " itself"},
        {"the readings written into a FIFO",
         [&] { ASSERT_EQ(mkfifo(File("readings.csv").c_str(), 0644), 0); },
         {"run", "--channel", "A", "--csv", File("readings.csv"), "--force", "--seconds", "0.1"},
         "tqdcpower: " + File("readings.csv") +
             " is not a regular file; give a new file or a regular one"},
        {"a directory",
         [] {},
         {"bench", "show", dir_.string()},
         "tqdcpower: " + dir_.string() + ": cannot read: Is a directory"},
        {"binary content",
         [&] { Write(f, std::string("\x7f\x45\x4c\x46\x00\xff\xfe", 7)); },
         {"bench", "set", f, "interval=5"},
         "tqdcpower: " + f + ":1:5: Encountered invalid utf-8"},
        {"nesting deeper than the reader goes",
         [&] { Write(f, "a = " + std::string(100000, '[')); },
         {"bench", "set", f, "interval=5"},
         "tqdcpower: " + f + ":1:"},
        {"an export onto the bench file itself",
         [&] { Write(f, "Config_Count = 1\n"); },
         {"bench", "config", "export", f, "Config1", f, "--force"},
         "tqdcpower: " + f + " is the bench file " + f + " itself"},
        {"an export onto an existing file",
         [&] {
             Write(f, "Config_Count = 1\n");
             // The existing .tqc holds text the snapshot compares afterwards, so an overwrite
             // without --force would show as a changed file.
             Write(tqc, "precious");
         },
         {"bench", "config", "export", f, "Config1", tqc},
         "tqdcpower: " + tqc + " exists already (--force replaces it)"},
        {"a configuration file above the size limit",
         [&] {
             Write(f, "LogicalName = \"x\"\n");
             Write(bigTqc, "x");
             // As with the bench above, the configuration file is one byte over 64 MiB; only the
             // prefix "error " of the message is checked.
             fs::resize_file(bigTqc, (std::uintmax_t{64} << 20) + 1);
         },
         {"bench", "config", "import", f, "Big", bigTqc},
         "error "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from an empty directory keeps FIFOs, links and read-only files of earlier cases
        // from changing what a later one sees.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        c.make();
        const auto before = Snapshot();
        EXPECT_NE(Run(c.arguments), kExitOk);
        // rfind with position 0 only looks at the start, so it returns 0 exactly when stderr
        // begins with the expected text.
        EXPECT_EQ(err.str().rfind(c.error, 0), 0u) << err.str();
        EXPECT_EQ(Snapshot(), before);
    }
}

TEST_F(HostileFilesTest, ABenchGrownToTheSizeLimitStaysReadable) {
    // A bench just under the 64 MiB its reader takes (a large foreign key keeps it there): the
    // configuration that would take it over is refused with the reader's words, and the file
    // stays as it was, readable by every command, its configurations removable.
    const std::string f = File("rack.bench.toml");
    CPropertyBag snapshot;
    snapshot.WriteProperty("LogicalName", std::string("Rack"));
    CPropertyBag bag;
    bag.WriteProperty("LogicalName", std::string("Rack"));
    bag.WriteProperty("Config_Count", std::int32_t{1});
    bag.WriteProperty("Config_Item1_Bag", snapshot.Contents());
    bag.WriteProperty("Config_Item1_Name", std::string("A"));
    // An empty Blob is written first so that BenchFileText measures the file with the key already
    // present, and room counts only the bytes still free.
    bag.WriteProperty("Blob", PropertyBytes{});
    // Base64 spells 3 bytes in 4 characters: the file ends 30 to 33 bytes below the limit.
    const std::size_t room = (std::size_t{64} << 20) - 30 - BenchFileText(bag).size();
    // room / 4 * 3 bytes encode to room / 4 * 4 characters; room 10, for example, gives 6 bytes
    // spelled in 8 characters.
    bag.WriteProperty("Blob", PropertyBytes(room / 4 * 3, 0));
    SaveBenchFile(f, bag);
    const std::string before = Read(f);
    // One more configuration would take the file over 64 MiB; the save's message is looked for
    // anywhere in stderr.
    EXPECT_NE(Run({"bench", "config", "add", f, "Another"}), kExitOk);
    EXPECT_NE(err.str().find("tqdcpower: " + f +
                             ": cannot save: larger than the 64 MiB a bench file may hold"),
              std::string::npos)
        << err.str();
    // Compared with == inside EXPECT_TRUE so a failure does not print 64 MiB of file text.
    EXPECT_TRUE(Read(f) == before);
    // Removing the only configuration must still work on the full-size file, after which list
    // prints nothing at all.
    ASSERT_EQ(Run({"bench", "config", "remove", f, "A"}), kExitOk) << err.str();
    ASSERT_EQ(Run({"bench", "config", "list", f}), kExitOk) << err.str();
    EXPECT_EQ(out.str(), "");
}

TEST_F(HostileFilesTest, ARewriteKeepsCommentsAndUnknownKeysAndTellsOfThem) {
    const std::string f = File("lab.bench.toml");
    // The file holds a comment above a key, the misspelled key AutoQueryIntervall, a trailing
    // comment containing quotes and a second '#', and comments after a blank line at its end.
    Write(f,
          "# my bench\n\n"
          "# the supply on the left\n"
          "LogicalName = \"Left\"\n"
          "AutoQueryIntervall = 100\n"
          "# how often\n"
          "AutoQueryInterval = 50   # ms, \"fast\" # enough\n"
          "Enabled = true\n"
          "\n# the end\n# of it\n");
    ASSERT_EQ(Run({"bench", "set", f, "interval=100"}), kExitOk) << err.str();
    EXPECT_EQ(err.str(), "tqdcpower: warning: " + f +
                             ":5:1: unknown key \"AutoQueryIntervall\" (not read by the control; "
                             "kept as written)\n");
    const std::string text = Read(f);
    EXPECT_NE(text.find("# the supply on the left\nLogicalName = \"Left\"\n"), std::string::npos)
        << text;
    // Only the value changes: 50 becomes 100 and the three spaces before the trailing comment
    // become two, so the comment keeps its column.
    EXPECT_NE(text.find("# how often\nAutoQueryInterval = 100  # ms, \"fast\" # enough\n"),
              std::string::npos)
        << text;
    EXPECT_TRUE(text.ends_with("\n\n# the end\n# of it\n")) << text;
    // Written so, the comments are read back the same: a second rewrite changes nothing.
    ASSERT_EQ(Run({"bench", "set", f, "interval=100"}), kExitOk) << err.str();
    // The text of the first rewrite is read back the same, so the second rewrite writes the
    // identical bytes.
    EXPECT_EQ(Read(f), text);
    // The unknown key keeps its line and its written value, untouched by a set that names
    // AutoQueryInterval.
    EXPECT_NE(text.find("\nAutoQueryIntervall = 100\n"), std::string::npos) << text;
}

// Ten forked processes each add a differently named configuration to one file at the same time;
// every one must exit with kExitOk and list must show all ten names.
TEST_F(HostileFilesTest, CommandsChangingOneFileAtOnceLoseNothing) {
    const std::string f = File("lab.bench.toml");
    ASSERT_EQ(Run({"bench", "new", f}), kExitOk) << err.str();
    constexpr int kCommands = 10;
    std::vector<pid_t> children;
    for (int i = 0; i < kCommands; ++i) {
        // The child gets a copy of the fixture; _exit ends it without returning into the test, so
        // the fixture destructor, which removes the directory, runs only in the parent.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) _exit(Run({"bench", "config", "add", f, "Setup" + std::to_string(i)}));
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        // Each child is reaped by its own pid, and only a normal exit with status kExitOk counts.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kExitOk);
    }
    ASSERT_EQ(Run({"bench", "config", "list", f}), kExitOk) << err.str();
    // list prints each name on its own line after two spaces, so the search cannot match part of a
    // longer name.
    for (int i = 0; i < kCommands; ++i)
        EXPECT_NE(out.str().find("  Setup" + std::to_string(i) + "\n"), std::string::npos)
            << out.str();
}

}  // namespace
}  // namespace tqivi::cli
