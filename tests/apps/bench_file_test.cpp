// The bench file: every value kind and nested bags through TOML and back, the text it writes,
// what it refuses and where, and saves that fail without losing the previous file.
#include "shared/bench_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;

// Reinterprets 64 bits as a double, so NaNs of chosen bit patterns, and not only the library's
// quiet_NaN, can be compared bit for bit after a round trip.
double NanWithBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

/// Every kind, the edges of each, and keys TOML has to quote.
CPropertyBag EveryKind() {
    CPropertyBag bag;
    // Text with a non-ASCII UTF-8 character.
    bag.WriteProperty("LogicalName", std::string("Bench µV"));
    bag.WriteProperty("Empty", std::string());
    bag.WriteProperty("Escapes", std::string("quote \" backslash \\ tab\t\nline\r\x01\x7f"));
    // The explicit length 3 keeps the embedded NUL, which the bare literal would end at.
    bag.WriteProperty("Nul", std::string("a\0b", 3));
    bag.WriteProperty("Latin1", std::string("5 \xB5V"));  // not UTF-8
    // Covers zero of both signs, values that need full precision to round-trip, extremes,
    // infinities and NaNs. They are written under the keys Double0 to Double13.
    const double doubles[] = {0.0,
                              -0.0,
                              0.1,
                              1.0 / 3.0,
                              5.0,
                              1e300,
                              -1e-300,
                              std::numeric_limits<double>::denorm_min(),
                              std::numeric_limits<double>::max(),
                              std::numeric_limits<double>::infinity(),
                              -std::numeric_limits<double>::infinity(),
                              std::numeric_limits<double>::quiet_NaN(),
                              NanWithBits(0xFFF8000000000000),
                              NanWithBits(0x7FF0000000000001)};
    for (std::size_t i = 0; i < std::size(doubles); ++i)
        bag.WriteProperty("Double" + std::to_string(i), doubles[i]);
    // Each key includes its value, for example "Int32_-2147483648", so the key names have to cope
    // with a leading minus.
    for (const std::int32_t value : {0, -1, std::numeric_limits<std::int32_t>::min(),
                                     std::numeric_limits<std::int32_t>::max()})
        bag.WriteProperty("Int32_" + std::to_string(value), value);
    for (const std::int16_t value : {std::int16_t{-32768}, std::int16_t{0}, std::int16_t{32767}})
        bag.WriteProperty("Int16_" + std::to_string(value), value);
    bag.WriteProperty("True", true);
    bag.WriteProperty("False", false);
    // Byte arrays of every base64 padding, an empty one, and one that only looks like a bag.
    for (std::uint8_t n = 0; n <= 4; ++n) {
        PropertyBytes bytes;
        // The byte values wrap past 0xFF through the uint8_t cast, so n=4 gives FD FE FF 00.
        // Lengths 1, 2 and 3 cover each base64 padding, and 0 is the empty array.
        for (std::uint8_t i = 0; i < n; ++i) bytes.push_back(static_cast<std::uint8_t>(0xFD + i));
        bag.WriteProperty("Bytes" + std::to_string(n), bytes);
    }
    // Begins with the characters T, Q, P and B. The writing test below shows that it stays a byte
    // array.
    bag.WriteProperty("NotABag", PropertyBytes{'T', 'Q', 'P', 'B', 1, 9, 9});
    // Keys that TOML must quote, including an empty key.
    for (const char* key : {"with space", "dotted.key", "", "quote\"", "ünïcode", "-dash"})
        bag.WriteProperty(key, std::string(key));
    return bag;
}

