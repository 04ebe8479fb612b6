#include "tqdesk/measurement_log.h"

#include <QDateTime>

namespace tqivi::desk {

namespace {

QString CsvField(const QString& text) {
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

}  // namespace

bool MeasurementLog::Open(const QString& path) {
    Close();
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text)) return false;
    file_ = std::move(file);
    out_.setDevice(file_.get());
    out_ << kHeader << '\n';
    out_.flush();
    return true;
}

void MeasurementLog::Close() {
    if (!file_) return;
    out_.flush();
    out_.setDevice(nullptr);
    file_.reset();
}

void MeasurementLog::Write(const QDateTime& time, const QString& component, const QString& channel,
                           const QString& measurement, double value) {
    if (!file_) return;
    out_ << time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs) << ','
         << CsvField(component) << ',' << CsvField(channel) << ',' << measurement << ','
         << QString::number(value, 'g', 17) << '\n';
    out_.flush();  // a crash or a kill loses no measurement already taken
}

}  // namespace tqivi::desk
