/*
 * Builds the class's Tango attributes from constant tables: channel settings (read and write),
 * measurements, and output-state queries (read only and polled). Each attribute gets its own slot
 * index in creation order. Its read stores the value in that slot of the device and passes a
 * pointer to it to set_value. Every read and write runs through Framed under the attribute's name.
 * A setting write changes the channel, then asks the supply to push the settings, passing a
 * callback that puts the old value back when that push throws.
 */
#include "tqtango/output_attributes.h"

#include <array>
#include <cstdint>

#include "tqivi/channel.h"
#include "tqivi/enums.h"
#include "tqtango/output_device.h"
#include "tqtango/tango_error.h"

namespace tqtango {

namespace {

using tqivi::TQIviDCPowerChannel;

// One row per setting: its Tango name, its unit (empty for none), its description, and plain
// functions that read and write the channel's value.
template <class Value>
struct Setting {
    const char* name;
    const char* unit;
    const char* description;
    Value (*get)(const TQIviDCPowerChannel& channel);
    void (*set)(TQIviDCPowerChannel& channel, Value value);
};

// The channel's getter and setter of a setting as plain functions (GCC 12 under the sanitizers
// takes calls through member pointers for reads of uninitialised memory).
#define TQTANGO_ACCESS(Property)                                           \
    [](const TQIviDCPowerChannel& channel) { return channel.Property(); }, \
        [](TQIviDCPowerChannel& channel, auto value) { channel.Set##Property(value); }

// The double settings; their order here fixes their slots, 0 to 4.
constexpr std::array kNumberSettings{
    Setting<double>{"VoltageLevel", "V", "Voltage the output regulates to.",
                    TQTANGO_ACCESS(VoltageLevel)},
    Setting<double>{"CurrentLimit", "A", "Current the output limits to.",
                    TQTANGO_ACCESS(CurrentLimit)},
    Setting<double>{"OVPLimit", "V", "Output voltage that trips the over-voltage protection.",
                    TQTANGO_ACCESS(OVPLimit)},
    Setting<double>{"TriggeredVoltageLevel", "V", "Voltage level the output takes at a trigger.",
                    TQTANGO_ACCESS(TriggeredVoltageLevel)},
    Setting<double>{"TriggeredCurrentLimit", "A", "Current limit the output takes at a trigger.",
                    TQTANGO_ACCESS(TriggeredCurrentLimit)},
};

// The boolean settings take slots 5 and 6.
constexpr std::array kSwitchSettings{
    Setting<bool>{"OutputEnabled", "", "Whether the output is switched on.",
                  TQTANGO_ACCESS(OutputEnabled)},
    Setting<bool>{"OVPEnabled", "", "Whether the over-voltage protection is on.",
                  TQTANGO_ACCESS(OVPEnabled)},
};

// The integer choices take slots 7 and 8; each value is passed to the channel as written.
constexpr std::array kChoiceSettings{
    Setting<std::int32_t>{"CurrentLimitBehavior", "",
                          "0: regulate at the current limit, 1: trip at it.",
                          TQTANGO_ACCESS(CurrentLimitBehavior)},
    Setting<std::int32_t>{"TriggerSource", "",
                          "0 immediate, 1 external, 2 software, 3 to 10 TTL0 to TTL7, 11 and 12 "
                          "ECL0 and ECL1, 13 PXI star, 14 to 20 RTSI0 to RTSI6.",
                          TQTANGO_ACCESS(TriggerSource)},
};

#undef TQTANGO_ACCESS

// One polled reading; type is the value passed to the channel's Measure.
struct Measurement {
    const char* name;
    const char* unit;
    std::int32_t type;
    /// The change that makes Tango's polling send a change event.
    const char* absChange;
};

// These take slots 9 and 10. Voltage sends an event on a change of 0.01 V and current on a change
// of 0.001 A.
constexpr std::array kMeasurements{
    Measurement{"Voltage", "V", tqivi::tqividcpowerMeasureVoltage, "0.01"},
    Measurement{"Current", "A", tqivi::tqividcpowerMeasureCurrent, "0.001"},
};

struct OutputState {
    const char* name;
    std::int32_t state;
};

// These take slots 11 to 15, which makes 16 attributes in all.
constexpr std::array kOutputStates{
    OutputState{"ConstantVoltage", tqivi::tqividcpowerOutputConstantVoltage},
    OutputState{"ConstantCurrent", tqivi::tqividcpowerOutputConstantCurrent},
    OutputState{"OverVoltage", tqivi::tqividcpowerOutputOverVoltage},
    OutputState{"OverCurrent", tqivi::tqividcpowerOutputOverCurrent},
    OutputState{"Unregulated", tqivi::tqividcpowerOutputUnregulated},
};

// The static_cast relies on every device of this class being an OutputDevice, which device_factory
// ensures.
OutputDevice& Output(Tango::DeviceImpl* device) { return static_cast<OutputDevice&>(*device); }

/// The device's slot for a read value of the Tango type Value.
template <class Value>
Value& Slot(OutputDevice& device, std::size_t slot) {
    // Each Tango type has its own array, so the same slot index in different arrays never clashes;
    // each attribute uses only its own type.
    if constexpr (std::is_same_v<Value, Tango::DevDouble>) return device.DoubleSlot(slot);
    if constexpr (std::is_same_v<Value, Tango::DevBoolean>) return device.BooleanSlot(slot);
    if constexpr (std::is_same_v<Value, Tango::DevLong>) return device.LongSlot(slot);
}

// Maps the table's value type to Tango's type code; any type other than double or bool, such as
// int32, becomes DEV_LONG.
template <class Value>
constexpr long kTangoType = std::is_same_v<Value, double> ? Tango::DEV_DOUBLE
                            : std::is_same_v<Value, bool> ? Tango::DEV_BOOLEAN
                                                          : Tango::DEV_LONG;
// The same mapping for the variable that holds the value, so the slot and the data type agree.
template <class Value>
using TangoValue = std::conditional_t<
    std::is_same_v<Value, double>, Tango::DevDouble,
    std::conditional_t<std::is_same_v<Value, bool>, Tango::DevBoolean, Tango::DevLong>>;

/// A setting: reads what the device holds for the output (what Configure pushes), writes store
/// it and, while the session is configured, push it at once.
template <class Value>
class SettingAttribute : public Tango::Attr {
public:
    SettingAttribute(const Setting<Value>& row, std::size_t slot)
        : Tango::Attr(row.name, kTangoType<Value>, Tango::READ_WRITE), row_(row), slot_(slot) {
        Tango::UserDefaultAttrProp properties;
        properties.set_description(row.description);
        // The boolean and choice rows have an empty unit, and then no unit is set.
        if (*row.unit != '\0') properties.set_unit(row.unit);
        set_default_properties(properties);
    }

    void read(Tango::DeviceImpl* device, Tango::Attribute& attribute) override {
        OutputDevice& output = Output(device);
        Framed(get_name(), [&] {
            auto& value = Slot<TangoValue<Value>>(output, slot_);
            // Reads the value held on the channel and keeps it in the slot, because set_value
            // takes a pointer that Tango reads after read returns.
            value = static_cast<TangoValue<Value>>(row_.get(output.Channel()));
            attribute.set_value(&value);
        });
    }

    void write(Tango::DeviceImpl* device, Tango::WAttribute& attribute) override {
        OutputDevice& output = Output(device);
        TangoValue<Value> written{};
        // The written value is taken before Framed so that the lambda below works with a plain
        // local.
        attribute.get_write_value(written);
        Framed(get_name(), [&] {
            TQIviDCPowerChannel& channel = output.Channel();
            // Keeps the old value so the restore callback can put it back.
            const Value before = row_.get(channel);
            row_.set(channel, static_cast<Value>(written));
            // When the session is not configured, Apply returns at once and the new value only
            // stays on the channel until the next Configure. The callback captures by reference,
            // which holds because Apply calls it before this lambda returns.
            output.OutputSupply().Apply([&] { row_.set(channel, before); });
        });
    }

private:
    Setting<Value> row_;
    std::size_t slot_;
};

/// Polled by Tango every kDefaultPollingMs unless a client changes it.
class MeasurementAttribute : public Tango::Attr {
public:
    MeasurementAttribute(const Measurement& row, std::size_t slot)
        : Tango::Attr(row.name, Tango::DEV_DOUBLE, Tango::READ), row_(row), slot_(slot) {
        Tango::UserDefaultAttrProp properties;
        properties.set_unit(row.unit);
        properties.set_description("Measured at the output terminals.");
        properties.set_event_abs_change(row.absChange);
        set_default_properties(properties);
        // The polling period and the change threshold are defaults that a client can change.
        set_polling_period(kDefaultPollingMs);
    }

    void read(Tango::DeviceImpl* device, Tango::Attribute& attribute) override {
        OutputDevice& output = Output(device);
        Framed(get_name(), [&] {
            auto& value = output.DoubleSlot(slot_);
            // Each call, including each poll, measures through the channel again.
            value = output.Channel().Measure(row_.type);
            attribute.set_value(&value);
        });
    }

private:
    Measurement row_;
    std::size_t slot_;
};

/// Polled like the measurements; a boolean sends a change event on every change.
class OutputStateAttribute : public Tango::Attr {
public:
    OutputStateAttribute(const OutputState& row, std::size_t slot)
        : Tango::Attr(row.name, Tango::DEV_BOOLEAN, Tango::READ), row_(row), slot_(slot) {
        Tango::UserDefaultAttrProp properties;
        properties.set_description("Whether the output is in this state, as the instrument says.");
        set_default_properties(properties);
        set_polling_period(kDefaultPollingMs);
    }

    void read(Tango::DeviceImpl* device, Tango::Attribute& attribute) override {
        OutputDevice& output = Output(device);
        Framed(get_name(), [&] {
            auto& value = output.BooleanSlot(slot_);
            // Each poll asks the channel about this one state, so every state is polled on its
            // own.
            value = output.Channel().QueryOutputState(row_.state);
            attribute.set_value(&value);
        });
    }

private:
    OutputState row_;
    std::size_t slot_;
};

}  // namespace

// Slots are counted across all the tables in order, so no two attributes share a slot. The
// attributes are allocated with new and passed on to Tango.
void AddOutputAttributes(std::vector<Tango::Attr*>& attributes) {
    std::size_t slot = 0;
    for (const auto& row : kNumberSettings)
        attributes.push_back(new SettingAttribute<double>(row, slot++));
    for (const auto& row : kSwitchSettings)
        attributes.push_back(new SettingAttribute<bool>(row, slot++));
    for (const auto& row : kChoiceSettings)
        attributes.push_back(new SettingAttribute<std::int32_t>(row, slot++));
    for (const auto& row : kMeasurements)
        attributes.push_back(new MeasurementAttribute(row, slot++));
    for (const auto& row : kOutputStates)
        attributes.push_back(new OutputStateAttribute(row, slot++));
}

// Ensures at compile time that the slot counter above stays below the device's array size.
static_assert(kNumberSettings.size() + kSwitchSettings.size() + kChoiceSettings.size() +
                  kMeasurements.size() + kOutputStates.size() <=
              OutputDevice::kSlots);

}  // namespace tqtango
