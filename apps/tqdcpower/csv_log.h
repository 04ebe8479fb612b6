// CsvLog: the readings of a run written to the hosts' measurement log (run --csv FILE).
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "shared/measurement_csv.h"
#include "tqdcpower/event_view.h"

namespace tqivi::cli {

/// Passes every event to the view it wraps and writes each MeasurementComplete as a line of the
/// measurement log (MeasurementCsv), stamped with the wall-clock time.
class CsvLog final : public EventView {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    /// Creates path; one that exists is refused unless replace. component is the name the log
    /// gives the control. Throws CsvFileError.
    CsvLog(const std::string& path, bool replace, std::string component, EventView& inner,
           WallClock wallClock = std::chrono::system_clock::now);

    void Show(const Event& event) override;
    void ShowOutputs(const std::vector<OutputLevels>& outputs) override;
    void Refresh(std::chrono::milliseconds now) override;
    void Finish() override;

private:
    MeasurementCsv file_;
    std::string component_;
    EventView& inner_;
    WallClock wallClock_;
};

}  // namespace tqivi::cli
