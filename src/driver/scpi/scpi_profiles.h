// Model profiles of SCPI supplies as data: identity, channels and their addressing, command
// spellings, extension groups and per-output limits. One row per dialect.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>

#include "driver/specific/output_model.h"
#include "driver/specific/supply_capabilities.h"
#include "tqivi/ivi_types.h"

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
    std::string_view measureVoltage{};  ///< a query, with its "?"
    std::string_view measureCurrent{};  ///< a query, with its "?"
    std::string_view errorQuery{};      ///< a query, with its "?"
    std::string_view select{};          ///< Addressing::Select only
    /// Sent with the current limit, the same value: the threshold of a separate over-current
    /// trip ("OUTP:OCP:VAL"), for families whose limit does not trip by itself.
    std::string_view tripLevel{};
    /// A second protection-clearing command, for families that clear each trip on its own.
    std::string_view clearCurrentProtection{};
    /// Whole lines sent with a triggered level: a family whose levels only follow a trigger in
    /// step mode ("VOLT:MODE STEP").
    std::string_view voltageStepMode{};
    std::string_view currentStepMode{};
    /// The number of outputs, asked at Init ("SYST:CHAN:COUN?"); the channel table then lists
    /// the most the family has.
    std::string_view outputCount{};
};

/// Trigger sources the SCPI command tree has, by class-driver value (immediate, external,
/// software), as mnemonics whose upper-case part is the short form.
inline constexpr std::array<std::string_view, 3> kTriggerSourceMnemonics{"IMMediate", "EXTernal",
                                                                         "BUS"};

/// How one output state is read: a bit of a register query, the answer of a mode query, or a
/// boolean trip query (neither bit nor keyword). "{n}" in the query stands for the output's
/// number.
struct StateProbe {
    std::string_view query{};
    std::uint32_t bit = 0;       ///< register: the bit set while the output is in the state
    std::string_view keyword{};  ///< mode query: the answer ("CV"), quoted or not
};

/// By class-driver output state: constant voltage, constant current, over-voltage,
/// over-current, unregulated. A probe without a query reads nothing: the state is not known.
using StateProbes = std::array<StateProbe, 5>;

/// Every state a bit of one register query.
constexpr StateProbes RegisterStates(std::string_view query, std::array<std::uint32_t, 5> bits) {
    StateProbes probes{};
    for (std::size_t i = 0; i < bits.size(); ++i) probes[i] = {query, bits[i], {}};
    return probes;
}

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
    StateProbes states;
    /// Lines an instrument sends unasked start with this (in-band errors and notices such as
    /// "**ERROR: ..." or "**Reset"); they are never taken as a reply. Empty: none.
    std::string_view unsolicited{};
    /// The limits of each output are asked at Init ("VOLT? MAX", "CURR? MAX", "VOLT:PROT? MAX").
    bool limitsByMaxQuery = false;
    /// The family answers keyword queries in quotes ("\"BUS\"", "\"CV\""); for the served
    /// instrument, the driver takes both.
    bool quotesKeywords = false;
    /// The instrument refuses (-222) a protection limit below the voltage level set and a voltage
    /// level above the protection limit, whether the protection is on or not; the served persona
    /// does the same. Families without it take both and trip.
    bool ovpBelowLevelRefused = false;
    /// The firmware announces each error in band as well as queueing it, a line
    /// "**ERROR [dd-mm-yy hh:mm:ss]: <code>,"<text>"" sent at once; the served persona does the
    /// same.
    bool announcesErrors = false;
    /// A profile for supplies of unknown families (the generic one): which states can be read is
    /// learnt at Init from kLearntStateSources; `states` are then trusted only for an instrument
    /// of the row's own identity (its maker and model), and are what its served persona answers.
    bool learnsStates = false;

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
/// A BB3 chassis holds up to six outputs; the instrument says at Init how many it has.
inline constexpr std::array kBb3Channels{
    ScpiChannel{"CH1", {{0.0, 40.0}, {0.0, 5.0}, {0.0, 42.0}, 155.0}},
    ScpiChannel{"CH2", {{0.0, 40.0}, {0.0, 5.0}, {0.0, 42.0}, 155.0}},
    ScpiChannel{"CH3", {{0.0, 40.0}, {0.0, 5.0}, {0.0, 42.0}, 155.0}},
    ScpiChannel{"CH4", {{0.0, 40.0}, {0.0, 5.0}, {0.0, 42.0}, 155.0}},
    ScpiChannel{"CH5", {{0.0, 40.0}, {0.0, 5.0}, {0.0, 42.0}, 155.0}},
    ScpiChannel{"CH6", {{0.0, 40.0}, {0.0, 5.0}, {0.0, 42.0}, 155.0}},
};
inline constexpr std::array kH24005Channels{
    ScpiChannel{"CH1", {{0.0, 40.0}, {0.0, 5.0}, {0.0, 42.0}, 200.0}},
    ScpiChannel{"CH2", {{0.0, 40.0}, {0.0, 5.0}, {0.0, 42.0}, 200.0}},
};
inline constexpr std::array kDp832Channels{
    ScpiChannel{"CH1", {{0.0, 30.0}, {0.0, 3.0}, {0.0, 33.0}, 90.0}},
    ScpiChannel{"CH2", {{0.0, 30.0}, {0.0, 3.0}, {0.0, 33.0}, 90.0}},
    ScpiChannel{"CH3", {{0.0, 5.0}, {0.0, 3.0}, {0.0, 5.5}, 15.0}},
};
inline constexpr std::array kHmc8043Channels{
    ScpiChannel{"CH1", {{0.0, 32.0}, {0.0, 3.0}, {0.0, 32.5}, 100.0}},
    ScpiChannel{"CH2", {{0.0, 32.0}, {0.0, 3.0}, {0.0, 32.5}, 100.0}},
    ScpiChannel{"CH3", {{0.0, 32.0}, {0.0, 3.0}, {0.0, 32.5}, 100.0}},
};
inline constexpr std::array kN5767Channels{
    ScpiChannel{"Output1", {{0.0, 60.0}, {0.0, 25.0}, {0.0, 66.0}, 1500.0}},
};

