// MeasurementLog: every measurement as one CSV row with its wall-clock time.
#pragma once

#include <QFile>
#include <QString>
#include <QTextStream>
#include <memory>

class QDateTime;

namespace tqivi::desk {

class MeasurementLog {
public:
    /// The first line of every log.
    static constexpr const char* kHeader = "timestamp,component,channel,measurement,value";

    /// Opens (and truncates) the file and writes the header; false when it cannot be written.
    bool Open(const QString& path);
    void Close();
    bool IsOpen() const { return file_ != nullptr; }
    QString Path() const { return file_ ? file_->fileName() : QString(); }
    /// One row: ISO 8601 local time with milliseconds and UTC offset, then the fields. Text
    /// fields are quoted when they hold a comma, a quote or a line break.
    void Write(const QDateTime& time, const QString& component, const QString& channel,
               const QString& measurement, double value);

private:
    std::unique_ptr<QFile> file_;
    QTextStream out_;
};

}  // namespace tqivi::desk