/// A configuration-like snapshot nesting another bag, inside a host bag.
CPropertyBag WithSnapshots() {
    CPropertyBag inner = EveryKind();
    CPropertyBag snapshot = EveryKind();
    // The snapshot nests another whole bag under "Inner", giving two levels of nesting inside the
    // host bag.
    snapshot.WriteProperty("Inner", inner.Contents());
    CPropertyBag bag;
    bag.WriteProperty("LogicalName", std::string("SamplePowerSupply"));
    bag.WriteProperty("Config_Count", std::int32_t{2});
    bag.WriteProperty("Config_Item1_Bag", snapshot.Contents());
    bag.WriteProperty("Config_Item1_Name", std::string("Bench A"));
    bag.WriteProperty("Config_Item2_Bag", CPropertyBag().Contents());  // empty: zero bytes
    bag.WriteProperty("Config_Item2_Name", std::string("Empty"));
    // A nested bag whose key TOML cannot spell stays a byte array.
    CPropertyBag odd;
    // A key of the single byte 0xFF, which is not valid UTF-8.
    odd.WriteProperty("\xFF", true);
    bag.WriteProperty("Odd", odd.Contents());
    return bag;
}

TEST(BenchFile, EveryValueKindAndNestedSnapshotsSurviveTheRoundTrip) {
    // Each bag is written and parsed back, then compared both with == and by its serialised bytes.
    for (const CPropertyBag& bag : {EveryKind(), WithSnapshots()}) {
        const std::string text = BenchFileText(bag);
        SCOPED_TRACE(text);
        const CPropertyBag read = ParseBenchFile(text, "round.bench.toml").bag;
        EXPECT_TRUE(read == bag);
        EXPECT_EQ(read.Contents(), bag.Contents());
        // Writing what was read gives the same text: diffs stay small.
        EXPECT_EQ(BenchFileText(read), text);
    }
}

// Nested bags are written as dotted paths: a key containing a dot is quoted inside the path, and
// an empty nested bag is written as empty bytes.
TEST(BenchFile, NestedBagsAreTablesOfTheirKeys) {
    const std::string text = BenchFileText(WithSnapshots());
    EXPECT_NE(text.find("\nConfig_Item1_Bag.LogicalName = \"Bench µV\"\n"), std::string::npos);
    EXPECT_NE(text.find("\nConfig_Item1_Bag.Inner.Int16_-32768 = { int16 = -32768 }\n"),
              std::string::npos);
    EXPECT_NE(text.find("\nConfig_Item1_Bag.\"dotted.key\" = \"dotted.key\"\n"), std::string::npos);
    EXPECT_NE(text.find("\nConfig_Item2_Bag = { bytes = \"\" }\n"), std::string::npos);
    EXPECT_NE(text.find("\nOdd = { bytes = \""), std::string::npos);
    EXPECT_NE(text.find("\nConfig_Item1_Bag.NotABag = { bytes = \"VFFQQgEJCQ==\" }\n"),
              std::string::npos);
}

// Top-level scalars come first. A nested bag becomes a block of dotted keys set off by blank
// lines, and the later key After follows it, so the bag's order is kept. Int32 and bool are plain,
// a double always carries a decimal point (5.0), and int16, bytes, non-UTF-8 text and the NaN
// become inline tables that name their kind.
TEST(BenchFile, WritesOneLineAKeyInTheBagsOrder) {
    CPropertyBag snapshot;
    snapshot.WriteProperty("VoltageLevel", 1.5);
    snapshot.WriteProperty("Name", std::string("x"));
    CPropertyBag bag;
    bag.WriteProperty("LogicalName", std::string("Bench"));
    bag.WriteProperty("Count", std::int32_t{2});
    bag.WriteProperty("Level", 5.0);
    bag.WriteProperty("Small", std::int16_t{3});
    bag.WriteProperty("On", true);
    bag.WriteProperty("Raw", PropertyBytes{0, 1, 2});
    bag.WriteProperty("Text", std::string("\xB5"));
    bag.WriteProperty("Nan", NanWithBits(0xFFF8000000000000));
    bag.WriteProperty("Snapshot", snapshot.Contents());
    bag.WriteProperty("After", std::string("y"));
    EXPECT_EQ(BenchFileText(bag),
              "# tqdcpower bench file: the saved state of one TQIviDCPower control, the property "
              "bag its\n"
              "# host keeps. Change it with `tqdcpower bench ...` or by hand "
              "(docs/bench-file.md): comment\n"
              "# lines above a key and keys the control does not know are kept when it is "
              "rewritten.\n"
              "\n"
              "LogicalName = \"Bench\"\n"
              "Count = 2\n"
              "Level = 5.0\n"
              "Small = { int16 = 3 }\n"
              "On = true\n"
              "Raw = { bytes = \"AAEC\" }\n"
              "Text = { text-bytes = \"tQ==\" }\n"
              "Nan = { float-bits = \"fff8000000000000\" }\n"
              "\n"
              "Snapshot.VoltageLevel = 1.5\n"
              "Snapshot.Name = \"x\"\n"
              "\n"
              "After = \"y\"\n");
}

