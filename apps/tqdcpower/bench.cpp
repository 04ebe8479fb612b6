/*
 * Builds one TQIviDCPower control from a BenchDescription and passes its signals on to an
 * EventView as events stamped with the loop time since construction. The constructor loads the
 * saved state or the defaults, applies the description's settings and outputs on top, and connects
 * every signal. Open, Trigger, Close, Reopen and SwitchOff then drive the session. Errors go
 * through ShowError, which remembers when the instrument began failing and turns repeats into
 * LinkLost events; any reading clears that memory. Levels and SwitchOff read attributes straight
 * from the class driver through DriverAccess.
 */
#include "tqdcpower/bench.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/plain_text.h"
#include "tqivi/channels.h"
#include "tqivi/driver_access.h"
#include "tqivi/error.h"
#include "tqivi/timer.h"

namespace tqivi::cli {

namespace {

// Every voltage and current in Describe and TriggerText goes through here, so all of them share
// FormatNumber's 3-digit formatting.
std::string Fixed(double value) { return FormatNumber(value, 3); }

// An immediate source shows no levels. External and software sources append the triggered levels.
// Any other source prints its number, followed by the same levels.
std::string TriggerText(const TQIviDCPowerChannel& channel) {
    const std::string levels = " to " + Fixed(channel.TriggeredVoltageLevel()) + " V, " +
                               Fixed(channel.TriggeredCurrentLimit()) + " A";
    switch (channel.TriggerSource()) {
        case tqividcpowerTrigImmediate:
            return "trigger immediate";
        case tqividcpowerTrigExternal:
            return "trigger external" + levels;
        case tqividcpowerSoftwareTrig:
            return "trigger software" + levels;
        default:
            return "trigger source " + std::to_string(channel.TriggerSource()) + levels;
    }
}

}  // namespace

// start_ is taken from the loop here, so Elapsed and every event time count from construction
// rather than from Open.
Bench::Bench(BenchDescription described, EventView& view, HeadlessEventLoop& loop,
             bool reconnecting)
    : described_(std::move(described)),
      view_(view),
      loop_(loop),
      start_(loop.Now()),
      reconnecting_(reconnecting) {
    // The saved state or the defaults come first, so every setting applied below overrides them.
    if (described_.savedState)
        control_.ReadProperties(*described_.savedState);
    else
        control_.InitProperties();
    control_.SetExceptionOnError(true);
    control_.SetLogicalName(described_.logicalName);
    control_.SetExtensions(described_.extensions);
    control_.SetAutoQueryFlags(described_.queryFlags);
    // Each described output is added and then given its settings; outputs already present in a
    // saved state stay in the collection.
    const auto channels = control_.Channels();
    for (const ChannelDescription& channelDescription : described_.channels)
        channelDescription.ApplyTo(*channels->Add(channelDescription.name));
    // names_ holds the output names in collection order, so a 1-based event index maps to
    // names_[index - 1].
    for (const auto& channel : *channels) names_.push_back(channel->Name());

    // IviError goes through ShowError, which counts it and folds repeats together; IviWarning is
    // published directly.
    const auto problem = [this](EventKind kind) {
        return [this, kind](std::int32_t code, const std::string& source,
                            const std::string& description) {
            Event event{.kind = kind};
            event.code = code;
            event.source = source;
            event.description = description;
            if (kind == EventKind::IviError)
                ShowError(std::move(event));
            else
                Publish(std::move(event));
        };
    };
    const auto plain = [this](EventKind kind) {
        return [this, kind] { Publish(Event{.kind = kind}); };
    };
    // An index outside 1..names_.size() leaves channelName empty. With names {CH1, CH2}, index 2
    // gives CH2, while index 0 or 3 gives an empty name.
    const auto channelEvent = [this](EventKind kind, std::int32_t index, std::int32_t type) {
        Event event{.kind = kind};
        event.channel = index;
        if (index >= 1 && static_cast<std::size_t>(index) <= names_.size())
            event.channelName = names_[static_cast<std::size_t>(index - 1)];
        event.type = type;
        return event;
    };
    // Each connection is held in connections_, which is declared last so it disconnects before the
    // control is destroyed.
    connections_.emplace_back(control_.IviError.Connect(problem(EventKind::IviError)));
    connections_.emplace_back(control_.IviWarning.Connect(problem(EventKind::IviWarning)));
    connections_.emplace_back(control_.Initialized.Connect(plain(EventKind::Initialized)));
    connections_.emplace_back(control_.Configured.Connect(plain(EventKind::Configured)));
    connections_.emplace_back(control_.SessionClosed.Connect(plain(EventKind::SessionClosed)));
    connections_.emplace_back(control_.OutputStateChanged.Connect(
        [this, channelEvent](std::int32_t index, std::int32_t state, bool on) {
            Event event = channelEvent(EventKind::OutputStateChanged, index, state);
            event.on = on;
            // A reading means the instrument answers again, so the failure is forgotten and the
            // next error is shown in full.
            failingSince_.reset();
            Publish(std::move(event));
        }));
    connections_.emplace_back(control_.MeasureComplete.Connect(
        [this, channelEvent](std::int32_t index, std::int32_t type, double value) {
            Event event = channelEvent(EventKind::MeasureComplete, index, type);
            event.value = value;
            failingSince_.reset();
            Publish(std::move(event));
        }));
}

std::chrono::milliseconds Bench::Elapsed() const { return loop_.Now() - start_; }

// This reports a failure only once a whole interval has passed since it began. With a 250 ms
// interval and a failure starting at 1000 ms, it returns nothing at 1200 ms and returns 1000 ms at
// 1250 ms. With polling off (interval 0) it never reports.
std::optional<std::chrono::milliseconds> Bench::FailingSince() const {
    if (!failingSince_ || described_.intervalMs <= 0 ||
        Elapsed() - *failingSince_ < std::chrono::milliseconds(described_.intervalMs))
        return std::nullopt;
    return failingSince_;
}

// ErrorCount counts every IviError, including those that end up shown as LinkLost or not shown at
// all.
void Bench::ShowError(Event event) {
    ++errors_;
    // Once the instrument fails, its first error is shown in full; the same error again, or any
    // error once a whole interval has passed without a reading, only says the link is still down.
    const bool repeats = failingSince_ && (event.code == failingCode_ || FailingSince());
    if (!repeats) {
        // Only the first error after a reading sets the failure start and its code. A different
        // code within the first interval is still shown in full, but it does not move
        // failingSince_.
        if (!failingSince_) {
            failingSince_ = Elapsed();
            failingCode_ = event.code;
        }
        lastFailureLine_ = Elapsed();
        lastFailureCode_ = event.code;
        Publish(std::move(event));
        return;
    }
    // A poll's errors share its loop time; a failed reconnection says something new.
    if (lastFailureLine_ == Elapsed() && lastFailureCode_ == event.code) return;
    lastFailureLine_ = Elapsed();
    lastFailureCode_ = event.code;
    event.kind = EventKind::LinkLost;
    event.reconnecting = reconnecting_;
    Publish(std::move(event));
}

// Every event passes through here, so the time stamp is always the loop time since construction.
void Bench::Publish(Event event) {
    event.time = Elapsed();
    view_.Show(event);
}

// A positive interval switches polling on, and that configures the instrument. Otherwise Configure
// is called directly, so either path gives exactly one Configured event.
void Bench::Open() {
    control_.Init(false, false, described_.initOptions, tqiviNoOp);
    if (described_.intervalMs > 0) {
        control_.SetAutoQueryInterval(described_.intervalMs);
        control_.SetAutoQueryEnabled(true);
    } else {
        control_.Configure();
    }
    view_.ShowOutputs(Levels());
}

// The levels are shown after the trigger so the view reflects the triggered values the driver now
// reports.
void Bench::Trigger() {
    control_.Initiate();
    control_.SendSoftwareTrigger();
    Publish(Event{.kind = EventKind::Triggered});
    view_.ShowOutputs(Levels());
}

// Calling Close without an open session does nothing, so it is harmless to call twice.
void Bench::Close() {
    if (control_.SessionOpen()) control_.CloseSession();
}

void Bench::Reopen() {
    try {
        Close();
    } catch (const TQIviError&) {  // the session is going anyway; its error was announced
    }
    // Naming the supply again forgets which queries failed, so the new session is polled in full.
    control_.SetLogicalName(control_.LogicalName());
    Open();
}

// The Configure failure is held back so every output is still read back before deciding what to
// report.
std::vector<std::string> Bench::SwitchOff() {
    for (const auto& channel : *control_.Channels()) channel->SetOutputEnabled(false);
    std::optional<TQIviError> failure;
    try {
        control_.Configure();
    } catch (const TQIviError& error) {
        failure = error;
    }
    // Read straight from the class driver (OUTP? on a SCPI supply): the instrument's word.
    const DriverAccess driver(control_);
    std::vector<std::string> notOff;
    for (const auto& channel : *control_.Channels()) {
        const std::string name = channel->Name();
        // Without a session nothing can be read back, so every output is reported as not read
        // back.
        if (!driver.SessionOpen()) {
            notOff.push_back(name + " (not read back: no session)");
            continue;
        }
        ViBoolean on = VI_TRUE;
        const ViStatus status = driver.Driver().GetAttributeViBoolean(
            driver.Session(), name.c_str(), IVIDCPWR_ATTR_OUTPUT_ENABLED, &on);
        if (status != VI_SUCCESS)
            notOff.push_back(name + " (not read back: " + OneLine(driver.StatusText(status, name)) +
                             ")");
        else if (on != VI_FALSE)
            notOff.push_back(name + " (on)");
    }
    // When some output is not confirmed off, that list is returned and the Configure error is
    // dropped; the error is rethrown only when every output reads back off.
    if (failure && notOff.empty()) throw *failure;
    return notOff;
}

// Each output starts from the channel's own settings. Each driver read that succeeds replaces one
// of them, so a failed read or a missing session leaves the setting in place.
std::vector<OutputLevels> Bench::Levels() {
    const DriverAccess access(control_);
    std::vector<OutputLevels> levels;
    for (const auto& channel : *control_.Channels()) {
        OutputLevels output{channel->Name(), channel->VoltageLevel(), channel->CurrentLimit()};
        if (access.SessionOpen()) {
            // Read straight from the class driver: a display must not touch the error record.
            ViReal64 value = 0.0;
            IIviDCPwr& driver = access.Driver();
            const char* name = output.name.c_str();
            if (driver.GetAttributeViReal64(access.Session(), name, IVIDCPWR_ATTR_VOLTAGE_LEVEL,
                                            &value) == VI_SUCCESS)
                output.voltage = value;
            if (driver.GetAttributeViReal64(access.Session(), name, IVIDCPWR_ATTR_CURRENT_LIMIT,
                                            &value) == VI_SUCCESS)
                output.current = value;
        }
        levels.push_back(std::move(output));
    }
    return levels;
}

// Trigger details are added only when the description's extensions include the trigger extension;
// the control's current extensions are not consulted.
std::vector<std::string> Bench::Describe() {
    std::vector<std::string> lines;
    const bool trigger = (described_.extensions & tqividcpowerTriggerExt) != 0;
    for (const auto& channel : *control_.Channels()) {
        // For example, "  CH1: <v> V, limit <i> A (regulate), OVP off, output on", using Fixed for
        // each number.
        std::string line =
            "  " + channel->Name() + ": " + Fixed(channel->VoltageLevel()) + " V, limit " +
            Fixed(channel->CurrentLimit()) + " A (" +
            (channel->CurrentLimitBehavior() == tqividcpowerCurrentTrip ? "trip" : "regulate") +
            "), OVP " + (channel->OVPEnabled() ? Fixed(channel->OVPLimit()) + " V" : "off") +
            ", output " + (channel->OutputEnabled() ? "on" : "off");
        if (trigger) line += ", " + TriggerText(*channel);
        lines.push_back(std::move(line));
    }
    return lines;
}

}  // namespace tqivi::cli