/// The command set of the EEZ firmwares (BB3 and H24005): outputs by INST:NSEL, states by the
/// mode query and trip queries, in-band "**" lines, levels follow a trigger only in step mode.
inline constexpr CommandSpellings kEezCommands{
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
    .errorQuery = "SYST:ERR?",
    .select = "INST:NSEL",
    .voltageStepMode = "VOLT:MODE STEP",
    .currentStepMode = "CURR:MODE STEP",
    .outputCount = "SYST:CHAN:COUN?",
};
inline constexpr StateProbes kEezStates{{
    {"OUTP:MODE?", 0, "CV"},
    {"OUTP:MODE?", 0, "CC"},
    {"VOLT:PROT:TRIP?", 0, {}},
    {"CURR:PROT:TRIP?", 0, {}},
    {"OUTP:MODE?", 0, "UR"},
}};
/// Where a profile that learns its states looks for them at Init, in order; each source counts
/// only for the states it reads, and only when the instrument answers it sensibly (a mode
/// keyword CV, CC or UR; a trip query 1 or 0).
inline constexpr std::array kLearntStateSources{
    StateProbes{
        {{"OUTP:MODE?", 0, "CV"}, {"OUTP:MODE?", 0, "CC"}, {}, {}, {"OUTP:MODE?", 0, "UR"}}},
    StateProbes{{{}, {}, {"VOLT:PROT:TRIP?", 0, {}}, {"CURR:PROT:TRIP?", 0, {}}, {}}},
};
/// The keywords a mode query may answer; any other answer makes it no source of states.
inline constexpr std::array<std::string_view, 3> kModeKeywords{"CV", "CC", "UR"};

constexpr unsigned kAllGroups =
    GroupBits({sim::Group::Trigger, sim::Group::SoftwareTrigger, sim::Group::Measurement});

