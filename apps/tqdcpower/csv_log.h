// CsvLog: the readings of a run written to a CSV file with wall-clock times (run --csv FILE).
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "tqdcpower/event_view.h"

namespace tqivi::cli {

/// A CSV file that cannot be created or written; what() names the file and the reason.
class CsvFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// "2026-12-13T05:07:06.123Z": a UTC time in ISO 8601 with milliseconds.
std::string IsoTime(std::chrono::system_clock::time_point time);

/// Passes every event to the view it wraps and writes each MeasureComplete as a line
/// "time,output,quantity,value,unit" under a header line: time in ISO 8601 (UTC), value the
/// shortest text that reads back exactly. Lines are flushed as they are written, so a long run
/// that is cut short keeps what it measured.
class CsvLog final : public EventView {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    /// Creates path; one that exists is refused unless replace. Throws CsvFileError.
    CsvLog(const std::string& path, bool replace, EventView& inner,
           WallClock wallClock = std::chrono::system_clock::now);
    CsvLog(const CsvLog&) = delete;
    CsvLog& operator=(const CsvLog&) = delete;
    ~CsvLog() override;

    void Show(const Event& event) override;
    void ShowOutputs(const std::vector<OutputLevels>& outputs) override;
    void Refresh(std::chrono::milliseconds now) override;
    void Finish() override;

private:
    void Write(const std::string& line);

    std::string path_;
    EventView& inner_;
    WallClock wallClock_;
    std::FILE* file_ = nullptr;
};

}  // namespace tqivi::cli
