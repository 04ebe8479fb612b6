#include "tqdcpower/csv_log.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <stdexcept>

#include "shared/plain_text.h"
#include "tqdcpower/events.h"
#include "tqdcpower/json.h"
#include "tqivi/enums.h"

namespace tqivi::cli {

namespace {

/// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote or a line break.
std::string Field(const std::string& text) {
    if (text.find_first_of(",\"\r\n") == std::string::npos) return text;
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point time) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    const std::time_t seconds = static_cast<std::time_t>(milliseconds / 1000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    std::string text(sizeof "2026-12-13T05:07:06", '\0');
    text.resize(std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%S", &utc));
    const auto fraction = std::to_string(1000 + milliseconds % 1000);
    return text + "." + fraction.substr(1) + "Z";
}

CsvLog::CsvLog(const std::string& path, bool replace, EventView& inner, WallClock wallClock)
    : path_(path), inner_(inner), wallClock_(std::move(wallClock)) {
    const int fd =
        open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) throw CsvFileError(path + " exists already (--force replaces it)");
        throw CsvFileError(path + ": cannot write: " + std::strerror(error));
    }
    file_ = fdopen(fd, "w");
    if (file_ == nullptr) {
        close(fd);
        throw CsvFileError(path + ": cannot write: " + std::strerror(errno));
    }
    Write("time,output,quantity,value,unit");
}

CsvLog::~CsvLog() {
    if (file_ != nullptr) std::fclose(file_);
}

void CsvLog::Write(const std::string& line) {
    std::fputs((line + '\n').c_str(), file_);
    std::fflush(file_);
}

void CsvLog::Show(const Event& event) {
    inner_.Show(event);
    if (event.kind != EventKind::MeasureComplete) return;
    const std::string_view quantity = MeasurementName(event.type);
    const char* unit = event.type == tqividcpowerMeasureVoltage   ? "V"
                       : event.type == tqividcpowerMeasureCurrent ? "A"
                                                                  : "";
    Write(IsoTime(wallClock_()) + "," + Field(event.channelName) + "," +
          (quantity.empty() ? std::to_string(event.type) : std::string(quantity)) + "," +
          (std::isfinite(event.value) ? JsonNumber(event.value) : FormatNumber(event.value, 0)) +
          "," + unit);
}

void CsvLog::ShowOutputs(const std::vector<OutputLevels>& outputs) { inner_.ShowOutputs(outputs); }
void CsvLog::Refresh(std::chrono::milliseconds now) { inner_.Refresh(now); }

void CsvLog::Finish() {
    inner_.Finish();
    if (std::ferror(file_) != 0)
        throw CsvFileError(path_ + ": cannot write: the readings are incomplete");
}

}  // namespace tqivi::cli
