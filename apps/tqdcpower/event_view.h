// EventView: where a run shows its events; the JSON-lines and text-lines views.
#pragma once

#include <chrono>
#include <iosfwd>
#include <string>
#include <vector>

#include "tqdcpower/events.h"

namespace tqivi::cli {

/// The levels an output is set to, as the instrument holds them.
struct OutputLevels {
    std::string name;
    double voltage = 0.0;
    double current = 0.0;
};

class EventView {
public:
    virtual ~EventView() = default;
    virtual void Show(const Event& event) = 0;
    /// The outputs and their set levels: after Configure and after a trigger.
    virtual void ShowOutputs(const std::vector<OutputLevels>& outputs);
    /// After every step of the run loop, with the loop time since the bench was set up.
    virtual void Refresh(std::chrono::milliseconds now);
    /// The run is over: leave the final picture.
    virtual void Finish();
};

/// One JSON object per line, flushed at once so that a reading program sees it.
class JsonLinesView final : public EventView {
public:
    explicit JsonLinesView(std::ostream& out) : out_(out) {}
    void Show(const Event& event) override;

private:
    std::ostream& out_;
};

/// One line per event for people and logs.
class TextLinesView final : public EventView {
public:
    explicit TextLinesView(std::ostream& out) : out_(out) {}
    void Show(const Event& event) override;

private:
    std::ostream& out_;
};

}  // namespace tqivi::cli
