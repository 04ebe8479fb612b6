// LiveView: a table of the outputs redrawn in place on a terminal (ANSI cursor movement).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "tqdcpower/event_view.h"

namespace tqivi::cli {

/// Events update the picture; Refresh draws it. IviError and IviWarning events are listed in
/// full below the final picture, since the table shows only the last one.
class LiveView final : public EventView {
public:
    LiveView(std::ostream& out, std::string title, int columns);
    /// Shows the cursor again when the run ended early.
    ~LiveView() override;
    LiveView(const LiveView&) = delete;
    LiveView& operator=(const LiveView&) = delete;

    void Show(const Event& event) override;
    void ShowOutputs(const std::vector<OutputLevels>& outputs) override;
    void Refresh(std::chrono::milliseconds now) override;
    void Finish() override;

    /// The picture, one text per line, before cutting to the terminal's width.
    std::vector<std::string> Picture() const;

private:
    struct Row {
        OutputLevels levels;
        std::optional<double> voltage;
        std::optional<double> current;
        std::array<std::optional<bool>, 5> states{};
    };
    Row* RowOf(const Event& event);
    void Draw();

    std::ostream& out_;
    std::string title_;
    std::size_t width_;
    std::vector<Row> rows_;
    std::chrono::milliseconds now_{0};
    std::string status_ = "starting";
    std::string lastProblem_;
    int errors_ = 0;
    int warnings_ = 0;
    std::vector<std::string> problems_;
    std::size_t drawnLines_ = 0;
    bool finished_ = false;
};

}  // namespace tqivi::cli
