// Model profiles of SCPI supplies as data: identity, channels and their addressing, command
// spellings, extension groups and per-output limits. One row per dialect.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "driver/ivi_types.h"
#include "driver/specific/output_model.h"
#include "driver/specific/supply_capabilities.h"

namespace tqivi::scpi {

/// How a command reaches one output.
enum class Addressing : unsigned char {
    Single,       ///< one output, no addressing
    Select,       ///< "<select> n" on its own line before the command
    ChannelList,  ///< "(@n)" appended as the last parameter
};

/// The command headers a profile sends. A setting's query is its header followed by "?".
/// An empty header means the instrument has no such command.
struct CommandSpellings {
    std::string_view voltageLevel{};
    std::string_view currentLimit{};
    std::string_view ovpLimit{};
    std::string_view ovpState{};
    std::string_view currentTrip{};  ///< current protection state: on = trip, off = regulate
    std::string_view outputState{};
    std::string_view voltageRange{};  ///< empty for both ranges: one range spans the limits
    std::string_view currentRange{};
    std::string_view triggerSource{};
    std::string_view triggeredVoltage{};
    std::string_view triggeredCurrent{};
    std::string_view initiate{};
    std::string_view abort{};
    std::string_view softwareTrigger{};
    std::string_view clearProtection{};
    std::string_view measureVoltage{};         ///< a query, with its "?"
    std::string_view measureCurrent{};         ///< a query, with its "?"
    std::string_view questionableCondition{};  ///< a query, with its "?"
    std::string_view errorQuery{};             ///< a query, with its "?"
    std::string_view select{};                 ///< Addressing::Select only
};

/// Trigger sources the SCPI command tree has, by class-driver value (immediate, external,
/// software), as mnemonics whose upper-case part is the short form.
inline constexpr std::array<std::string_view, 3> kTriggerSourceMnemonics{"IMMediate", "EXTernal",
                                                                         "BUS"};

/// Bits of the questionable condition register, by class-driver output state (constant voltage,
/// constant current, over-voltage, over-current, unregulated).
using StateBits = std::array<std::uint32_t, 5>;

struct ScpiChannel {
    std::string_view
        name{};  ///< the class-driver channel name; its SCPI number is its position + 1
    sim::OutputLimits limits;
};

struct ScpiProfile {
    std::string_view name{};             ///< what the option profile= takes
    std::string_view identityPattern{};  ///< glob matched against the *IDN? reply
    std::string_view identity{};         ///< what the server answers to *IDN?
    Addressing addressing;
    std::span<const ScpiChannel> channels;
    unsigned groups;  ///< bit sim::Bit(g) for every group present; the base group always
    CommandSpellings commands;
    std::string_view on{};  ///< boolean parameter spellings
    std::string_view off{};
    std::array<std::string_view, 3> triggerSources;  ///< as sent, by class-driver value
    StateBits stateBits;