/// Tried in order against the *IDN? reply; the generic profile matches any instrument and
/// comes last.
inline constexpr std::array kProfiles{
    ScpiProfile{
        .name = "TQ-LAB-4",
        .identityPattern = "TQIVI,TQ-LAB-4,*",
        .identity = "TQIVI,TQ-LAB-4,SIM0001,1.0",
        .addressing = Addressing::Select,
        .channels = kLab4Channels,
        .groups = kAllGroups,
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
                .errorQuery = "SYST:ERR?",
                .select = "INST:NSEL",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMM", "EXT", "BUS"},
        .states = RegisterStates("STAT:QUES:COND?", {0x0100, 0x0200, 0x0001, 0x0002, 0x0400}),
        .ovpBelowLevelRefused = true,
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
                .errorQuery = "SYST:ERR?",
                .select = "INST:NSEL",
            },
        .on = "1",
        .off = "0",
        .triggerSources = {"", "", ""},  // spelled out: g++ 12 cannot read an omitted array here
        .states = RegisterStates("STAT:QUES:COND?", {0x01, 0x02, 0x04, 0x08, 0x10}),
        .ovpBelowLevelRefused = true,
    },
    ScpiProfile{
        .name = "TQ-DUAL-2",
        .identityPattern = "TQIVI,TQ-DUAL-2,*",
        .identity = "TQIVI,TQ-DUAL-2,SIM0001,1.0",
        .addressing = Addressing::ChannelList,
        .channels = kDual2Channels,
        .groups = kAllGroups,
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
                .errorQuery = "SYSTem:ERRor?",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMMediate", "EXTernal", "BUS"},
        .states = RegisterStates("STATus:QUEStionable:CONDition?",
                                 {0x0100, 0x0200, 0x0001, 0x0002, 0x0400}),
        .ovpBelowLevelRefused = true,
    },
    ScpiProfile{
        .name = "BB3",
        .identityPattern = "Envox,EEZ BB3*",
        .identity = "Envox,EEZ BB3,000000000000000000000001,1.7.5",
        .addressing = Addressing::Select,
        .channels = kBb3Channels,
        .groups = kAllGroups,
        .commands = kEezCommands,
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMM", "EXT", "BUS"},
        .states = kEezStates,
        .unsolicited = "**",
        .limitsByMaxQuery = true,
        .quotesKeywords = true,
        .ovpBelowLevelRefused = true,
        .announcesErrors = true,
    },
    ScpiProfile{
        .name = "H24005",
        .identityPattern = "Envox,EEZ H24005*",
        .identity = "Envox,EEZ H24005,0000000,v1.1.2",
        .addressing = Addressing::Select,
        .channels = kH24005Channels,
        .groups = kAllGroups,
        .commands = kEezCommands,
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMM", "EXT", "BUS"},
        .states = kEezStates,
        .unsolicited = "**",
        .limitsByMaxQuery = true,
        .quotesKeywords = true,
        .ovpBelowLevelRefused = true,
        .announcesErrors = true,
    },
    ScpiProfile{
        // Rigol DP800: OVP and OCP as thresholds of their own, states by the mode query.
        .name = "DP832",
        .identityPattern = "RIGOL TECHNOLOGIES,DP8*",
        .identity = "RIGOL TECHNOLOGIES,DP832,DP8C000000001,00.01.14",
        .addressing = Addressing::Select,
        .channels = kDp832Channels,
        .groups = GroupBits({sim::Group::Measurement}),
        .commands =
            {
                .voltageLevel = "SOUR:VOLT",
                .currentLimit = "SOUR:CURR",
                .ovpLimit = "OUTP:OVP:VAL",
                .ovpState = "OUTP:OVP",
                .currentTrip = "OUTP:OCP",
                .outputState = "OUTP",
                .clearProtection = "OUTP:OVP:CLE",
                .measureVoltage = "MEAS:VOLT?",
                .measureCurrent = "MEAS:CURR?",
                .errorQuery = "SYST:ERR?",
                .select = "INST:NSEL",
                .tripLevel = "OUTP:OCP:VAL",
                .clearCurrentProtection = "OUTP:OCP:CLE",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"", "", ""},
        .states = {{
            {"OUTP:MODE?", 0, "CV"},
            {"OUTP:MODE?", 0, "CC"},
            {"OUTP:OVP:QUES?", 0, {}},
            {"OUTP:OCP:QUES?", 0, {}},
            {"OUTP:MODE?", 0, "UR"},
        }},
        .limitsByMaxQuery = true,
    },
    ScpiProfile{
        // R&S HMC804x: the fuse is the over-current trip, states in each output's summary.
        .name = "HMC8043",
        .identityPattern = "Rohde&Schwarz,HMC804*",
        .identity = "Rohde&Schwarz,HMC8043,000000001,01.400",
        .addressing = Addressing::Select,
        .channels = kHmc8043Channels,
        .groups = GroupBits({sim::Group::Measurement}),
        .commands =
            {
                .voltageLevel = "VOLT",
                .currentLimit = "CURR",
                .ovpLimit = "VOLT:PROT:LEV",
                .ovpState = "VOLT:PROT:STAT",
                .currentTrip = "FUSE:STAT",
                .outputState = "OUTP",
                .clearProtection = "VOLT:PROT:CLE",
                .measureVoltage = "MEAS:VOLT?",
                .measureCurrent = "MEAS:CURR?",
                .errorQuery = "SYST:ERR?",
                .select = "INST:NSEL",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"", "", ""},
        .states = {{
            {"STAT:QUES:INST:ISUM{n}:COND?", 0x2, {}},
            {"STAT:QUES:INST:ISUM{n}:COND?", 0x1, {}},
            {"VOLT:PROT:TRIP?", 0, {}},
            {"FUSE:TRIP?", 0, {}},
            {"STAT:QUES:INST:ISUM{n}:COND?", 0x4, {}},
        }},
        .limitsByMaxQuery = true,
    },
    ScpiProfile{
        // Keysight (Agilent) N5700: one output, regulation in the operation register, trips
        // in the questionable one.
        .name = "N5767A",
        .identityPattern = "*,N57*",
        .identity = "Agilent Technologies,N5767A,US00000001,A.00.00",
        .addressing = Addressing::Single,
        .channels = kN5767Channels,
        .groups = kAllGroups,
        .commands =
            {
                .voltageLevel = "SOUR:VOLT",
                .currentLimit = "SOUR:CURR",
                .ovpLimit = "VOLT:PROT",
                .ovpState = "VOLT:PROT:STAT",
                .currentTrip = "CURR:PROT:STAT",
                .outputState = "OUTP",
                .triggerSource = "TRIG:SOUR",
                .triggeredVoltage = "VOLT:TRIG",
                .triggeredCurrent = "CURR:TRIG",
                .initiate = "INIT",
                .abort = "ABOR",
                .softwareTrigger = "*TRG",
                .clearProtection = "OUTP:PROT:CLE",
                .measureVoltage = "MEAS:VOLT?",
                .measureCurrent = "MEAS:CURR?",
                .errorQuery = "SYST:ERR?",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMM", "EXT", "BUS"},
        .states = {{
            {"STAT:OPER:COND?", 0x0100, {}},
            {"STAT:OPER:COND?", 0x0400, {}},
            {"STAT:QUES:COND?", 0x0001, {}},
            {"STAT:QUES:COND?", 0x0002, {}},
            {"STAT:QUES:COND?", 0x0400, {}},
        }},
        .limitsByMaxQuery = true,
        .ovpBelowLevelRefused = true,
    },
    ScpiProfile{
        .name = "generic",
        .identityPattern = "*",
        .identity = "TQIVI,TQ-SCPI-1,SIM0001,1.0",
        .addressing = Addressing::Single,
        .channels = kGenericChannels,
        .groups = kAllGroups,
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
                .errorQuery = "SYST:ERR?",
            },
        .on = "ON",
        .off = "OFF",
        .triggerSources = {"IMM", "EXT", "BUS"},
        .states = RegisterStates("STAT:QUES:COND?", {0x0100, 0x0200, 0x0001, 0x0002, 0x0400}),
        .unsolicited = "**",
        .limitsByMaxQuery = true,
        .ovpBelowLevelRefused = true,
        .learnsStates = true,
    },
};

