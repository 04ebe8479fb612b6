/*
 * Keeps at most one cli::MeasurementCsv open; Write forwards each reading to it and does nothing
 * while none is open.
 */
#include "tqdesk/measurement_log.h"

namespace tqivi::desk {

bool MeasurementLog::Open(const QString& path) {
    // Closing first means a failed open leaves no file open, not the previous one.
    Close();
    try {
        file_ = std::make_unique<cli::MeasurementCsv>(path.toStdString(), true);
    } catch (const cli::CsvFileError&) {
        return false;
    }
    return true;
}

void MeasurementLog::Close() { file_.reset(); }

void MeasurementLog::Write(std::chrono::system_clock::time_point time, const std::string& component,
                           const std::string& output, std::int32_t type, double value) {
    if (file_) file_->Write({time, component, output, type, value});
}

}  // namespace tqivi::desk