TEST(BenchFile, ReadsHandWrittenFilesInTheirOrder) {
    const auto contents = ParseBenchFile(R"toml(
Zeta = 1          # integers are 32-bit integers
Alpha = 2.5
Empty = {}        # an empty nested bag: zero bytes
Plain.bytes = "not base64"   # dotted keys: a nested bag, whatever its keys are called

[Section]         # a nested bag as a table
B = true
A = "a"
)toml",
                                         "hand.bench.toml");
    // "Plain.bytes" is a dotted key, so it is read as a nested bag with a text key named bytes,
    // not as a byte array.
    CPropertyBag plain;
    plain.WriteProperty("bytes", std::string("not base64"));
    CPropertyBag section;
    section.WriteProperty("B", true);
    section.WriteProperty("A", std::string("a"));
    CPropertyBag expected;
    expected.WriteProperty("Zeta", std::int32_t{1});
    expected.WriteProperty("Alpha", 2.5);
    expected.WriteProperty("Empty", PropertyBytes{});
    expected.WriteProperty("Plain", plain.Contents());
    expected.WriteProperty("Section", section.Contents());
    EXPECT_TRUE(contents.bag == expected) << BenchFileText(contents.bag);
    EXPECT_EQ(contents.places.at({"Alpha"}).line, 3u);
    EXPECT_EQ(contents.places.at({"Section", "A"}).line, 9u);
    EXPECT_EQ(contents.places.at({"Section", "A"}).column, 1u);
}

TEST(BenchFile, RefusesWhatItCannotReadNamingFileLineAndColumn) {
    // The positions point at the offending value. In "S.T.A = { int16 = 40000 }" the number starts
    // at column 19, and the message names only the last part of the path, "A".
    const struct {
        std::string text;
        std::string message;  // the whole message, or its start when it ends in "..."
    } cases[] = {
        {"A = 1\nB = [1, 2]\n",
         "f.toml:2:5: \"B\" is an array: a bench file holds text, numbers, booleans and tables"},
        {"A = 1979-05-27\n",
         "f.toml:1:5: \"A\" is a date: a bench file holds text, numbers, booleans and tables"},
        {"A = 4294967296\n",
         "f.toml:1:5: \"A\" is 4294967296, outside the 32-bit integers (-2147483648 to "
         "2147483647)"},
        {"S.T.A = { int16 = 40000 }\n",
         "f.toml:1:19: \"A\" needs a whole number from -32768 to 32767 for int16"},
        {"A = { bytes = \"abc\" }\n", "f.toml:1:15: \"A\" holds no valid base64 text for bytes"},
        {"A = { bytes = 5 }\n", "f.toml:1:15: \"A\" needs base64 text in quotes for bytes"},
        {"A = { float-bits = \"7ff8\" }\n",
         "f.toml:1:20: \"A\" needs 16 hexadecimal digits for float-bits"},
        {"A = 1\nA = 2\n", "f.toml:2:..."},
        {"A = \"unterminated\n", "f.toml:1:..."},
        {"\n\nA = \n", "f.toml:3:..."},
    };
    // A parse that does not throw fails the case. A message ending in "..." is matched by its
    // prefix only.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            ParseBenchFile(c.text, "f.toml");
            ADD_FAILURE() << "accepted";
        } catch (const BenchFileError& error) {
            const std::string message = error.what();
            if (c.message.ends_with("...")) {
                const std::string start = c.message.substr(0, c.message.size() - 3);
                EXPECT_EQ(message.substr(0, start.size()), start) << message;
                EXPECT_GT(message.size(), start.size() + 4) << message;  // a column and a reason
            } else {
                EXPECT_EQ(message, c.message);
            }
        }
    }
}

