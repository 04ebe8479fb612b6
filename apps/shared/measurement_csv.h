// The measurement log every host writes: one CSV line per reading under one header, the same
// from the command line and the desktop host (docs/measurement-csv.md).
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tqivi::cli {

/// A CSV file that cannot be created or written; what() names the file and the reason.
class CsvFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The first line of every measurement log.
inline constexpr std::string_view kMeasurementCsvHeader =
    "time,component,output,quantity,value,unit";

/// One reading: when, of which component's output, what (a MeasurementType) and its value.
struct MeasurementRow {
    std::chrono::system_clock::time_point time;
    std::string component;
    std::string output;
    std::int32_t type = 0;
    double value = 0.0;
};

/// "2026-12-13T06:07:06.123+01:00": the local time in ISO 8601 with milliseconds and the
/// offset from UTC (always as digits: "+00:00" in UTC).
std::string IsoTime(std::chrono::system_clock::time_point time);

/// The row's line, without its line end: the time (IsoTime), the component and output (quoted,
/// their quotes doubled, when they hold a comma, a quote or a line break), "voltage" or
/// "current" (another type by its number), the value as the shortest text that reads back
/// exactly ("nan", "inf" and "-inf" where not finite), "V" or "A" (empty for another type).
std::string MeasurementCsvLine(const MeasurementRow& row);

/// A measurement log being written: the header, then one flushed line per reading, so a run
/// cut short keeps what it measured.
class MeasurementCsv {
public:
    /// Creates path and writes the header; a file that exists is refused unless replace (the
    /// message names --force, which says so on the command line). Throws CsvFileError.
    MeasurementCsv(std::string path, bool replace);
    MeasurementCsv(const MeasurementCsv&) = delete;
    MeasurementCsv& operator=(const MeasurementCsv&) = delete;
    ~MeasurementCsv();

    const std::string& Path() const { return path_; }
    void Write(const MeasurementRow& row);
    /// Throws CsvFileError when a line could not be written.
    void Check() const;

private:
    void WriteLine(std::string_view line);

    std::string path_;
    std::FILE* file_ = nullptr;
};

}  // namespace tqivi::cli
