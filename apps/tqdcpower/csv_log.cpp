/*
 * Wraps another EventView and passes every call on to it first. MeasureComplete events are also
 * written to a MeasurementCsv with a wall-clock stamp. Finish lets the file check itself after the
 * inner view has finished.
 */
#include "tqdcpower/csv_log.h"

#include <utility>

#include "tqdcpower/events.h"

namespace tqivi::cli {

CsvLog::CsvLog(const std::string& path, bool replace, std::string component, EventView& inner,
               WallClock wallClock)
    : file_(path, replace),
      component_(std::move(component)),
      inner_(inner),
      wallClock_(std::move(wallClock)) {}

void CsvLog::Show(const Event& event) {
    inner_.Show(event);
    if (event.kind != EventKind::MeasureComplete) return;
    // The stamp is read from wallClock_ for each reading, not taken from the event's loop time.
    file_.Write({wallClock_(), component_, event.channelName, event.type, event.value});
}

void CsvLog::ShowOutputs(const std::vector<OutputLevels>& outputs) { inner_.ShowOutputs(outputs); }
void CsvLog::Refresh(std::chrono::milliseconds now) { inner_.Refresh(now); }

void CsvLog::Finish() {
    inner_.Finish();
    file_.Check();
}

}  // namespace tqivi::cli
