/*
 * Tests that build logical-name stores from TOML text or files and check their entries, name
 * lookup, error messages and where the default store file is looked for. The tests expect the
 * built-in sample supply first, then file entries in file order, with a file entry of the same
 * name in any case taking the built-in's place. Errors are caught through ErrorOf and matched on a
 * "source:line:column: " prefix plus a problem text. File tests work in StoreFileTest's per-test
 * temporary folder, and environment changes go through ScopedEnv so each case restores the
 * variables it touched.
 */
#include "tqivi/logical_name_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace tqivi {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::StartsWith;

/// Sets or unsets an environment variable and puts the old value back.
class ScopedEnv {
public:
    // The old value is read before Apply overwrites it, so the destructor can put it back; a
    // nullopt value unsets the variable.
    ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
        // getenv returns null for an unset variable, leaving old_ empty so the destructor unsets
        // it rather than setting it to an empty text.
        if (const char* old = std::getenv(name)) old_ = old;
        Apply(value);
    }
    ~ScopedEnv() { Apply(old_); }
    // Copying is deleted because two copies would each restore the old value on destruction.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The overwrite flag 1 replaces an existing value; an empty string sets the variable to empty,
    // which differs from unsetting it.
    void Apply(const std::optional<std::string>& value) {
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    std::string name_;
    std::optional<std::string> old_;
};

/// Message of the LogicalNameStoreError that call throws; fails the test when it throws none.
template <class Call>
std::string ErrorOf(Call&& call) {
    // Only LogicalNameStoreError is caught; any other exception leaves ErrorOf and reaches the
    // test framework.
    try {
        call();
    } catch (const LogicalNameStoreError& e) {
        return e.what();
    }
    // Reached only when call returned normally; the empty result also makes the caller's message
    // matchers fail.
    ADD_FAILURE() << "no LogicalNameStoreError thrown";
    return {};
}

TEST(LogicalNameStoreTest, BuiltInHoldsTheSampleSupply) {
    // Empty text must give the same single entry as BuiltIn, so an empty store file adds nothing.
    for (const auto& store : {LogicalNameStore::BuiltIn(), LogicalNameStore::FromText("", "x")}) {
        ASSERT_EQ(store.Entries().size(), 1u);
        const auto& sample = store.Entries()[0];
        EXPECT_EQ(sample.name, "SamplePowerSupply");
        EXPECT_EQ(sample.driver, "simulated");
        EXPECT_EQ(sample.resource, "SIM::SamplePowerSupply");
        EXPECT_EQ(sample.options, "outputs=2; names=Channel1,Channel2");
        EXPECT_FALSE(sample.description.empty());
    }
}

TEST(LogicalNameStoreTest, ReadsEntriesInFileOrderAfterTheBuiltIn) {
    // The text mixes a comment, an inline table, a trailing comment, a quoted table name holding
    // spaces and a slash, and a single-quoted string, all of which must parse.
    const auto store = LogicalNameStore::FromText(R"(# bench supplies
Alpha = { driver = "scpi" }

[Zeta]
driver = "simulated"          # required
resource = "SIM::Zeta"
options = "outputs=3; vmax=6,25,25"
description = "three-output bench supply"

["Rack 2 / left"]
driver = 'simulated'
)",
                                                  "store.toml");
    EXPECT_THAT(store.Names(), ElementsAre("SamplePowerSupply", "Alpha", "Zeta", "Rack 2 / left"));
    const auto& zeta = store.Entries()[2];
    EXPECT_EQ(zeta.driver, "simulated");
    EXPECT_EQ(zeta.resource, "SIM::Zeta");
    EXPECT_EQ(zeta.options, "outputs=3; vmax=6,25,25");
    EXPECT_EQ(zeta.description, "three-output bench supply");
    // Keys left out of a table read back as empty strings.
    const auto& alpha = store.Entries()[1];
    EXPECT_EQ(alpha.driver, "scpi");
    EXPECT_EQ(alpha.resource, "");
    EXPECT_EQ(alpha.options, "");
    EXPECT_EQ(alpha.description, "");
}

