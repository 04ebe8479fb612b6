/*
 * Tests the parsing of channel strings of the form "name:key=value,..." into a ChannelDescription,
 * and the step that writes one onto a TQIviDCPowerChannel. The parse tests compare a one-line
 * summary of every optional field against expected text. The refusal tests compare the exact
 * std::invalid_argument message for each malformed input. The apply test checks that named
 * settings reach the channel and that unnamed ones keep their earlier values.
 */
#include "tqdcpower/channel_description.h"

#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "tqivi/channel.h"
#include "tqivi/enums.h"

namespace tqivi::cli {
namespace {

// Renders one optional field for the summary. An empty optional gives "-", a bool gives on/off,
// and anything else goes through operator<<. So enums show as numbers and doubles in default
// stream form, e.g. 1.5e0 prints as 1.5.
template <class T>
std::string Text(const std::optional<T>& value) {
    if (!value) return "-";
    // Chosen at compile time so that bools read on/off instead of the 1/0 a stream would print.
    if constexpr (std::is_same_v<T, bool>)
        return *value ? "on" : "off";
    else {
        std::ostringstream out;
        out << *value;
        return out.str();
    }
}

/// Every field of a description in one line, "-" where it leaves the default.
std::string Summary(const ChannelDescription& s) {
    // The field order here fixes the order of every expected string below, so a new field must be
    // added here and to each expected summary.
    return s.name + " v=" + Text(s.voltageLevel) + " i=" + Text(s.currentLimit) +
           " ovp=" + Text(s.ovpLimit) + " ovp-enabled=" + Text(s.ovpEnabled) +
           " trip=" + Text(s.trip) + " enabled=" + Text(s.outputEnabled) +
           " range-mode=" + Text(s.outputRangeMode) + " v-range=" + Text(s.voltageRange) +
           " i-range=" + Text(s.currentRange) + " trig-source=" + Text(s.triggerSource) +
           " trig-v=" + Text(s.triggeredVoltageLevel) + " trig-i=" + Text(s.triggeredCurrentLimit);
}

// The cases show that a name may hold spaces ("Out 2") and that "no"/"1" and "false"/"on" are
// taken as booleans. A leading "+" and exponent form are accepted on numbers. range-mode maps
// auto, current and voltage to -1, 0 and 1, and trig-source maps immediate, external and software
// to 0, 1 and 2.
TEST(ParseChannelDescription, ReadsEveryKey) {
    const struct {
        const char* text;
        const char* expected;
    } cases[] = {
        {"Channel1",
         "Channel1 v=- i=- ovp=- ovp-enabled=- trip=- enabled=- range-mode=- v-range=- i-range=- "
         "trig-source=- trig-v=- trig-i=-"},
        {"Out 2:v=5,i=0.5,ovp=6,ovp-enabled=off,trip=on,enabled=no",
         "Out 2 v=5 i=0.5 ovp=6 ovp-enabled=off trip=on enabled=off range-mode=- v-range=- "
         "i-range=- trig-source=- trig-v=- trig-i=-"},
        {"X:range-mode=current,i-range=2,v-range=+10,trip=false,enabled=1",
         "X v=- i=- ovp=- ovp-enabled=- trip=off enabled=on range-mode=0 v-range=10 i-range=2 "
         "trig-source=- trig-v=- trig-i=-"},
        {"X:range-mode=auto,trig-source=software,trig-v=12,trig-i=1.5e0",
         "X v=- i=- ovp=- ovp-enabled=- trip=- enabled=- range-mode=-1 v-range=- i-range=- "
         "trig-source=2 trig-v=12 trig-i=1.5"},
        {"X:range-mode=voltage,trig-source=external",
         "X v=- i=- ovp=- ovp-enabled=- trip=- enabled=- range-mode=1 v-range=- i-range=- "
         "trig-source=1 trig-v=- trig-i=-"},
        // A source by number, checked by the instrument at Configure, not here.
        {"X:trig-source=7",
         "X v=- i=- ovp=- ovp-enabled=- trip=- enabled=- range-mode=- v-range=- i-range=- "
         "trig-source=7 trig-v=- trig-i=-"},
        {"X:trig-source=immediate,v=-1",
         "X v=-1 i=- ovp=- ovp-enabled=- trip=- enabled=- range-mode=- v-range=- i-range=- "
         "trig-source=0 trig-v=- trig-i=-"},
    };
    for (const auto& c : cases) {
        // Labels any failure with the input text, so the failing case can be told apart within the
        // one loop.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Summary(ParseChannelDescription(c.text)), c.expected);
    }
}

// Each message quotes the key and value at fault. Keys are case-sensitive ("V" is unknown), a
// trailing comma counts as an empty setting, and "nan" and "+-5" are not numbers.
TEST(ParseChannelDescription, RefusesWithTheKeyAndValueAtFault) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "the channel name is missing before ':'"},
        {":v=5", "the channel name is missing before ':'"},
        {"A:", "nothing follows ':' (give key=value,...)"},
        {"A:v", "\"v\" is not key=value"},
        {"A:v=5,,i=1", "an empty setting between commas"},
        {"A:v=5,", "an empty setting between commas"},
        {"A:volts=5",
         "unknown key \"volts\" (keys: v, i, ovp, ovp-enabled, trip, enabled, range-mode, v-range, "
         "i-range, trig-source, trig-v, trig-i)"},
        {"A:V=5",
         "unknown key \"V\" (keys: v, i, ovp, ovp-enabled, trip, enabled, range-mode, v-range, "
         "i-range, trig-source, trig-v, trig-i)"},
        {"A:v=1,v=2", "key \"v\" is given twice"},
        {"A:v=", "\"v\" needs a number, not \"\""},
        {"A:v=5V", "\"v\" needs a number, not \"5V\""},
        {"A:i=nan", "\"i\" needs a number, not \"nan\""},
        {"A:ovp=+-5", "\"ovp\" needs a number, not \"+-5\""},
        {"A:trip=maybe", "\"trip\" is on or off, not \"maybe\""},
        {"A:range-mode=fast", "\"range-mode\" is auto, current or voltage, not \"fast\""},
        {"A:trig-source=soon",
         "\"trig-source\" is immediate, external, software or a source number, not \"soon\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            // If parsing returns, ADD_FAILURE records it but the loop goes on; an exception of any
            // other type escapes and fails the whole test.
            ParseChannelDescription(c.text);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(ChannelDescription, AppliesWhatItNamesAndLeavesTheRest) {
    // Never changed; it supplies the channel defaults the bare description must leave in place.
    TQIviDCPowerChannel fresh;
    TQIviDCPowerChannel channel;
    // A bare name sets no field, so the channel must still equal the fresh one.
    ParseChannelDescription("A").ApplyTo(channel);
    EXPECT_EQ(channel.VoltageLevel(), fresh.VoltageLevel());
    EXPECT_EQ(channel.CurrentLimit(), fresh.CurrentLimit());
    EXPECT_EQ(channel.TriggerSource(), fresh.TriggerSource());

    // Every key at once: trip=on must select the trip current-limit behavior, and
    // range-mode=current the current range mode.
    ParseChannelDescription(
        "A:v=5,i=0.75,ovp=6,ovp-enabled=off,trip=on,enabled=off,range-mode=current,v-range=7,"
        "i-range=2,trig-source=software,trig-v=12,trig-i=1.5")
        .ApplyTo(channel);
    EXPECT_EQ(channel.VoltageLevel(), 5.0);
    EXPECT_EQ(channel.CurrentLimit(), 0.75);
    EXPECT_EQ(channel.OVPLimit(), 6.0);
    EXPECT_FALSE(channel.OVPEnabled());
    EXPECT_EQ(channel.CurrentLimitBehavior(), tqividcpowerCurrentTrip);
    EXPECT_FALSE(channel.OutputEnabled());
    EXPECT_EQ(channel.OutputRangeMode(), tqividcpowerUseCurrentRange);
    EXPECT_EQ(channel.VoltageRange(), 7.0);
    EXPECT_EQ(channel.CurrentRange(), 2.0);
    EXPECT_EQ(channel.TriggerSource(), tqividcpowerSoftwareTrig);
    EXPECT_EQ(channel.TriggeredVoltageLevel(), 12.0);
    EXPECT_EQ(channel.TriggeredCurrentLimit(), 1.5);

    // Naming only trip switches the behavior back to regulate and keeps the earlier 5 V, so
    // ApplyTo writes only the fields that were given.
    ParseChannelDescription("A:trip=off").ApplyTo(channel);
    EXPECT_EQ(channel.CurrentLimitBehavior(), tqividcpowerCurrentRegulate);
    EXPECT_EQ(channel.VoltageLevel(), 5.0);
}

}  // namespace
}  // namespace tqivi::cli