/// A directory of its own for the test's files.
class BenchFileSaveTest : public testing::Test {
protected:
    BenchFileSaveTest() { fs::create_directories(dir_); }
    ~BenchFileSaveTest() override { fs::remove_all(dir_); }

    // Reads the exact bytes, so the comparisons detect any change at all to the file.
    static std::string Read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Sorting makes the comparison independent of directory order, and any stray temporary file
    // shows up in the list.
    std::vector<fs::path> Files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(dir_)) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }

    fs::path dir_ =
        fs::temp_directory_path() / ("tqdcpower_bench_file_" + std::to_string(getpid()));
    fs::path path_ = dir_ / "lab.bench.toml";
};

// Saving through the symlink must write its target, keep the link a link and keep the target's
// permissions, here rw for the owner and r for the group.
TEST_F(BenchFileSaveTest, SavesReadsBackAndKeepsPermissionsAndLinks) {
    SaveBenchFile(path_, WithSnapshots());
    EXPECT_TRUE(LoadBenchFile(path_).bag == WithSnapshots());
    fs::permissions(path_, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    const fs::path link = dir_ / "link.bench.toml";
    fs::create_symlink(path_, link);

    SaveBenchFile(link, EveryKind());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_TRUE(LoadBenchFile(path_).bag == EveryKind());
    EXPECT_EQ(fs::status(path_).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(Files(), (std::vector<fs::path>{path_, link}));  // no temporary file left
}

TEST_F(BenchFileSaveTest, AFailingSaveKeepsThePreviousFile) {
    CPropertyBag old;
    old.WriteProperty("LogicalName", std::string("Old"));
    SaveBenchFile(path_, old);
    const std::string before = Read(path_);

    // A bag the format cannot write fails before the file is touched.
    CPropertyBag unwritable = WithSnapshots();
    // The single-byte key 0xFF cannot be written at the top level, so the save throws and the
    // previous file is untouched.
    unwritable.WriteProperty("\xFF", true);
    EXPECT_THROW(SaveBenchFile(path_, unwritable), BenchFileError);
    EXPECT_EQ(Read(path_), before);

    // More short keys than a file of that size may hold: refused in the reader's words.
    CPropertyBag shortKeys;
    // 5000 one-letter keys exceed the limit of 4096 keys and tables that the message cites for a
    // file of this size.
    for (int i = 0; i < 5000; ++i) shortKeys.WriteProperty("k" + std::to_string(i), true);
    try {
        SaveBenchFile(path_, shortKeys);
        ADD_FAILURE() << "saved";
    } catch (const BenchFileError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(": cannot save: more than the 4096 keys and tables this file may "
                               "hold at its size"),
                  std::string::npos)
            << message;
    }
    EXPECT_EQ(Read(path_), before);

    // A write that fails half-way (the file-size limit plays a full disk).
    CPropertyBag large;
    // The 64 KiB value exceeds the 4096-byte file-size limit set below, so the write fails partway
    // through.
    large.WriteProperty("Big", PropertyBytes(64 * 1024, 0x55));
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // SIGXFSZ normally ends the process. Ignoring it makes the oversized write fail with an error
    // that the save can report.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    std::string message;
    try {
        SaveBenchFile(path_, large);
    } catch (const BenchFileError& error) {
        message = error.what();
    }
    // The limit and the handler apply to the whole process, so both are restored before any check
    // can end the test.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_EQ(message.rfind(path_.string() + ": cannot save: ", 0), 0u) << message;
    EXPECT_EQ(Read(path_), before);
    // Only the original file remains: the failed save left no temporary file behind.
    EXPECT_EQ(Files(), std::vector<fs::path>{path_});
}

// Loading a file that does not exist throws, and the message says how to create one.
TEST_F(BenchFileSaveTest, AMissingFileSaysHowToMakeOne) {
    try {
        LoadBenchFile(path_);
        ADD_FAILURE() << "read";
    } catch (const BenchFileError& error) {
        EXPECT_EQ(std::string(error.what()),
                  path_.string() + ": no such file (tqdcpower bench new FILE makes a bench file)");
    }
}

}  // namespace
}  // namespace tqivi::cli
