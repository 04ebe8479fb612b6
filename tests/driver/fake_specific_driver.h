// A recording specific driver for class-driver tests: logs every open and call, returns chosen
// statuses and out values.
#pragma once

#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "driver/specific/specific_driver.h"

namespace tqivi::test {

/// Shared by a factory and every session it opened; outlives the sessions.
struct FakeDriverLog {
    // What the fake answers.
    ViStatus openStatus = VI_SUCCESS;
    // Handed back as the elaboration when a negative openStatus makes an open fail.
    std::string openElaboration;
    ViStatus callStatus = VI_SUCCESS;          ///< what an operation not in statuses returns
    // Keys must match the operation names passed to Record, such as "Measure" or "close".
    std::map<std::string, ViStatus> statuses;  ///< by operation name
    std::map<ViStatus, std::string> messages;  ///< ErrorMessage texts; "" when absent
    // These out values are read from the shared log at each call. Changing them after an open
    // affects later calls of every session.
    ViBoolean booleanValue = VI_TRUE;
    ViInt32 int32Value = 7;
    ViReal64 realValue = 2.5;
    ViSession sessionValue = 99;
    std::string stringValue = "fake";

    // What happened.
    std::vector<DriverSetup> opened;
    /// "#<session> <Operation>(<arguments>)", sessions numbered from 1 in opening order.
    std::vector<std::string> calls;

    // A per-operation entry wins; otherwise callStatus applies. For example, statuses["Initiate"]
    // = -1 fails only Initiate.
    ViStatus StatusOf(const std::string& operation) const {
        const auto found = statuses.find(operation);
        return found == statuses.end() ? callStatus : found->second;
    }
};

class FakeSpecificDriver final : public ISpecificDriver {
public:
    // number is the session's one-based position among all open attempts and is used as the "#"
    // prefix in calls.
    FakeSpecificDriver(std::shared_ptr<FakeDriverLog> log, int number)
        : log_(std::move(log)), number_(number) {}

    // close is logged and given a status like any other operation, so statuses["close"] can make
    // it fail.
    ViStatus close() override { return Record("close"); }

    ViStatus ConfigureOutputRange(ViConstString channel, ViInt32 rangeType,
                                  ViReal64 range) override {
        return Record("ConfigureOutputRange", channel, rangeType, range);
    }
    ViStatus ConfigureCurrentLimit(ViConstString channel, ViInt32 behavior,
                                   ViReal64 limit) override {
        return Record("ConfigureCurrentLimit", channel, behavior, limit);
    }
    ViStatus ConfigureOVP(ViConstString channel, ViBoolean enabled, ViReal64 limit) override {
        return Record("ConfigureOVP", channel, enabled, limit);
    }
    ViStatus ConfigureTriggerSource(ViConstString channel, ViInt32 source) override {
        return Record("ConfigureTriggerSource", channel, source);
    }
    ViStatus ConfigureTriggeredVoltageLevel(ViConstString channel, ViReal64 level) override {
        return Record("ConfigureTriggeredVoltageLevel", channel, level);
    }
    ViStatus ConfigureTriggeredCurrentLimit(ViConstString channel, ViReal64 limit) override {
        return Record("ConfigureTriggeredCurrentLimit", channel, limit);
    }
    ViStatus ConfigureVoltageLevel(ViConstString channel, ViReal64 level) override {
        return Record("ConfigureVoltageLevel", channel, level);
    }
    ViStatus ConfigureOutputEnabled(ViConstString channel, ViBoolean enabled) override {
        return Record("ConfigureOutputEnabled", channel, enabled);
    }

    ViStatus Initiate() override { return Record("Initiate"); }
    ViStatus Abort() override { return Record("Abort"); }
    ViStatus SendSoftwareTrigger() override { return Record("SendSoftwareTrigger"); }

    ViStatus ResetOutputProtection(ViConstString channel) override {
        return Record("ResetOutputProtection", channel);
    }
    // The out value is written before Record, so it is set even when the chosen status is a
    // failure.
    ViStatus QueryMaxCurrentLimit(ViConstString channel, ViReal64 voltageLevel,
                                  ViReal64* maxCurrentLimit) override {
        *maxCurrentLimit = log_->realValue;
        return Record("QueryMaxCurrentLimit", channel, voltageLevel);
    }
    ViStatus QueryMaxVoltageLevel(ViConstString channel, ViReal64 currentLimit,
                                  ViReal64* maxVoltageLevel) override {
        *maxVoltageLevel = log_->realValue;
        return Record("QueryMaxVoltageLevel", channel, currentLimit);
    }
    ViStatus QueryOutputState(ViConstString channel, ViInt32 outputState,
                              ViBoolean* inState) override {
        *inState = log_->booleanValue;
        return Record("QueryOutputState", channel, outputState);
    }
    ViStatus Measure(ViConstString channel, ViInt32 measurementType,
                     ViReal64* measurement) override {
        *measurement = log_->realValue;
        return Record("Measure", channel, measurementType);
    }