TEST(LogicalNameStoreTest, FileEntryReplacesTheBuiltInInPlace) {
    // [SAMPLEPOWERSUPPLY] matches the built-in name ignoring case, so it takes index 0 with the
    // file's spelling, and Bench follows even though it comes first in the file.
    const auto store = LogicalNameStore::FromText(
        "[Bench]\ndriver = \"simulated\"\n\n[SAMPLEPOWERSUPPLY]\ndriver = \"scpi\"\n", "s.toml");
    EXPECT_THAT(store.Names(), ElementsAre("SAMPLEPOWERSUPPLY", "Bench"));
    const auto* sample = store.Find("SamplePowerSupply");
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->driver, "scpi");
    // Replaced whole, not merged with the built-in values.
    EXPECT_EQ(sample->resource, "");
    EXPECT_EQ(sample->options, "");
}

// Find compares whole names ignoring case only: no trimming, no prefix match, and an empty name
// matches nothing. It returns a pointer into Entries, so pointer equality proves the same entry.
TEST(LogicalNameStoreTest, FindIgnoresCaseOnly) {
    const auto store =
        LogicalNameStore::FromText("[Bench3]\ndriver = \"simulated\"\n", "store.toml");
    const auto* bench = store.Find("Bench3");
    ASSERT_NE(bench, nullptr);
    EXPECT_EQ(bench->name, "Bench3");
    EXPECT_EQ(store.Find("bench3"), bench);
    EXPECT_EQ(store.Find("BENCH3"), bench);
    EXPECT_EQ(store.Find("samplepowersupply"), &store.Entries()[0]);
    for (const char* other : {"Bench", "Bench3 ", "Bench33", ""}) {
        SCOPED_TRACE(other);
        EXPECT_EQ(store.Find(other), nullptr);
    }
}

// One malformed store text per case, with the place and problem its error must name.
struct BadStore {
    const char* label;
    std::string text;
    std::string place;    ///< "line:column: " expected right after the source name
    std::string problem;  ///< expected somewhere in the message
};

class LogicalNameStoreErrorTest : public ::testing::TestWithParam<BadStore> {};

// The source name passed to FromText must open the message, directly followed by the case's line
// and column.
TEST_P(LogicalNameStoreErrorTest, NamesSourcePlaceAndProblem) {
    const auto& bad = GetParam();
    const auto message = ErrorOf([&] { LogicalNameStore::FromText(bad.text, "store.toml"); });
    EXPECT_THAT(message, StartsWith("store.toml:" + bad.place));
    EXPECT_THAT(message, HasSubstr(bad.problem));
}

// Columns are 1-based: in "[Bench\n" the six characters fill columns 1 to 6, so the missing ']' is
// reported at 1:7.
INSTANTIATE_TEST_SUITE_P(
    Cases, LogicalNameStoreErrorTest,
    ::testing::Values(
        BadStore{"syntax", "[Bench\ndriver = \"simulated\"\n", "1:7: ", "expected ']'"},
        BadStore{"invalid_utf8", "[Bench]\ndriver = \"sim\xff\"\n", "2:", "invalid utf-8"},
        BadStore{"top_level_value", "driver = \"simulated\"\n",
                 "1:1: ", "\"driver\" is a text, not a table"},
        BadStore{"array_of_tables", "[[Bench]]\ndriver = \"simulated\"\n",
                 "1:3: ", "\"Bench\" is an array, not a table"},
        BadStore{"missing_driver", "[Bench]\nresource = \"SIM::1\"\n",
                 "1:1: ", "\"Bench\" has no \"driver\""},
        BadStore{"driver_not_text", "[Bench]\ndriver = 3\n",
                 "2:10: ", "\"Bench\": \"driver\" must be a text in quotes, not an integer"},
        BadStore{"driver_empty", "[Bench]\ndriver = \"\"\n",
                 "2:10: ", "\"driver\" must not be empty"},
        BadStore{"resource_not_text", "[Bench]\ndriver = \"s\"\nresource = true\n",
                 "3:12: ", "\"resource\" must be a text in quotes, not a boolean"},
        BadStore{"options_not_text", "[Bench]\ndriver = \"s\"\noptions = [\"outputs=2\"]\n",
                 "3:11: ", "\"options\" must be a text in quotes, not an array"},
        BadStore{"description_not_text", "[Bench]\ndriver = \"s\"\ndescription = 1979-05-27\n",
                 "3:15: ", "\"description\" must be a text in quotes, not a date"},
        // "Zone" sorts before "adress" but comes after it in the file.
        BadStore{"unknown_key_first_in_file",
                 "[Bench]\ndriver = \"s\"\nadress = \"x\"\nZone = \"y\"\n",
                 "3:1: ", "\"Bench\": unknown key \"adress\""},
        BadStore{"nested_table", "[Bench.Extra]\ndriver = \"s\"\n",
                 "1:8: ", "unknown key \"Extra\""},
        BadStore{"names_differ_in_case_only",
                 "[Bench]\ndriver = \"a\"\n\n[BENCH]\ndriver = \"b\"\n",
                 "4:1: ", "\"Bench\" and \"BENCH\" differ only in case"},
        BadStore{"same_name_twice", "[Bench]\ndriver = \"a\"\n[Bench]\ndriver = \"b\"\n",
                 "3:1: ", "redefine"},
        BadStore{"empty_name", "[\"\"]\ndriver = \"s\"\n",
                 "1:1: ", "a logical name must not be empty"},
        BadStore{"key_nested_50000_deep",
                 [] {
                     // Builds "k.k.….k" with 50000 parts, which is 1 + 2 × 49999 = 99999
                     // characters; the space takes column 100000 and the '=' lands on 100001, the
                     // expected place.
                     std::string key = "k";
                     for (int i = 1; i < 50000; ++i) key += ".k";
                     return key + " = 1\n";
                 }(),
                 "1:100001: ", "keys nested 50000 deep, more than the 8 levels"},
        BadStore{"table_nested_50000_deep", "[k" + std::string(50000, '.') + "]\n",
                 "1:1: ", "tables nested 50001 deep"},
        BadStore{"control_character", "[\"a\\u0007b\"]\ndriver = \"s\"\n",
                 "1:1: ", "\"a\\x07b\" holds a control character"}),
    [](const auto& param) { return std::string(param.param.label); });