    constexpr bool Has(sim::Group group) const { return (groups >> sim::Bit(group) & 1u) != 0; }
};

constexpr unsigned GroupBits(std::initializer_list<sim::Group> groups) {
    unsigned bits = 1u << sim::Bit(sim::Group::Base);
    for (const auto group : groups) bits |= 1u << sim::Bit(group);
    return bits;
}

inline constexpr std::array kGenericChannels{
    ScpiChannel{"Output1", {{0.0, 30.0}, {0.0, 3.0}, {0.0, 33.0}, 90.0}},
};
inline constexpr std::array kBench3Channels{
    ScpiChannel{"CH1", {{0.0, 8.0}, {0.0, 4.0}, {0.0, 8.8}, 32.0}},
    ScpiChannel{"CH2", {{0.0, 32.0}, {0.0, 2.0}, {0.0, 35.2}, 64.0}},
    ScpiChannel{"CH3", {{0.0, 32.0}, {0.0, 2.0}, {0.0, 35.2}, 64.0}},
};
inline constexpr std::array kLab4Channels{
    ScpiChannel{"CH1", {{0.0, 30.0}, {0.0, 3.0}, {0.0, 33.0}, 90.0}},
    ScpiChannel{"CH2", {{0.0, 30.0}, {0.0, 3.0}, {0.0, 33.0}, 90.0}},
    ScpiChannel{"CH3", {{0.0, 6.0}, {0.0, 5.0}, {0.0, 6.6}, 30.0}},
    ScpiChannel{"CH4", {{0.0, 12.0}, {0.0, 1.0}, {0.0, 13.2}, 12.0}},
};
inline constexpr std::array kDual2Channels{
    ScpiChannel{"OUT1", {{0.0, 60.0}, {0.0, 2.5}, {0.0, 66.0}, 100.0}},
    ScpiChannel{"OUT2", {{0.0, 60.0}, {0.0, 2.5}, {0.0, 66.0}, 100.0}},
};

/// Tried in order against the *IDN? reply; the generic profile matches any instrument and
/// comes last.
inline constexpr std::array kProfiles{
    ScpiProfile{
        .name = "TQ-LAB-4",
        .identityPattern = "TQIVI,TQ-LAB-4,*",
        .identity = "TQIVI,TQ-LAB-4,SIM0001,1.0",
        .addressing = Addressing::Select,
        .channels = kLab4Channels,
        .groups =
            GroupBits({sim::Group::Trigger, sim::Group::SoftwareTrigger, sim::Group::Measurement}),
        .commands =
            {
                .voltageLevel = "VOLT",
                .currentLimit = "CURR",
                .ovpLimit = "VOLT:PROT:LEV",
                .ovpState = "VOLT:PROT:STAT",
                .currentTrip = "CURR:PROT:STAT",
                .outputState = "OUTP:STAT",
                .triggerSource = "TRIG:SOUR",
                .triggeredVoltage = "VOLT:TRIG",
                .triggeredCurrent = "CURR:TRIG",
                .initiate = "INIT",
                .abort = "ABOR",
                .softwareTrigger = "*TRG",
                .clearProtection = "OUTP:PROT:CLE",
                .measureVoltage = "MEAS:VOLT?",
                .measureCurrent = "MEAS:CURR?",
                .questionableCondition = "STAT:QUES:COND?",
                .errorQuery = "SYST:ERR?",
                .select = "INST:NSEL",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMM", "EXT", "BUS"},
        .stateBits = {0x0100, 0x0200, 0x0001, 0x0002, 0x0400},
    },
    ScpiProfile{
        .name = "TQ-BENCH-3",
        .identityPattern = "TQIVI,TQ-BENCH-3,*",
        .identity = "TQIVI,TQ-BENCH-3,SIM0001,1.0",
        .addressing = Addressing::Select,
        .channels = kBench3Channels,
        .groups = GroupBits({sim::Group::Measurement}),
        .commands =
            {
                .voltageLevel = "VOLT",
                .currentLimit = "CURR",
                .ovpLimit = "VOLT:PROT",
                .ovpState = "VOLT:PROT:STAT",
                .currentTrip = "CURR:PROT:STAT",
                .outputState = "OUTP",
                .clearProtection = "OUTP:PROT:CLE",
                .measureVoltage = "MEAS:VOLT?",
                .measureCurrent = "MEAS:CURR?",
                .questionableCondition = "STAT:QUES:COND?",
                .errorQuery = "SYST:ERR?",
                .select = "INST:NSEL",
            },
        .on = "1",
        .off = "0",
        .triggerSources = {"", "", ""},  // spelled out: g++ 12 cannot read an omitted array here
        .stateBits = {0x01, 0x02, 0x04, 0x08, 0x10},
    },
    ScpiProfile{
        .name = "TQ-DUAL-2",
        .identityPattern = "TQIVI,TQ-DUAL-2,*",
        .identity = "TQIVI,TQ-DUAL-2,SIM0001,1.0",
        .addressing = Addressing::ChannelList,
        .channels = kDual2Channels,
        .groups =
            GroupBits({sim::Group::Trigger, sim::Group::SoftwareTrigger, sim::Group::Measurement}),
        .commands =
            {
                .voltageLevel = "VOLTage",
                .currentLimit = "CURRent",
                .ovpLimit = "VOLTage:PROTection:LEVel",
                .ovpState = "VOLTage:PROTection:STATe",
                .currentTrip = "CURRent:PROTection:STATe",
                .outputState = "OUTPut:STATe",
                .voltageRange = "VOLTage:RANGe",
                .currentRange = "CURRent:RANGe",
                .triggerSource = "TRIGger:SOURce",
                .triggeredVoltage = "VOLTage:TRIGgered",
                .triggeredCurrent = "CURRent:TRIGgered",
                .initiate = "INITiate",
                .abort = "ABORt",
                .softwareTrigger = "*TRG",
                .clearProtection = "OUTPut:PROTection:CLEar",
                .measureVoltage = "MEASure:VOLTage?",
                .measureCurrent = "MEASure:CURRent?",
                .questionableCondition = "STATus:QUEStionable:CONDition?",
                .errorQuery = "SYSTem:ERRor?",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMMediate", "EXTernal", "BUS"},
        .stateBits = {0x0100, 0x0200, 0x0001, 0x0002, 0x0400},
    },
    ScpiProfile{
        .name = "generic",
        .identityPattern = "*",
        .identity = "TQIVI,TQ-SCPI-1,SIM0001,1.0",
        .addressing = Addressing::Single,
        .channels = kGenericChannels,
        .groups =
            GroupBits({sim::Group::Trigger, sim::Group::SoftwareTrigger, sim::Group::Measurement}),
        .commands =
            {
                .voltageLevel = "SOUR:VOLT",
                .currentLimit = "SOUR:CURR",
                .ovpLimit = "SOUR:VOLT:PROT",
                .ovpState = "SOUR:VOLT:PROT:STAT",
                .currentTrip = "SOUR:CURR:PROT:STAT",
                .outputState = "OUTP:STAT",
                .voltageRange = "SOUR:VOLT:RANG",
                .currentRange = "SOUR:CURR:RANG",
                .triggerSource = "TRIG:SOUR",
                .triggeredVoltage = "SOUR:VOLT:TRIG",
                .triggeredCurrent = "SOUR:CURR:TRIG",
                .initiate = "INIT",
                .abort = "ABOR",
                .softwareTrigger = "*TRG",
                .clearProtection = "OUTP:PROT:CLE",
                .measureVoltage = "MEAS:VOLT?",
                .measureCurrent = "MEAS:CURR?",
                .questionableCondition = "STAT:QUES:COND?",
                .errorQuery = "SYST:ERR?",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMM", "EXT", "BUS"},
        .stateBits = {0x0100, 0x0200, 0x0001, 0x0002, 0x0400},
    },
};

/// Whether a row is complete: every base command but the ranges spelled, each extension group
/// present exactly when its commands are, a select command exactly for Addressing::Select.
constexpr bool ProfileIsConsistent(const ScpiProfile& p) {
    const auto& c = p.commands;
    const bool base = !c.voltageLevel.empty() && !c.currentLimit.empty() && !c.ovpLimit.empty() &&
                      !c.ovpState.empty() && !c.currentTrip.empty() && !c.outputState.empty() &&
                      !c.clearProtection.empty() && !c.questionableCondition.empty() &&
                      !c.errorQuery.empty() && !p.on.empty() && !p.off.empty();
    const bool trigger = !c.triggerSource.empty() && !c.triggeredVoltage.empty() &&
                         !c.triggeredCurrent.empty() && !c.initiate.empty() && !c.abort.empty();
    bool sources = true;
    for (const auto source : p.triggerSources) sources = sources && !source.empty();
    const bool noTrigger = c.triggerSource.empty() && c.triggeredVoltage.empty() &&
                           c.triggeredCurrent.empty() && c.initiate.empty() && c.abort.empty();
    const bool measurement = !c.measureVoltage.empty() && !c.measureCurrent.empty();
    const bool noMeasurement = c.measureVoltage.empty() && c.measureCurrent.empty();
    return base && !p.channels.empty() &&
           (p.addressing == Addressing::Single) == (p.channels.size() == 1) &&
           (p.addressing == Addressing::Select) == !c.select.empty() &&
           (p.Has(sim::Group::Trigger) ? trigger && sources : noTrigger) &&
           p.Has(sim::Group::SoftwareTrigger) == !c.softwareTrigger.empty() &&
           (!p.Has(sim::Group::SoftwareTrigger) || p.Has(sim::Group::Trigger)) &&
           (p.Has(sim::Group::Measurement) ? measurement : noMeasurement);
}

constexpr bool ProfilesAreConsistent() {
    for (const auto& profile : kProfiles)
        if (!ProfileIsConsistent(profile)) return false;
    return kProfiles.back().identityPattern == "*";
}
static_assert(ProfilesAreConsistent(), "a row of kProfiles is incomplete or inconsistent");

/// The profile of that name, compared without regard to case, or nullptr.
const ScpiProfile* FindProfile(std::string_view name) noexcept;
/// The first profile whose identity pattern matches the *IDN? reply; the generic one at worst.
const ScpiProfile& MatchProfile(std::string_view identity) noexcept;
/// "TQ-LAB-4, TQ-BENCH-3, TQ-DUAL-2, generic" for messages.
std::string ProfileNames();

}  // namespace tqivi::scpi
