/*
 * Checks the JSON and text encoders of the event output: JsonString's escaping and its repair of
 * malformed UTF-8, JsonNumber's shortest form with null where JSON has no number, and JsonLine and
 * TextLine for each event kind. The helpers Measured, State and Problem fill the fields one kind
 * uses with fixed times and names, so each case gives only what varies. Every table is checked in
 * a loop whose SCOPED_TRACE names the expected JSON.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "tqdcpower/events.h"
#include "tqdcpower/json.h"

namespace tqivi::cli {
namespace {

using std::chrono::milliseconds;
using namespace std::string_view_literals;

TEST(JsonString, EscapesWhatJsonForbidsAndKeepsUtf8) {
    const struct {
        std::string_view text;
        std::string_view json;
    } cases[] = {
        {"", R"("")"},
        {"Channel1", R"("Channel1")"},
        {R"(a"b\c/d)", R"("a\"b\\c/d")"},
        {"\n\r\t\b\f", R"("\n\r\t\b\f")"},
        {"\x01\x1f", R"("\u0001\u001f")"},
        {"a\0b"sv, R"("a\u0000b")"},
        {"\x7f", "\"\\u007f\""},  // DEL escaped too, so that TOML takes the same text
        {"10 \xCE\xA9 load", "\"10 \xCE\xA9 load\""},           // two bytes
        {"\xE2\x82\xAC", "\"\xE2\x82\xAC\""},                   // three bytes
        {"\xF0\x9D\x84\x9E", "\"\xF0\x9D\x84\x9E\""},           // four bytes
        {"\xff", R"("\ufffd")"},                                // never a UTF-8 byte
        {"a\xC3", R"("a\ufffd")"},                              // cut at the end
        {"\xC3(", R"("\ufffd(")"},                              // no continuation
        {"\xC0\xAF", R"("\ufffd\ufffd")"},                      // overlong
        {"\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},            // a surrogate
        {"\xF4\x90\x80\x80", R"("\ufffd\ufffd\ufffd\ufffd")"},  // above U+10FFFF
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.json));
        EXPECT_EQ(JsonString(c.text), c.json);
    }
}

// 12.0 / 10.0 is computed at run time and still prints as 1.2, the shortest text that reads back
// to it; 1e21 keeps an exponent, and NaN and both infinities become null.
TEST(JsonNumber, ShortestRoundTripAndNullForWhatJsonLacks) {
    const struct {
        double value;
        const char* json;
    } cases[] = {
        {5.0, "5"},
        {0.5, "0.5"},
        {0.1, "0.1"},
        {12.0 / 10.0, "1.2"},
        {-2.25, "-2.25"},
        {1e21, "1e+21"},
        {std::numeric_limits<double>::quiet_NaN(), "null"},
        {std::numeric_limits<double>::infinity(), "null"},
        {-std::numeric_limits<double>::infinity(), "null"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JsonNumber(c.value), c.json);
    }
}

// A measurement on channel 1 at 100 ms: type 1 prints as voltage in V, 0 as current in A, and any
// other type as its bare number with no unit.
Event Measured(std::int32_t type, double value) {
    return Event{.kind = EventKind::MeasureComplete,
                 .time = milliseconds(100),
                 .channel = 1,
                 .channelName = "Channel1",
                 .type = type,
                 .value = value};
}

// An output state on channel 2 at 1250 ms: type 1 prints as CC, 4 as UNREG, and an unnamed type as
// its number in both forms.
Event State(std::int32_t type, bool on) {
    return Event{.kind = EventKind::OutputStateChanged,
                 .time = milliseconds(1250),
                 .channel = 2,
                 .channelName = "Channel2",
                 .type = type,
                 .on = on};
}

// An error or warning at 12345 ms carrying a code, a source and a description.
Event Problem(EventKind kind, std::int32_t code, std::string description) {
    return Event{.kind = kind,
                 .time = milliseconds(12345),
                 .code = code,
                 .source = "TQIviDCPower1.Channel1.Measure",
                 .description = std::move(description)};
}

// The text form starts with the time in seconds, right-aligned in eight characters with three
// decimals; a newline in a description becomes a space in text but \n in JSON; a lost link keeps
// its description up to the first ';' or '.', or its first 80 characters then "..." when there is
// neither, and adds "; reconnecting" when reconnecting is set.
TEST(EventLines, JsonAndTextForEveryKind) {
    const struct {
        Event event;
        std::string json;
        std::string text;
    } cases[] = {
        {Event{.kind = EventKind::Initialized}, R"({"event":"Initialized","time_ms":0})",
         "   0.000 s  Initialized"},
        {Event{.kind = EventKind::Configured, .time = milliseconds(7)},
         R"({"event":"Configured","time_ms":7})", "   0.007 s  Configured"},
        {Measured(1, 5.0),
         R"({"event":"MeasureComplete","channel":1,"name":"Channel1","type":"voltage","value":5,"time_ms":100})",
         "   0.100 s  Channel1  voltage 5.000 V"},
        {Measured(0, 0.5),
         R"({"event":"MeasureComplete","channel":1,"name":"Channel1","type":"current","value":0.5,"time_ms":100})",
         "   0.100 s  Channel1  current 0.500 A"},
        {Measured(7, 1.0),
         R"({"event":"MeasureComplete","channel":1,"name":"Channel1","type":7,"value":1,"time_ms":100})",
         "   0.100 s  Channel1  7 1.000"},
        {State(1, true),
         R"({"event":"OutputStateChanged","channel":2,"name":"Channel2","state":"CC","on":true,"time_ms":1250})",
         "   1.250 s  Channel2  CC on"},
        {State(4, false),
         R"({"event":"OutputStateChanged","channel":2,"name":"Channel2","state":"UNREG","on":false,"time_ms":1250})",
         "   1.250 s  Channel2  UNREG off"},
        {State(9, true),
         R"({"event":"OutputStateChanged","channel":2,"name":"Channel2","state":9,"on":true,"time_ms":1250})",
         "   1.250 s  Channel2  9 on"},
        {Problem(EventKind::IviError, -31601, "first \"configure\"\nthen measure"),
         R"({"event":"IviError","code":-31601,"source":"TQIviDCPower1.Channel1.Measure","description":"first \"configure\"\nthen measure","time_ms":12345})",
         "  12.345 s  IviError -31601 in TQIviDCPower1.Channel1.Measure: first \"configure\" then "
         "measure"},
        {Problem(EventKind::IviWarning, 31000, "warned"),
         R"({"event":"IviWarning","code":31000,"source":"TQIviDCPower1.Channel1.Measure","description":"warned","time_ms":12345})",
         "  12.345 s  IviWarning 31000 in TQIviDCPower1.Channel1.Measure: warned"},
        {Event{.kind = EventKind::Triggered, .time = milliseconds(3000)},
         R"({"event":"Triggered","time_ms":3000})",
         "   3.000 s  Triggered (Initiate, SendSoftwareTrigger)"},
        {Event{.kind = EventKind::SessionClosed, .time = milliseconds(6000)},
         R"({"event":"SessionClosed","time_ms":6000})", "   6.000 s  SessionClosed"},
        // A lost link: the first clause of the description, and whether it is reconnecting.
        {Event{.kind = EventKind::LinkLost,
               .time = milliseconds(300),
               .code = -31521,
               .description = "Closed; initialize again. \"MEAS?\": refused",
               .reconnecting = true},
         R"({"event":"LinkLost","code":-31521,"description":"Closed; initialize again. \"MEAS?\": refused","reconnecting":true,"time_ms":300})",
         "   0.300 s  link lost: -31521 Closed; reconnecting"},
        {Event{.kind = EventKind::LinkLost,
               .code = -31614,
               .description = "Timed out. Then\nmore " + std::string(90, 'x')},
         R"({"event":"LinkLost","code":-31614,"description":"Timed out. Then\nmore )" +
             std::string(90, 'x') + R"(","reconnecting":false,"time_ms":0})",
         "   0.000 s  link lost: -31614 Timed out"},
        {Event{.kind = EventKind::LinkLost, .code = -1, .description = std::string(90, 'y')},
         R"({"event":"LinkLost","code":-1,"description":")" + std::string(90, 'y') +
             R"(","reconnecting":false,"time_ms":0})",
         "   0.000 s  link lost: -1 " + std::string(80, 'y') + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(JsonLine(c.event), c.json);
        EXPECT_EQ(TextLine(c.event), c.text);
    }
}

}  // namespace
}  // namespace tqivi::cli
