// run --csv: the readings of a run on the simulated supply in a CSV file with wall-clock times.
#include "tqdcpower/csv_log.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "apps/fake_clock.h"
#include "tqdcpower/cli.h"

namespace tqivi::cli {
namespace {

namespace fs = std::filesystem;

TEST(CsvLog, TimesAreIso8601InUtcWithMilliseconds) {
    using std::chrono::milliseconds;
    const std::chrono::system_clock::time_point epoch{};
    EXPECT_EQ(IsoTime(epoch), "1970-01-01T00:00:00.000Z");
    EXPECT_EQ(IsoTime(epoch + milliseconds(1'797'138'426'007)), "2026-12-13T05:07:06.007Z");
}

TEST(CsvLog, ARunWritesEveryReadingAndKeepsAnExistingFileWithoutForce) {
    const fs::path file =
        fs::temp_directory_path() / ("tqdcpower_csv_" + std::to_string(getpid()) + ".csv");
    fs::remove(file);
    std::ostringstream out, err;
    test::FakeClock clock;
    Console console{out, err, clock, false, 80, &clock.interrupted};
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
    EXPECT_EQ(lines[0], "time,output,quantity,value,unit");
    const std::regex row(
        R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z,Channel1,(voltage,5,V|current,0\.5,A))");
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_TRUE(std::regex_match(lines[i], row)) << lines[i];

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
