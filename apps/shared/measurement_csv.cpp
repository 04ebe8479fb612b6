/*
 * Formats readings as CSV lines and appends them to a log file. MeasurementCsvLine joins IsoTime,
 * Field and ValueText into one line. MeasurementCsv opens the file with POSIX open, wraps the
 * descriptor in a stdio stream and writes the header at once, then each row through WriteLine.
 * Write reports no failure itself; a caller learns of one from Check, which reads the stream's
 * error flag that a failed write leaves set.
 */
#include "shared/measurement_csv.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "tqivi/enums.h"

namespace tqivi::cli {

namespace {

/// A CSV field: quoted, its quotes doubled, when it holds a comma, a quote or a line break.
std::string Field(std::string_view text) {
    // Quoting only when needed leaves plain names as they are; a"b becomes "a""b" inside the
    // enclosing quotes.
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) return std::string(text);
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string ValueText(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    // std::to_chars without a precision gives the shortest text that reads back to the same
    // double, which fits in 32 bytes.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return {buffer, result.ptr};
}

}  // namespace

std::string IsoTime(std::chrono::system_clock::time_point time) {
    const auto since = time.time_since_epoch();
    // floor rather than a cast keeps the millisecond part non-negative before the epoch: -0.5 s
    // becomes -1 s and 500 ms.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(since);
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(since - seconds).count();
    const auto whole = static_cast<std::time_t>(seconds.count());
    std::tm local{};
    localtime_r(&whole, &local);
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    // tm_gmtoff is in seconds; the sign is printed apart and labs splits the rest, so 330 minutes
    // prints as +05:30 and -90 as -01:30.
    const long offset = local.tm_gmtoff / 60;  // minutes east of UTC
    std::snprintf(text + length, sizeof text - length, ".%03d%c%02ld:%02ld",
                  static_cast<int>(milliseconds), offset < 0 ? '-' : '+', std::labs(offset) / 60,
                  std::labs(offset) % 60);
    return text;
}

std::string MeasurementCsvLine(const MeasurementRow& row) {
    const bool voltage = row.type == tqividcpowerMeasureVoltage;
    const bool current = row.type == tqividcpowerMeasureCurrent;
    const std::string quantity = voltage   ? "voltage"
                                 : current ? "current"
                                           : std::to_string(row.type);
    return IsoTime(row.time) + ',' + Field(row.component) + ',' + Field(row.output) + ',' +
           quantity + ',' + ValueText(row.value) + ',' +
           (voltage   ? "V"
            : current ? "A"
                      : "");
}

MeasurementCsv::MeasurementCsv(std::string path, bool replace) : path_(std::move(path)) {
    // Without replace, O_EXCL makes the open itself fail with EEXIST when the file exists, so no
    // log is emptied by mistake; with replace, O_TRUNC empties it.
    const int fd =
        open(path_.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (replace ? O_TRUNC : O_EXCL), 0666);
    if (fd < 0) {
        const int error = errno;
        if (error == EEXIST) throw CsvFileError(path_ + " exists already (--force replaces it)");
        throw CsvFileError(path_ + ": cannot write: " + std::strerror(error));
    }
    // Until fdopen succeeds no stream owns the descriptor, so the failure path closes it by hand.
    file_ = fdopen(fd, "w");
    if (file_ == nullptr) {
        const int error = errno;
        close(fd);
        throw CsvFileError(path_ + ": cannot write: " + std::strerror(error));
    }
    WriteLine(kMeasurementCsvHeader);
}

MeasurementCsv::~MeasurementCsv() {
    if (file_ != nullptr) std::fclose(file_);
}

void MeasurementCsv::WriteLine(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), file_);
    std::fputc('\n', file_);
    // Flushing each line puts it in the file at once, so a run stopped later keeps every earlier
    // reading.
    std::fflush(file_);
}

void MeasurementCsv::Write(const MeasurementRow& row) { WriteLine(MeasurementCsvLine(row)); }

// The error flag stays set after any failed fwrite, fputc or fflush, so one call after the run
// covers every line written.
void MeasurementCsv::Check() const {
    if (std::ferror(file_) != 0)
        throw CsvFileError(path_ + ": cannot write: the readings are incomplete");
}

}  // namespace tqivi::cli
