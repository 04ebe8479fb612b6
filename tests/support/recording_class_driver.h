// A class driver for tests: records every call with its arguments, in order, and answers with
// statuses and values the test chooses.
#pragma once

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/ivi_dcpwr_class_driver.h"
#include "tqivi/class_driver.h"

namespace tqivi::test {

// Stands in for a real class driver. Each override goes through Record, which appends the call as
// text to calls and returns the status the test put in statuses under that function's name, or
// VI_SUCCESS when there is none. Getters fill their out-parameters from the public fields before
// recording, so a test sets the answers first and reads calls afterwards.
class RecordingClassDriver : public IIviDCPwr {
public:
    // Each entry is the function name followed by its arguments in parentheses, comma-separated,
    // kept in call order. For example, ConfigureTriggerSource on "CH1" with source 3 is stored as
    // "ConfigureTriggerSource(CH1, 3)".
    std::vector<std::string> calls;
    /// Status returned by the next calls of a function (by name, without the prefix).
    std::map<std::string, ViStatus> statuses;
    // Answers of GetAttributeViInt32 by attribute id, and 0 for any id not in the map. The class
    // spec major version starts at 3, so a reader of that attribute sees 3 unless the test changes
    // it.
    std::map<ViAttr, ViInt32> int32Attributes{
        {IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, 3}};
    // Answers of GetAttributeViString by attribute id, and empty text for any id not in the map.
    std::map<ViAttr, std::string> stringAttributes;
    // Answers of GetAttributeViReal64 by attribute id, and 0.0 for any id not in the map.
    std::map<ViAttr, ViReal64> realAttributes;
    // The value that Measure, QueryMaxCurrentLimit and QueryMaxVoltageLevel all write out.
    ViReal64 measurement = 0.0;
    ViBoolean outputState = VI_FALSE;
    // The handle InitWithOptions hands out when it succeeds; on a failing status it writes 0
    // instead.
    ViSession nextHandle = 7;
    std::string errorText = "driver message";
    // The number of successful InitWithOptions calls minus the number of closes of a nonzero
    // handle, never taken below zero.
    std::size_t openSessions = 0;
    // The status last passed to error_message, so a test can check which status was turned into
    // text.
    ViStatus lastMessageStatus = 0;

    /// Calls of one function, with their arguments.
    std::vector<std::string> CallsOf(const std::string& name) const {
        // rfind at position 0 matches only at the start of the entry, and the added "(" rules out
        // longer names. So CallsOf("Abort") finds "Abort()" but not a call whose name merely
        // begins with "Abort".
        std::vector<std::string> found;
        for (const auto& call : calls)
            if (call.rfind(name + "(", 0) == 0) found.push_back(call);
        return found;
    }