    ViStatus GetAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean* value) override {
        *value = log_->booleanValue;
        return Record("GetAttributeViBoolean", channel, id);
    }
    ViStatus GetAttributeViInt32(ViConstString channel, ViAttr id, ViInt32* value) override {
        *value = log_->int32Value;
        return Record("GetAttributeViInt32", channel, id);
    }
    ViStatus GetAttributeViReal64(ViConstString channel, ViAttr id, ViReal64* value) override {
        *value = log_->realValue;
        return Record("GetAttributeViReal64", channel, id);
    }
    ViStatus GetAttributeViSession(ViConstString channel, ViAttr id, ViSession* value) override {
        *value = log_->sessionValue;
        return Record("GetAttributeViSession", channel, id);
    }
    // The string is assigned through the reference, replacing whatever the caller passed in.
    ViStatus GetAttributeViString(ViConstString channel, ViAttr id, std::string& value) override {
        value = log_->stringValue;
        return Record("GetAttributeViString", channel, id);
    }

    ViStatus CheckAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean value) override {
        return Record("CheckAttributeViBoolean", channel, id, value);
    }
    ViStatus CheckAttributeViInt32(ViConstString channel, ViAttr id, ViInt32 value) override {
        return Record("CheckAttributeViInt32", channel, id, value);
    }
    ViStatus CheckAttributeViReal64(ViConstString channel, ViAttr id, ViReal64 value) override {
        return Record("CheckAttributeViReal64", channel, id, value);
    }
    ViStatus CheckAttributeViSession(ViConstString channel, ViAttr id, ViSession value) override {
        return Record("CheckAttributeViSession", channel, id, value);
    }
    ViStatus CheckAttributeViString(ViConstString channel, ViAttr id,
                                    ViConstString value) override {
        return Record("CheckAttributeViString", channel, id, value);
    }

    // The view is converted to std::string so it streams through the generic Shown overload.
    ViStatus WriteInstrData(std::string_view command) override {
        return Record("WriteInstrData", std::string(command));
    }
    ViStatus QueryInstrData(std::string_view query, std::string& reply) override {
        reply = log_->stringValue;
        return Record("QueryInstrData", std::string(query));
    }
    // Both out values come from the shared log, the code from int32Value and the message from
    // stringValue.
    ViStatus ErrorQuery(ViInt32& code, std::string& message) override {
        code = log_->int32Value;
        message = log_->stringValue;
        return Record("ErrorQuery");
    }

    // Not logged in calls; a status with no entry in messages yields an empty string.
    std::string ErrorMessage(ViStatus status) const override {
        const auto found = log_->messages.find(status);
        return found == log_->messages.end() ? std::string() : found->second;
    }

private:
    // Builds "#<number> <operation>(<args>)" with a fold expression, then returns the chosen
    // status, so failing calls are still logged. separator starts empty and becomes ", " after the
    // first argument. It is marked unused for zero-argument calls, where the fold is empty.
    // Example: session 2 calling ConfigureOVP("Output1", VI_TRUE, 30.0) logs "#2
    // ConfigureOVP(Output1, 1, 30)".
    template <class... Args>
    ViStatus Record(const std::string& operation, const Args&... args) {
        std::ostringstream text;
        text << '#' << number_ << ' ' << operation << '(';
        [[maybe_unused]] const char* separator = "";
        ((text << separator << Shown(args), separator = ", "), ...);
        text << ')';
        log_->calls.push_back(text.str());
        return log_->StatusOf(operation);
    }

    // Numbers as they are (ViBoolean too), texts as they are, a null text as "null".
    template <class T>
    static const T& Shown(const T& value) {
        // Returns a reference so each argument streams as its own type.
        return value;
    }
    // This non-template overload is preferred over the template for ViConstString arguments. It
    // prints a null text as "null" because streaming a null char pointer is undefined.
    static std::string Shown(ViConstString text) { return text ? text : "null"; }

    // Shared with the factory and every other session it opened.
    std::shared_ptr<FakeDriverLog> log_;
    int number_;
};

/// A factory that opens FakeSpecificDriver sessions logging into log, or fails with
/// log->openStatus and log->openElaboration when that status is negative.
inline SpecificDriverFactory FakeDriverFactory(std::shared_ptr<FakeDriverLog> log) {
    // The lambda holds its own copy of the shared_ptr, keeping the log alive as long as the
    // factory exists.
    return [log](const DriverSetup& setup, std::unique_ptr<ISpecificDriver>& session,
                 std::string& elaboration) {
        // The setup is recorded before the status check, so failed opens also appear in opened.
        log->opened.push_back(setup);
        // Only a negative status fails. A positive openStatus still opens a session and is
        // returned to the caller.
        if (log->openStatus < 0) {
            elaboration = log->openElaboration;
            // session is left untouched on failure.
            return log->openStatus;
        }
        // Numbering uses opened.size(), which counts failed attempts too. After one failed open,
        // the next session logs as #2.
        session = std::make_unique<FakeSpecificDriver>(log, static_cast<int>(log->opened.size()));
        return log->openStatus;
    };
}

}  // namespace tqivi::test
