// tqivi.Channels, tqivi.Channel and tqivi.Readings.
#include <pybind11/stl.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "arguments.h"
#include "bindings.h"
#include "core_call.h"
#include "enums.h"
#include "sequence.h"
#include "tqivi/channels.h"

namespace tqivi::python {

namespace {

using ChannelPtr = std::shared_ptr<TQIviDCPowerChannel>;
using ChannelsPtr = std::shared_ptr<TQIviDCPowerChannels>;
using ChannelClass = py::class_<TQIviDCPowerChannel, ChannelPtr>;

/// Measurements in a row of doubles: a sequence of floats, and through the buffer protocol a
/// NumPy array without copying (numpy.asarray) where NumPy is installed.
struct Readings {
    // The buffer and the iterators point into this vector; nothing in the binding resizes it after
    // measure_series fills it.
    std::vector<double> values;
};

// Adds a read-write property for a plain setting: get and set are member-function pointers of the
// channel, and Value picks the checker SettingArgument applies to an assigned object. Both sides
// lock the core but keep the GIL, because a setting is only stored and no instrument is asked.
template <class Value, class Get, class Set>
void Setting(ChannelClass& type, const char* name, Get get, Set set, const char* doc) {
    type.def_property(
        name,
        [get](TQIviDCPowerChannel& channel) {
            return CallCore(Gil::Keep, [&] { return (channel.*get)(); });
        },
        [set, name](TQIviDCPowerChannel& channel, py::object value) {
            // Conversion happens before CallCore, with no core lock held, and the property name
            // becomes the parameter in errors, e.g. "current_limit takes a number (float or int),
            // not str".
            const Value read = SettingArgument<Value>(value, name);
            CallCore(Gil::Keep, [&] { (channel.*set)(read); });
        },
        doc);
}

// Like Setting, for settings held as int32 enum codes; which selects the Python enum type from the
// EnumTypes table, looked up on each call, so AddEnums must have filled the table by then.
template <class Get, class Set>
void EnumSetting(ChannelClass& type, const char* name, py::handle EnumTypes::*which, Get get,
                 Set set, const char* doc) {
    type.def_property(
        name,
        [get, which](TQIviDCPowerChannel& channel) {
            // A code with no member comes back as a plain int, or a combined flag, instead of
            // failing.
            return EnumValue(Enums().*which, CallCore(Gil::Keep, [&] { return (channel.*get)(); }));
        },
        [set, which, name](TQIviDCPowerChannel& channel, const py::object& value) {
            // Accepts a member, its name in any case or an int; an int is not checked against the
            // members here.
            const std::int32_t read = EnumArgument(value, Enums().*which, name);
            CallCore(Gil::Keep, [&] { (channel.*set)(read); });
        },
        doc);
}

// Readings exposes its vector through the buffer protocol as one dimension of doubles, the format
// coming from the typed-pointer buffer_info constructor; keep_alive<0, 1> on __iter__ keeps the
// Readings alive as long as the iterator that points into its vector.
void AddReadings(py::module_& m) {
    py::class_<Readings>(m, "Readings", py::buffer_protocol(),
                         "Measured values as floats: len, indexing, iteration, tolist(), and "
                         "numpy.asarray(readings) without copying.")
        .def_buffer([](Readings& r) {
            return py::buffer_info(r.values.data(), static_cast<py::ssize_t>(r.values.size()));
        })
        .def("__len__", [](const Readings& r) { return r.values.size(); })
        .def("__getitem__",
             [](const Readings& r, py::ssize_t index) {
                 return r.values[Position(index, r.values.size())];
             })
        .def(
            "__iter__",
            [](const Readings& r) { return py::make_iterator(r.values.begin(), r.values.end()); },
            py::keep_alive<0, 1>())
        .def(
            "tolist", [](const Readings& r) { return r.values; }, "The values as a list.")
        .def("__repr__", [](const Readings& r) {
            // Uses the list's own repr, so the result reads Readings([1.0, 2.5]), matching what
            // tolist() returns.
            return "Readings(" + py::repr(py::cast(r.values)).cast<std::string>() + ")";
        });
}

// Declared ahead so that AddChannel can call them; one adds the single operations, the other the
// measurement series and repr.
void AddChannelOperations(ChannelClass& type);
void AddChannelSeries(ChannelClass& type);

void AddChannel(py::module_& m) {
    ChannelClass type(m, "Channel", R"(One output channel: its settings and its operations.

Settings are stored as given (no range check); the instrument sees them at configure().
The operations need a configured session.)");
    // name is bound by hand rather than through Setting: its std::string parameter is converted by
    // pybind11, so a wrong type raises pybind11's own TypeError, not the module's message.
    type.def_property(
        "name",
        [](TQIviDCPowerChannel& c) { return CallCore(Gil::Keep, [&] { return c.Name(); }); },
        [](TQIviDCPowerChannel& c, std::string value) {
            CallCore(Gil::Keep, [&] { c.SetName(std::move(value)); });
        },
        "The channel name the driver knows; a name another channel has (in any case) fails "
        "with -30002.");
    using C = TQIviDCPowerChannel;
    // Setting<double> accepts ints and NumPy scalars as well as floats; Setting<bool> accepts only
    // a real bool.
    Setting<double>(type, "current_limit", &C::CurrentLimit, &C::SetCurrentLimit,
                    "Current limit in amperes.");
    // The pointer to member &EnumTypes::currentLimitBehavior names which Python enum converts this
    // setting in both directions.
    EnumSetting(type, "current_limit_behavior", &EnumTypes::currentLimitBehavior,
                &C::CurrentLimitBehavior, &C::SetCurrentLimitBehavior,
                "Regulate or trip at the limit (CurrentLimitBehavior).");
    Setting<bool>(type, "output_enabled", &C::OutputEnabled, &C::SetOutputEnabled,
                  "The output switch.");
    Setting<bool>(type, "ovp_enabled", &C::OVPEnabled, &C::SetOVPEnabled,
                  "Over-voltage protection on.");
    Setting<double>(type, "ovp_limit", &C::OVPLimit, &C::SetOVPLimit,
                    "Over-voltage protection limit in volts.");
    Setting<double>(type, "voltage_level", &C::VoltageLevel, &C::SetVoltageLevel,
                    "Voltage level in volts.");
    EnumSetting(type, "trigger_source", &EnumTypes::triggerSource, &C::TriggerSource,
                &C::SetTriggerSource, "Trigger of the triggered levels (TriggerSource).");
    Setting<double>(type, "triggered_current_limit", &C::TriggeredCurrentLimit,
                    &C::SetTriggeredCurrentLimit, "Current limit after a trigger, amperes.");
    Setting<double>(type, "triggered_voltage_level", &C::TriggeredVoltageLevel,
                    &C::SetTriggeredVoltageLevel, "Voltage level after a trigger, volts.");
    EnumSetting(type, "output_range_mode", &EnumTypes::outputRangeMode, &C::OutputRangeMode,
                &C::SetOutputRangeMode, "How the range is chosen (OutputRangeMode).");
    Setting<double>(type, "current_range", &C::CurrentRange, &C::SetCurrentRange,
                    "Current range in amperes (with OutputRangeMode.USE_CURRENT_RANGE).");
    Setting<double>(type, "voltage_range", &C::VoltageRange, &C::SetVoltageRange,
                    "Voltage range in volts (with OutputRangeMode.USE_VOLTAGE_RANGE).");
    AddChannelOperations(type);
    AddChannelSeries(type);
}

/// The operations of a channel: they release the GIL while the instrument answers.
void AddChannelOperations(ChannelClass& type) {
    using C = TQIviDCPowerChannel;
    // Every operation passes Gil::Release: the call may wait on the instrument, so other Python
    // threads can run while this one holds the core lock.
    type.def(
        "reset_output_protection",
        [](C& c) { CallCore(Gil::Release, [&] { c.ResetOutputProtection(); }); },
        "Clears a tripped protection.");
    type.def(
        "query_max_current_limit",
        [](C& c, const py::object& value) {
            // Arguments are checked before CallCore, while the GIL is still held, because the
            // checkers touch Python objects; only the plain double crosses into the section that
            // runs without the GIL.
            const double voltage = NumberArgument(value, "voltage_level");
            return CallCore(Gil::Release, [&] { return c.QueryMaxCurrentLimit(voltage); });
        },
        py::arg("voltage_level"), "The largest current limit at voltage_level.");
    type.def(
        "query_max_voltage_level",
        [](C& c, const py::object& value) {
            const double current = NumberArgument(value, "current_limit");
            return CallCore(Gil::Release, [&] { return c.QueryMaxVoltageLevel(current); });
        },
        py::arg("current_limit"), "The largest voltage level at current_limit.");
    type.def(
        "query_output_state",
        [](C& c, const py::object& value) {
            // The bool result is handed back to pybind11 only after CallCore's entry has taken the
            // GIL back.
            const std::int32_t state = EnumArgument(value, Enums().outputState, "state");
            return CallCore(Gil::Release, [&] { return c.QueryOutputState(state); });
        },
        py::arg("state"),
        "Whether the output is in state (OutputState); a change is announced by "
        "output_state_changed.");
    type.def(
        "measure",
        [](C& c, const py::object& value) {
            const std::int32_t measurement =
                EnumArgument(value, Enums().measurement, "measurement");
            return CallCore(Gil::Release, [&] { return c.Measure(measurement); });
        },
        py::arg("measurement"),
        "Measures the voltage or current (Measurement) and announces measure_complete.");
}

// Adds measure_series and the channel's repr.
void AddChannelSeries(ChannelClass& type) {
    using C = TQIviDCPowerChannel;
    type.def(
        "measure_series",
        [](C& c, const py::object& measured, const py::object& counted) {
            const std::int32_t measurement =
                EnumArgument(measured, Enums().measurement, "measurement");
            // count is checked as a 32-bit int first, so a value too large fails on range and only
            // then does a negative one fail on sign.
            const std::int32_t count = IntArgument(counted, "count");
            if (count < 0) throw py::value_error("count must be 0 or more");
            Readings readings;
            // The sign check above keeps this cast from wrapping to a huge size; count 0 reserves
            // nothing and yields empty Readings.
            readings.values.reserve(static_cast<std::size_t>(count));
            // The whole loop runs inside one CoreEntry, so the core lock is held across the series
            // and no other thread's call comes between two measurements; if one measurement
            // throws, the values already read are dropped with the exception.
            CallCore(Gil::Release, [&] {
                for (std::int32_t i = 0; i < count; ++i)
                    readings.values.push_back(c.Measure(measurement));
            });
            // Returned by value and wrapped by pybind11 as a new Readings object.
            return readings;
        },
        py::arg("measurement"), py::arg("count"),
        "count measurements in a row, as Readings; each is announced by measure_complete.");
    // Reads the name under the core lock; the repr of a str adds quotes and escapes, giving e.g.
    // <tqivi.Channel 'Out1'>.
    type.def("__repr__", [](C& c) {
        return "<tqivi.Channel " +
               py::repr(py::str(CallCore(Gil::Keep, [&] { return c.Name(); })))
                   .cast<std::string>() +
               ">";
    });
}

// Indexing, length and iteration come from AddSequenceProtocol and the "in" test from
// AddMembership; this function adds only what Channels has of its own.
void AddChannelCollection(py::module_& m) {
    py::class_<TQIviDCPowerChannels, ChannelsPtr> type(
        m, "Channels", R"(The output channels of a control, in order.

channels[i] counts from 0 (negative from the end); channels["name"] finds the first channel of
that name without regard to case, and "name" in channels asks so. Events give a channel_index
that counts from 1: the channel is channels[channel_index - 1].)");
    AddSequenceProtocol<TQIviDCPowerChannels>(type);
    // For a name, membership asks the core's HasName.
    AddMembership<TQIviDCPowerChannels, TQIviDCPowerChannel>(
        type, "Channels",
        [](TQIviDCPowerChannels& c, const std::string& name) { return c.HasName(name); },
        "A name (compared without regard to case, as channels[name] finds it) or a Channel.");
    // add takes Gil::Keep since it only appends to the list without asking an instrument; the
    // default empty name is passed to the core as it is.
    type.def(
        "add",
        [](TQIviDCPowerChannels& c, const std::string& name) {
            return CallCore(Gil::Keep, [&] { return c.Add(name); });
        },
        py::arg("name") = "",
        "Appends a channel with the default settings, named name or \"Channel<n>\".");
    type.def_property(
        "active_channel",
        [](TQIviDCPowerChannels& c) {
            return CallCore(Gil::Keep, [&] { return c.ActiveChannel(); });
        },
        [](TQIviDCPowerChannels& c, ChannelPtr channel) {
            CallCore(Gil::Keep, [&] { c.SetActiveChannel(std::move(channel)); });
        },
        "The channel the front panels show (the first one when none was chosen).");
    type.def(
        "measure",
        [](TQIviDCPowerChannels& c, const py::object& value) {
            const std::int32_t measurement =
                EnumArgument(value, Enums().measurement, "measurement");
            // One CoreEntry covers every channel, so the list comes from a single pass with no
            // other thread's call between channels; no channels give an empty list.
            return CallCore(Gil::Release, [&] {
                std::vector<double> values;
                // Count() is read on each round and each channel is reached as begin() plus the
                // index.
                for (std::int32_t i = 0; i < c.Count(); ++i)
                    values.push_back((*(c.begin() + i))->Measure(measurement));
                return values;
            });
        },
        py::arg("measurement"), "One measurement per channel, in order, as a list of floats.");
}

}  // namespace

// Registers Readings and Channel before Channels, whose members hand them back.
void AddChannels(py::module_& m) {
    AddReadings(m);
    AddChannel(m);
    AddChannelCollection(m);
}

}  // namespace tqivi::python