/// Whether a row is complete: every base command but the ranges spelled, each extension group
/// present exactly when its commands are, a select command exactly for Addressing::Select.
constexpr bool ProfileIsConsistent(const ScpiProfile& p) {
    const auto& c = p.commands;
    const bool base = !c.voltageLevel.empty() && !c.currentLimit.empty() && !c.ovpLimit.empty() &&
                      !c.ovpState.empty() && !c.currentTrip.empty() && !c.outputState.empty() &&
                      !c.clearProtection.empty() && !c.errorQuery.empty() && !p.on.empty() &&
                      !p.off.empty();
    bool states = true;
    for (const auto& probe : p.states) states = states && !probe.query.empty();
    const bool trigger = !c.triggerSource.empty() && !c.triggeredVoltage.empty() &&
                         !c.triggeredCurrent.empty() && !c.initiate.empty() && !c.abort.empty();
    bool sources = true;
    for (const auto source : p.triggerSources) sources = sources && !source.empty();
    const bool noTrigger = c.triggerSource.empty() && c.triggeredVoltage.empty() &&
                           c.triggeredCurrent.empty() && c.initiate.empty() && c.abort.empty();
    const bool measurement = !c.measureVoltage.empty() && !c.measureCurrent.empty();
    const bool noMeasurement = c.measureVoltage.empty() && c.measureCurrent.empty();
    return base && states && !p.channels.empty() &&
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
