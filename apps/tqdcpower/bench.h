// Bench: one control set up from a BenchDescription, its events turned into the view's events.
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "tqdcpower/bench_description.h"
#include "tqdcpower/event_view.h"
#include "tqdcpower/unknown_output.h"
#include "tqivi/dc_power.h"

namespace tqivi {
class HeadlessEventLoop;
}

namespace tqivi::cli {

/// The control throws on every failing member (ExceptionOnError) and announces it as IviError;
/// the polling only announces. Events are stamped with the loop time since construction.
class Bench {
public:
    /// reconnecting: the run opens the session again when the instrument stops answering (what
    /// LinkLost events say).
    Bench(BenchDescription described, EventView& view, HeadlessEventLoop& loop,
          bool reconnecting = false);
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;

    /// Init with the bench's option string, then Configure; with an interval, switching the
    /// polling on is the Configure (it configures), so one Configured event is seen either way.
    void Open();
    /// Initiate, then SendSoftwareTrigger; shows Triggered and the levels the outputs now hold.
    void Trigger();
    /// CloseSession when a session is open.
    void Close();
    /// Close, whatever it reports, then Open.
    void Reopen();
    /// Switches every output off on the instrument (OutputEnabled false, then Configure), then
    /// reads each output's switch back. Returns the outputs not read back off, each with why
    /// ("CH1 (on)", "CH2 (not read back: ...)"); throws what Configure threw only when every
    /// output reads back off all the same.
    std::vector<std::string> SwitchOff();

    std::chrono::milliseconds Elapsed() const;
    /// IviError events seen so far.
    std::size_t ErrorCount() const { return errors_; }
    /// When the instrument stopped answering: the time of the first IviError after the last
    /// reading (MeasureComplete or OutputStateChanged), once a whole polling interval has passed
    /// without a reading since; none while it answers, and without polling.
    std::optional<std::chrono::milliseconds> FailingSince() const;
    /// What the driver said of an output it does not have, when that was the trouble.
    const std::string& UnknownOutput() const { return unknownOutput_.Text(); }
    /// One line per output saying what it is set to, for people.
    std::vector<std::string> Describe();

private:
    void Publish(Event event);
    /// Shows an IviError: in full, or, when it repeats what the failing instrument said already,
    /// as at most one LinkLost per poll.
    void ShowError(Event event);
    /// What the instrument holds, read back from the driver; the channel's settings where the
    /// driver cannot say.
    std::vector<OutputLevels> Levels();

    BenchDescription described_;
    EventView& view_;
    HeadlessEventLoop& loop_;
    std::chrono::milliseconds start_;
    TQIviDCPower control_;
    std::vector<std::string> names_;
    std::size_t errors_ = 0;
    std::optional<std::chrono::milliseconds> failingSince_;
    /// The code of the error shown in full when the instrument began failing; when the last
    /// line of the failure was shown (a poll's errors share its loop time) and its code.
    std::int32_t failingCode_ = 0;
    std::chrono::milliseconds lastFailureLine_{-1};
    std::int32_t lastFailureCode_ = 0;
    bool reconnecting_ = false;
    // Declared after the control: disconnected before it goes.
    UnknownOutputNote unknownOutput_{control_};
    // Declared last: disconnected before the control goes.
    std::vector<ScopedConnection> connections_;
};

}  // namespace tqivi::cli
