/*
 * Drives a LiveView by hand and checks both the table it builds and the text it writes. Each test
 * feeds it output levels through ShowOutputs, then events through Show, and fixes the clock with
 * Refresh. The first test reads the lines back through Picture. The second test reads the raw
 * stream, which holds the cursor-control sequences that redraw the picture in place and the
 * problem summary printed by Finish.
 */
#include "tqdcpower/live_view.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace tqivi::cli {
namespace {

using std::chrono::milliseconds;

// Gives every channel event the same 250 ms time; tests that check times build their own Event.
Event ChannelEvent(EventKind kind, std::int32_t channel, std::int32_t type) {
    return Event{.kind = kind, .time = milliseconds(250), .channel = channel, .type = type};
}

class LiveViewTest : public testing::Test {
protected:
    // Declares the rows before any event, so channels 1 and 2 find a row and channel 3 finds none.
    LiveViewTest() { view.ShowOutputs({{"Channel1", 5.0, 1.0}, {"Channel2", 12.0, 0.2}}); }

    // As the first test's picture shows, type 1 fills the meas V column and type 0 the meas A
    // column.
    void Measured(std::int32_t channel, std::int32_t type, double value) {
        Event event = ChannelEvent(EventKind::MeasureComplete, channel, type);
        event.value = value;
        view.Show(event);
    }
    void State(std::int32_t channel, std::int32_t type, bool on) {
        Event event = ChannelEvent(EventKind::OutputStateChanged, channel, type);
        event.on = on;
        view.Show(event);
    }

    std::ostringstream out;
    // A width of 40 cuts each drawn line to 39 columns, as the second test checks.
    LiveView view{out, "tqdcpower demo", 40};
};

TEST_F(LiveViewTest, PictureFollowsTheEvents) {
    view.Show(Event{.kind = EventKind::Configured, .time = milliseconds(0)});
    Measured(1, 1, 5.0);
    Measured(1, 0, 0.5);
    State(1, 0, true);
    State(1, 1, false);
    State(2, 0, false);
    State(2, 1, false);
    State(3, 0, true);  // no such output: ignored
    // The header shows this time, not the events' times: 1500 ms prints as "t = 1.500 s".
    view.Refresh(milliseconds(1500));
    EXPECT_EQ(view.Picture(), (std::vector<std::string>{
                                  "tqdcpower demo   t = 1.500 s",
                                  "  output           set V   limit A    meas V    meas A  state",
                                  "  Channel1         5.000     1.000     5.000     0.500  CV",
                                  "  Channel2        12.000     0.200         -         -  none",
                                  "  Configured at 0.000 s",
                                  "  no IviError, no IviWarning",
                              }));

    // The trigger's new levels, both states at once, and an error's one-line summary.
    view.ShowOutputs({{"Channel1", 5.0, 1.0}, {"Channel2", 12.0, 1.5}});
    // Types 1 and 3 both switched on show together in the state column, as "CC OC".
    State(2, 1, true);
    State(2, 3, true);
    // The newline in the description is flattened to a space in the one-line summary, and the
    // error count goes from 0 to 1.
    view.Show(Event{.kind = EventKind::IviError,
                    .time = milliseconds(2000),
                    .code = -31601,
                    .source = "X.Measure",
                    .description = "configure\nfirst"});
    const auto picture = view.Picture();
    EXPECT_EQ(picture[3], "  Channel2        12.000     1.500         -         -  CC OC");
    EXPECT_EQ(picture[5],
              "  1 IviError, 0 IviWarning; last: IviError -31601 in X.Measure: configure first");
}

TEST_F(LiveViewTest, RedrawsOverItsOwnLinesCutToTheWidth) {
    view.Refresh(milliseconds(0));
    view.Refresh(milliseconds(100));
    view.Show(Event{.kind = EventKind::IviWarning, .code = 1, .source = "S", .description = "w"});
    view.Finish();
    const std::string text = out.str();
    // Six lines, each cut to 39 columns, drawn three times: the later draws go back up first.
    EXPECT_EQ(text.rfind("\x1b[?25l\r\x1b[2Ktqdcpower demo   t = 0.000 s\n", 0), 0u);
    // Counts the "up six lines" sequence; only the second and third draws start with it, so the
    // first draw writes from where the cursor already was.
    std::size_t upMoves = 0;
    for (auto at = text.find("\x1b[6A"); at != std::string::npos; at = text.find("\x1b[6A", at + 1))
        ++upMoves;
    EXPECT_EQ(upMoves, 2u);
    EXPECT_NE(text.find("\r\x1b[2K  output           set V   limit A    m\n"), std::string::npos);
    EXPECT_EQ(text.find("meas A"), std::string::npos);
    // The full problem lines follow the final picture, after the cursor is shown again.
    EXPECT_NE(text.find("\x1b[?25hIviError and IviWarning events of the run:\n   0.000 s  "
                        "IviWarning 1 in S: w\n"),
              std::string::npos);
}

}  // namespace
}  // namespace tqivi::cli
