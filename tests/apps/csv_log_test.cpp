// run --csv: the readings of a run on the simulated supply in a CSV file with wall-clock times.
#include "tqdcpower/csv_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apps/fake_clock.h"
#include "tqdcpower/cli.h"
#include "tqivi/enums.h"

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;

// Feeds IsoTime two instants under three POSIX TZ strings, then puts back the caller's TZ (or
// unsets it) and calls tzset, so later tests see the zone they started with.
TEST(CsvLog, TimesAreLocalIso8601WithTheirUtcOffsetAndMilliseconds) {
    using std::chrono::milliseconds;
    const std::chrono::system_clock::time_point epoch{};
    // The last three digits, 007, make the millisecond field non-zero, so a formatter that dropped
    // or rounded the fraction would fail the second comparison in every zone.
    const std::chrono::system_clock::time_point later = epoch + milliseconds(1'797'138'426'007);
    const char* const saved = std::getenv("TZ");
    // The text is copied now because setenv in the loop may invalidate the pointer getenv
    // returned.
    const std::string savedZone = saved != nullptr ? saved : "";
    // POSIX TZ strings give the offset with the sign turned round: "IST-5:30" lies east and prints
    // +05:30, "EST5" lies west, prints -05:00 and puts the epoch on the day before.
    const struct {
        const char* zone;
        std::string atEpoch;
        std::string atLater;
    } cases[] = {
        {"UTC0", "1970-01-01T00:00:00.000+00:00", "2026-12-13T05:07:06.007+00:00"},
        {"IST-5:30", "1970-01-01T05:30:00.000+05:30", "2026-12-13T10:37:06.007+05:30"},
        {"EST5", "1969-12-31T19:00:00.000-05:00", "2026-12-13T00:07:06.007-05:00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.zone);
        setenv("TZ", c.zone, 1);
        // tzset makes the C library read TZ again; without it the local time could still use the
        // previous zone.
        tzset();
        EXPECT_EQ(IsoTime(epoch), c.atEpoch);
        EXPECT_EQ(IsoTime(later), c.atLater);
    }
    // An unset TZ and an empty one can select different zones, so the two are restored
    // differently.
    if (saved != nullptr)
        setenv("TZ", savedZone.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

TEST(CsvLog, LinesQuoteTheirNamesAndGiveValuesExactlyWithTheirUnit) {
    // UTC is pinned so that the time at the start of each expected line does not depend on the
    // host's zone.
    setenv("TZ", "UTC0", 1);
    tzset();
    const std::chrono::system_clock::time_point epoch{};
    // A name with a comma or a quote is wrapped in quotes with inner quotes doubled ("Out ""A"""),
    // 1e-05 keeps its exponent form, and quantity 7, which has no name, is written as its number
    // with an empty unit.
    const struct {
        MeasurementRow row;
        std::string line;
    } cases[] = {
        {{epoch, "TQIviDCPower1", "Channel1", tqividcpowerMeasureVoltage, 0.08},
         "1970-01-01T00:00:00.000+00:00,TQIviDCPower1,Channel1,voltage,0.08,V"},
        {{epoch, "Bench, left", "Out \"A\"", tqividcpowerMeasureCurrent, 1e-05},
         R"(1970-01-01T00:00:00.000+00:00,"Bench, left","Out ""A""",current,1e-05,A)"},
        {{epoch, "c", "o", 7, -std::numeric_limits<double>::infinity()},
         "1970-01-01T00:00:00.000+00:00,c,o,7,-inf,"},
    };
    for (const auto& c : cases) EXPECT_EQ(MeasurementCsvLine(c.row), c.line);
    unsetenv("TZ");
    tzset();
}

TEST(CsvLog, ARunWritesEveryReadingAndKeepsAnExistingFileWithoutForce) {
    // The pid keeps concurrent test processes on distinct files; the file is removed first so the
    // first run creates it.
    const fs::path file =
        fs::temp_directory_path() / ("tqdcpower_csv_" + std::to_string(getpid()) + ".csv");
    fs::remove(file);
    std::ostringstream out, err;
    test::FakeClock clock;
    Console console{out, err, clock, false, 80, &clock.interrupted};
    // Each run does two polls 100 ms apart with the extra arguments appended; the FakeClock makes
    // those waits cost no wall time.
    const auto run = [&](std::vector<const char*> extra) {
        std::vector<const char*> argv{"tqdcpower", "run",        "--channel",  "Channel1:v=5,i=1",
                                      "--polls",   "2",          "--interval", "100",
                                      "--csv",     file.c_str(), "--lines"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        return RunCommandLine(static_cast<int>(argv.size()), argv.data(), console);
    };
    ASSERT_EQ(run({}), kExitOk) << err.str();
    std::ifstream in(file);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 5u);  // header, then voltage and current of two polls
    EXPECT_EQ(lines[0], "time,component,output,quantity,value,unit");
    // The offset part accepts any sign and value because the host zone is not pinned here, and
    // either reading of the single channel may appear on each line.
    const std::regex row(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}[+-]\d\d:\d\d,TQIviDCPower1,)"
                         R"(Channel1,(voltage,5,V|current,0\.5,A))");
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], row)) << lines[i];

    // Cutting the file to 3 bytes leaves a file that exists, so a size still 3 afterwards proves
    // the refused run wrote nothing, and a larger size proves the --force run replaced it.
    fs::resize_file(file, 3);
    err.str("");
    EXPECT_EQ(run({}), kExitError);
    EXPECT_EQ(err.str(), "tqdcpower: " + file.string() + " exists already (--force replaces it)\n");
    EXPECT_EQ(fs::file_size(file), 3u);
    EXPECT_EQ(run({"--force"}), kExitOk) << err.str();
    EXPECT_GT(fs::file_size(file), 3u);
    fs::remove(file);
}

}  // namespace
}  // namespace tqivi::cli
