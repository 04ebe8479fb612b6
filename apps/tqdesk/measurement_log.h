// MeasurementLog: every measurement of the desktop host's components in the hosts' measurement
// log (cli::MeasurementCsv), the same file the command line's run --csv writes.
#pragma once

#include <QString>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "shared/measurement_csv.h"

namespace tqivi::desk {

class MeasurementLog {
public:
    /// Opens (and truncates: the save dialog asked) the file and writes the header; false when
    /// it cannot be written.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    QString Path() const { return file_ ? QString::fromStdString(file_->Path()) : QString(); }
    /// One line for a reading of type (a MeasurementType) of a component's output.
    void Write(std::chrono::system_clock::time_point time, const std::string& component,
               const std::string& output, std::int32_t type, double value);

private:
    std::unique_ptr<cli::MeasurementCsv> file_;
};

}  // namespace tqivi::desk