/// A fresh folder per test, removed afterwards.
class StoreFileTest : public ::testing::Test {
protected:
    // The folder name carries the process id and the suite and test names, so parallel runs and
    // separate tests never share a folder; remove_all first clears leftovers of an earlier run
    // that stopped before TearDown.
    void SetUp() override {
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = fs::temp_directory_path() / ("tqivi-names-" + std::to_string(::getpid()) + "-" +
                                            test->test_suite_name() + "-" + test->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Parent folders are created so nested relative paths such as "xdg/tqivi/logical-names.toml"
    // work. The temporary ofstream is closed at the end of the statement, so the file is complete
    // before its path is returned.
    fs::path Write(const fs::path& relative, const std::string& text) const {
        const auto path = dir_ / relative;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    fs::path dir_;
};

// FromFile uses the file's path as the source name in its error prefix.
TEST_F(StoreFileTest, ReadsFileAndNamesItInErrors) {
    const auto good = Write("good.toml", "[Bench]\ndriver = \"simulated\"\n");
    EXPECT_THAT(LogicalNameStore::FromFile(good).Names(),
                ElementsAre("SamplePowerSupply", "Bench"));

    const auto bad = Write("bad.toml", "[Bench]\ndriver = 3\n");
    EXPECT_THAT(ErrorOf([&] { LogicalNameStore::FromFile(bad); }),
                StartsWith(bad.string() + ":2:10: "));
}

TEST_F(StoreFileTest, RefusesWhatIsNoStoreFile) {
    // kLimit is 1 MiB; the comment line is 2 + (kLimit - 3) + 1 = 1048576 bytes, exactly the
    // limit, and big.toml's extra newline makes it 1048577, one byte over.
    constexpr std::size_t kLimit = std::size_t{1} << 20;
    const std::string comment = "# " + std::string(kLimit - 3, 'x') + "\n";
    ASSERT_EQ(comment.size(), kLimit);
    fs::create_directories(dir_ / "folder.toml");
    // mkfifo makes a named pipe, a file that exists but is not regular.
    ASSERT_EQ(mkfifo((dir_ / "fifo.toml").c_str(), 0644), 0);
    struct Case {
        fs::path path;
        std::string problem;
    };
    for (const auto& [path, problem] :
         {Case{dir_ / "missing.toml", "cannot open the file: No such file or directory"},
          Case{dir_ / "folder.toml", "cannot open the file: it is a directory"},
          Case{dir_ / "fifo.toml", "cannot open the file: not a regular file"},
          Case{Write("big.toml", comment + "\n"), "larger than 1 MiB"}}) {
        SCOPED_TRACE(path);
        const auto message = ErrorOf([&] { LogicalNameStore::FromFile(path); });
        EXPECT_THAT(message, StartsWith(path.string() + ": "));
        EXPECT_THAT(message, HasSubstr(problem));
    }
    // The limit itself is allowed.
    EXPECT_EQ(LogicalNameStore::FromFile(Write("limit.toml", comment)).Entries().size(), 1u);
}

TEST_F(StoreFileTest, ManyNamesKeepTheFileOrder) {
    std::string text;
    // 40000 tables check that file order holds at scale; the last table repeats the built-in name
    // in lower case and must move to the front.
    constexpr int kNames = 40000;
    for (int i = 1; i <= kNames; ++i)
        text += "[N" + std::to_string(i) + "]\ndriver = \"simulated\"\n";
    text += "[samplepowersupply]\ndriver = \"simulated\"\n";
    const auto names = LogicalNameStore::FromText(text, "many.toml").Names();
    ASSERT_EQ(names.size(), std::size_t{kNames} + 1);
    EXPECT_EQ(names.front(), "samplepowersupply");  // the built-in's place, the file's spelling
    EXPECT_EQ(names[1], "N1");
    EXPECT_EQ(names.back(), "N" + std::to_string(kNames));
}

// The cases show the search order DefaultPath follows. A non-empty TQIVI_LOGICAL_NAMES wins.
// Otherwise an absolute XDG_CONFIG_HOME is used, and when it lacks tqivi/logical-names.toml, HOME
// is not tried. Otherwise HOME/.config/tqivi/logical-names.toml is used. An empty path means Load
// keeps the built-in entries alone.
TEST_F(StoreFileTest, LoadLooksInTheVariableThenTheConfigFolder) {
    const std::string store = "[Bench]\ndriver = \"simulated\"\n";
    const auto named = Write("named.toml", store);
    const auto xdgFile = Write("xdg/tqivi/logical-names.toml", store);
    const auto homeFile = Write("home/.config/tqivi/logical-names.toml", store);
    const auto xdg = (dir_ / "xdg").string();
    const auto home = (dir_ / "home").string();
    const auto empty = (dir_ / "nothing").string();
    struct Case {
        const char* label;
        std::optional<std::string> variable, xdgHome, homeDir;
        fs::path expected;  ///< empty: built-in entries alone
    };
    for (const auto& c : {
             Case{"variable wins", named.string(), xdg, home, named},
             Case{"empty variable is unset", "", xdg, home, xdgFile},
             Case{"XDG folder", std::nullopt, xdg, home, xdgFile},
             Case{"XDG folder without file hides home", std::nullopt, empty, home, {}},
             Case{"home without XDG", std::nullopt, std::nullopt, home, homeFile},
             Case{"relative XDG is ignored", std::nullopt, "relative/dir", home, homeFile},
             Case{"nothing anywhere", std::nullopt, empty, empty, {}},
             Case{"no home at all", std::nullopt, std::nullopt, std::nullopt, {}},
         }) {
        SCOPED_TRACE(c.label);
        // The three ScopedEnv objects are destroyed in reverse order at the end of each iteration,
        // so every case starts from the original environment.
        const ScopedEnv variable("TQIVI_LOGICAL_NAMES", c.variable);
        const ScopedEnv xdgHome("XDG_CONFIG_HOME", c.xdgHome);
        const ScopedEnv homeDir("HOME", c.homeDir);
        EXPECT_EQ(LogicalNameStore::DefaultPath(), c.expected);
        const auto names = LogicalNameStore::Load().Names();
        if (c.expected.empty())
            EXPECT_THAT(names, ElementsAre("SamplePowerSupply"));
        else
            EXPECT_THAT(names, ElementsAre("SamplePowerSupply", "Bench"));
    }
}

// Unlike a missing file in the config folders, a file the variable names must exist, and Load
// reports it with its path.
TEST_F(StoreFileTest, VariableNamingAMissingFileIsAnError) {
    const auto missing = dir_ / "missing.toml";
    const ScopedEnv variable("TQIVI_LOGICAL_NAMES", missing.string());
    EXPECT_EQ(LogicalNameStore::DefaultPath(), missing);
    EXPECT_THAT(ErrorOf([] { LogicalNameStore::Load(); }),
                StartsWith(missing.string() + ": cannot open the file"));
}

}  // namespace
}  // namespace tqivi