    ViStatus InitWithOptions(ViConstString name, ViBoolean idQuery, ViBoolean reset,
                             ViConstString options, ViSession* vi) override {
        // Recording comes first because the status set in statuses decides whether a handle is
        // handed out and whether the session count grows.
        const ViStatus status = Record("InitWithOptions", name, idQuery, reset, options);
        *vi = status < 0 ? 0 : nextHandle;
        if (status >= 0) ++openSessions;
        return status;
    }
    ViStatus close(ViSession vi) override {
        // A close of handle 0, or a close with no open session, is still recorded but leaves the
        // count as it is.
        if (vi != 0 && openSessions > 0) --openSessions;
        return Record("close", vi);
    }
    ViStatus ConfigureOutputRange(ViSession, ViConstString ch, ViInt32 type,
                                  ViReal64 range) override {
        return Record("ConfigureOutputRange", ch, type, range);
    }
    ViStatus ConfigureCurrentLimit(ViSession, ViConstString ch, ViInt32 b, ViReal64 l) override {
        return Record("ConfigureCurrentLimit", ch, b, l);
    }
    ViStatus ConfigureOVP(ViSession, ViConstString ch, ViBoolean e, ViReal64 l) override {
        return Record("ConfigureOVP", ch, e, l);
    }
    ViStatus ConfigureTriggerSource(ViSession, ViConstString ch, ViInt32 s) override {
        return Record("ConfigureTriggerSource", ch, s);
    }
    ViStatus ConfigureTriggeredVoltageLevel(ViSession, ViConstString ch, ViReal64 v) override {
        return Record("ConfigureTriggeredVoltageLevel", ch, v);
    }
    ViStatus ConfigureTriggeredCurrentLimit(ViSession, ViConstString ch, ViReal64 v) override {
        return Record("ConfigureTriggeredCurrentLimit", ch, v);
    }
    ViStatus ConfigureVoltageLevel(ViSession, ViConstString ch, ViReal64 v) override {
        return Record("ConfigureVoltageLevel", ch, v);
    }
    ViStatus ConfigureOutputEnabled(ViSession, ViConstString ch, ViBoolean e) override {
        return Record("ConfigureOutputEnabled", ch, e);
    }
    ViStatus Initiate(ViSession) override { return Record("Initiate"); }
    ViStatus Abort(ViSession) override { return Record("Abort"); }
    ViStatus SendSoftwareTrigger(ViSession) override { return Record("SendSoftwareTrigger"); }
    ViStatus ResetOutputProtection(ViSession, ViConstString ch) override {
        return Record("ResetOutputProtection", ch);
    }
    // The out-value is written even when statuses makes the call fail.
    ViStatus QueryMaxCurrentLimit(ViSession, ViConstString ch, ViReal64 v, ViReal64* out) override {
        *out = measurement;
        return Record("QueryMaxCurrentLimit", ch, v);
    }
    ViStatus QueryMaxVoltageLevel(ViSession, ViConstString ch, ViReal64 v, ViReal64* out) override {
        *out = measurement;
        return Record("QueryMaxVoltageLevel", ch, v);
    }
    ViStatus QueryOutputState(ViSession, ViConstString ch, ViInt32 s, ViBoolean* out) override {
        *out = outputState;
        return Record("QueryOutputState", ch, s);
    }
    ViStatus Measure(ViSession, ViConstString ch, ViInt32 type, ViReal64* out) override {
        *out = measurement;
        return Record("Measure", ch, type);
    }
    ViStatus GetAttributeViBoolean(ViSession, ViConstString ch, ViAttr id, ViBoolean* v) override {
        *v = VI_FALSE;
        return Record("GetAttributeViBoolean", ch, id);
    }
    ViStatus GetAttributeViInt32(ViSession, ViConstString ch, ViAttr id, ViInt32* v) override {
        const auto found = int32Attributes.find(id);
        *v = found == int32Attributes.end() ? 0 : found->second;
        return Record("GetAttributeViInt32", ch, id);
    }
    ViStatus GetAttributeViReal64(ViSession, ViConstString ch, ViAttr id, ViReal64* v) override {
        const auto found = realAttributes.find(id);
        *v = found == realAttributes.end() ? 0.0 : found->second;
        return Record("GetAttributeViReal64", ch, id);
    }
    ViStatus GetAttributeViSession(ViSession, ViConstString ch, ViAttr id, ViSession* v) override {
        *v = 0;
        return Record("GetAttributeViSession", ch, id);
    }
    ViStatus GetAttributeViString(ViSession, ViConstString ch, ViAttr id, ViInt32 size,
                                  ViChar* v) override {
        const auto found = stringAttributes.find(id);
        // The stored text, or empty text, is copied using the size the caller gave; that size is
        // also recorded.
        CopyToBuffer(found == stringAttributes.end() ? "" : found->second, size, v);
        return Record("GetAttributeViString", ch, id, size);
    }
    ViStatus CheckAttributeViBoolean(ViSession, ViConstString ch, ViAttr id, ViBoolean v) override {
        return Record("CheckAttributeViBoolean", ch, id, v);
    }
    ViStatus CheckAttributeViInt32(ViSession, ViConstString ch, ViAttr id, ViInt32 v) override {
        return Record("CheckAttributeViInt32", ch, id, v);
    }
    ViStatus CheckAttributeViReal64(ViSession, ViConstString ch, ViAttr id, ViReal64 v) override {
        return Record("CheckAttributeViReal64", ch, id, v);
    }
    ViStatus CheckAttributeViSession(ViSession, ViConstString ch, ViAttr id, ViSession v) override {
        return Record("CheckAttributeViSession", ch, id, v);
    }
    ViStatus CheckAttributeViString(ViSession, ViConstString ch, ViAttr id,
                                    ViConstString v) override {
        return Record("CheckAttributeViString", ch, id, v);
    }
    ViStatus WriteInstrData(ViSession, ViConstString command) override {
        return Record("WriteInstrData", command);
    }
    ViStatus QueryInstrData(ViSession, ViConstString query, ViInt32 size, ViChar* reply) override {
        // Instrument queries always get empty text as their reply.
        CopyToBuffer("", size, reply);
        return Record("QueryInstrData", query, size);
    }
    ViStatus error_query(ViSession, ViInt32* code, ViChar message[]) override {
        *code = 0;
        message[0] = '\0';
        return Record("error_query");
    }
    // error_message is the one method that bypasses Record. It is never added to calls, ignores
    // statuses and always succeeds.
    ViStatus error_message(ViSession, ViStatus status, ViChar message[]) override {
        lastMessageStatus = status;
        CopyToBuffer(errorText, kErrorMessageSize, message);
        return VI_SUCCESS;
    }

private:
    template <class... Args>
    ViStatus Record(const std::string& name, const Args&... args) {
        std::ostringstream call;
        call << name << '(';
        bool first = true;
        ((call << (first ? "" : ", ") << Text(args), first = false), ...);
        call << ')';
        calls.push_back(call.str());
        // The status is looked up by name only, so once set it applies to every later call of that
        // function until the test removes it.
        const auto found = statuses.find(name);
        return found == statuses.end() ? VI_SUCCESS : found->second;
    }
    // The non-template overload wins for string arguments; a null pointer is shown as <null>
    // rather than being streamed.
    static std::string Text(ViConstString text) { return text ? text : "<null>"; }
    template <class T>
    static std::string Text(const T& value) {
        // Every other argument goes through operator<< with default stream formatting. So 5.0 is
        // shown as "5" and 0.001 as "0.001".
        std::ostringstream out;
        out << value;
        return out.str();
    }
};

}  // namespace tqivi::test
