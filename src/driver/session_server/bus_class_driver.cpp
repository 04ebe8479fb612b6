/*
 * Carries each DC power class-driver call to the shared session server over the bus and puts the
 * replies back into the caller's out parameters. Every method goes through Call, which sends the
 * method name on the driver interface with its in-arguments and reads back the driver's status
 * followed by the method's out values, in that order. CallForBoolean and ToBuffer turn the bus's
 * bool and string replies into a ViBoolean and into the caller's fixed-size character buffers.
 * Null channel or text pointers are sent as empty strings, and a failed bus call leaves through
 * ServerFailed as an exception rather than as a status.
 */
#include "driver/session_server/bus_class_driver.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <tuple>

#include "driver/session_server/bus_call.h"
#include "tqivi/session_bus.h"

namespace tqivi::session_bus {

namespace {

// A std::string cannot be built from a null pointer, so a null channel, command or value goes out
// as the empty string.
std::string Text(ViConstString text) { return text != nullptr ? text : ""; }

/// Copies a text the server read into a caller buffer of size characters, as the class
/// driver does: cut to size - 1 and NUL-terminated.
void ToBuffer(const std::string& text, ViInt32 size, ViChar* buffer) {
    // Nothing is written for a size of 0 or less or for a null buffer, which also keeps size - 1
    // below from wrapping around as an unsigned value.
    if (size <= 0 || buffer == nullptr) return;
    // Room is kept for the terminator: a 10-character text into a size-4 buffer copies min(10, 3)
    // = 3 characters and puts the NUL at index 3, and size 1 writes only the NUL.
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size) - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
}

}  // namespace

// Out is deduced from the tuple of references, so callers write std::tie(x, y) to say where the
// replies go, or std::tie() when the method answers only a status.
template <class... Out, class... In>
ViStatus BusClassDriver::Call(const char* method, std::tuple<Out&...> out, const In&... in) {
    // Every successful reply overwrites this with the server's status, because the status is
    // stored before the out values.
    ViStatus status = VI_SUCCESS;
    try {
        // std::apply unpacks the references so storeResultsTo writes the reply straight into the
        // caller's variables.
        std::apply(
            [&](Out&... values) {
                // The call goes to the proxy given at construction; the ViSession the caller
                // passed is never sent.
                proxy_.callMethod(method)
                    .onInterface(kDriverInterface)
                    .withArguments(in...)
                    .storeResultsTo(status, values...);
            },
            out);
    } catch (const sdbus::Error& error) {
        // ServerFailed never returns, so the return below is reached only after a successful
        // reply.
        ServerFailed(error);
    }
    return status;
}

template <class... In>
ViStatus BusClassDriver::CallForBoolean(const char* method, ViBoolean* out, const In&... in) {
    // The reply is read into a bool and then mapped to VI_TRUE or VI_FALSE; if Call throws, *out
    // is left as it was.
    bool value = false;
    const ViStatus status = Call(method, std::tie(value), in...);
    *out = value ? VI_TRUE : VI_FALSE;
    return status;
}

// Nothing is sent, and the out session handle is left unwritten.
ViStatus BusClassDriver::InitWithOptions(ViConstString, ViBoolean, ViBoolean, ViConstString,
                                         ViSession*) {
    return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
}

ViStatus BusClassDriver::close(ViSession) { return IVI_ERROR_FUNCTION_NOT_SUPPORTED; }

ViStatus BusClassDriver::ConfigureOutputRange(ViSession, ViConstString channel, ViInt32 rangeType,
                                              ViReal64 range) {
    return Call("ConfigureOutputRange", std::tie(), Text(channel), rangeType, range);
}

ViStatus BusClassDriver::ConfigureCurrentLimit(ViSession, ViConstString channel, ViInt32 behavior,
                                               ViReal64 limit) {
    return Call("ConfigureCurrentLimit", std::tie(), Text(channel), behavior, limit);
}

ViStatus BusClassDriver::ConfigureOVP(ViSession, ViConstString channel, ViBoolean enabled,
                                      ViReal64 limit) {
    // A ViBoolean goes over the bus as a bool, so any non-zero value counts as true; the same
    // conversion is used for ConfigureOutputEnabled and CheckAttributeViBoolean.
    return Call("ConfigureOVP", std::tie(), Text(channel), enabled != VI_FALSE, limit);
}

ViStatus BusClassDriver::ConfigureTriggerSource(ViSession, ViConstString channel, ViInt32 source) {
    return Call("ConfigureTriggerSource", std::tie(), Text(channel), source);
}

ViStatus BusClassDriver::ConfigureTriggeredVoltageLevel(ViSession, ViConstString channel,
                                                        ViReal64 level) {
    return Call("ConfigureTriggeredVoltageLevel", std::tie(), Text(channel), level);
}

ViStatus BusClassDriver::ConfigureTriggeredCurrentLimit(ViSession, ViConstString channel,
                                                        ViReal64 limit) {
    return Call("ConfigureTriggeredCurrentLimit", std::tie(), Text(channel), limit);
}

ViStatus BusClassDriver::ConfigureVoltageLevel(ViSession, ViConstString channel, ViReal64 level) {
    return Call("ConfigureVoltageLevel", std::tie(), Text(channel), level);
}

ViStatus BusClassDriver::ConfigureOutputEnabled(ViSession, ViConstString channel,
                                                ViBoolean enabled) {
    return Call("ConfigureOutputEnabled", std::tie(), Text(channel), enabled != VI_FALSE);
}

// Calls without a channel send only the method name, and the reply holds just the status.
ViStatus BusClassDriver::Initiate(ViSession) { return Call("Initiate", std::tie()); }

ViStatus BusClassDriver::Abort(ViSession) { return Call("Abort", std::tie()); }

ViStatus BusClassDriver::SendSoftwareTrigger(ViSession) {
    return Call("SendSoftwareTrigger", std::tie());
}

ViStatus BusClassDriver::ResetOutputProtection(ViSession, ViConstString channel) {
    return Call("ResetOutputProtection", std::tie(), Text(channel));
}

ViStatus BusClassDriver::QueryMaxCurrentLimit(ViSession, ViConstString channel,
                                              ViReal64 voltageLevel, ViReal64* maxCurrentLimit) {
    // The server's value is written through the caller's pointer, which is dereferenced and so
    // must not be null; if the bus call fails it is left unchanged.
    return Call("QueryMaxCurrentLimit", std::tie(*maxCurrentLimit), Text(channel), voltageLevel);
}

ViStatus BusClassDriver::QueryMaxVoltageLevel(ViSession, ViConstString channel,
                                              ViReal64 currentLimit, ViReal64* maxVoltageLevel) {
    return Call("QueryMaxVoltageLevel", std::tie(*maxVoltageLevel), Text(channel), currentLimit);
}

ViStatus BusClassDriver::QueryOutputState(ViSession, ViConstString channel, ViInt32 outputState,
                                          ViBoolean* inState) {
    return CallForBoolean("QueryOutputState", inState, Text(channel), outputState);
}

ViStatus BusClassDriver::Measure(ViSession, ViConstString channel, ViInt32 measurementType,
                                 ViReal64* measurement) {
    return Call("Measure", std::tie(*measurement), Text(channel), measurementType);
}

ViStatus BusClassDriver::GetAttributeViBoolean(ViSession, ViConstString channel, ViAttr id,
                                               ViBoolean* value) {
    return CallForBoolean("GetAttributeViBoolean", value, Text(channel), id);
}

ViStatus BusClassDriver::GetAttributeViInt32(ViSession, ViConstString channel, ViAttr id,
                                             ViInt32* value) {
    return Call("GetAttributeViInt32", std::tie(*value), Text(channel), id);
}

ViStatus BusClassDriver::GetAttributeViReal64(ViSession, ViConstString channel, ViAttr id,
                                              ViReal64* value) {
    return Call("GetAttributeViReal64", std::tie(*value), Text(channel), id);
}

ViStatus BusClassDriver::GetAttributeViSession(ViSession, ViConstString channel, ViAttr id,
                                               ViSession* value) {
    return Call("GetAttributeViSession", std::tie(*value), Text(channel), id);
}

ViStatus BusClassDriver::GetAttributeViString(ViSession, ViConstString channel, ViAttr id,
                                              ViInt32 bufferSize, ViChar* value) {
    // The server answers the whole string, with bufferSize sent along; the cut to the caller's
    // buffer happens locally in ToBuffer.
    std::string text;
    const ViStatus status =
        Call("GetAttributeViString", std::tie(text), Text(channel), id, bufferSize);
    // The buffer is filled from whatever text came back, even when the status is an error.
    ToBuffer(text, bufferSize, value);
    return status;
}

ViStatus BusClassDriver::CheckAttributeViBoolean(ViSession, ViConstString channel, ViAttr id,
                                                 ViBoolean value) {
    return Call("CheckAttributeViBoolean", std::tie(), Text(channel), id, value != VI_FALSE);
}

ViStatus BusClassDriver::CheckAttributeViInt32(ViSession, ViConstString channel, ViAttr id,
                                               ViInt32 value) {
    return Call("CheckAttributeViInt32", std::tie(), Text(channel), id, value);
}

ViStatus BusClassDriver::CheckAttributeViReal64(ViSession, ViConstString channel, ViAttr id,
                                                ViReal64 value) {
    return Call("CheckAttributeViReal64", std::tie(), Text(channel), id, value);
}

ViStatus BusClassDriver::CheckAttributeViSession(ViSession, ViConstString channel, ViAttr id,
                                                 ViSession value) {
    return Call("CheckAttributeViSession", std::tie(), Text(channel), id, value);
}

ViStatus BusClassDriver::CheckAttributeViString(ViSession, ViConstString channel, ViAttr id,
                                                ViConstString value) {
    return Call("CheckAttributeViString", std::tie(), Text(channel), id, Text(value));
}

ViStatus BusClassDriver::WriteInstrData(ViSession, ViConstString command) {
    return Call("WriteInstrData", std::tie(), Text(command));
}

ViStatus BusClassDriver::QueryInstrData(ViSession, ViConstString query, ViInt32 bufferSize,
                                        ViChar reply[]) {
    std::string text;
    // As with string attributes, the reply is cut to bufferSize - 1 characters here, not by the
    // bus.
    const ViStatus status = Call("QueryInstrData", std::tie(text), Text(query), bufferSize);
    ToBuffer(text, bufferSize, reply);
    return status;
}

ViStatus BusClassDriver::error_query(ViSession, ViInt32* errorCode, ViChar errorMessage[]) {
    std::string text;
    // The reply carries the status, then the error code, then the message, matching the order of
    // the tie.
    const ViStatus status = Call("error_query", std::tie(*errorCode, text));
    // The message buffer comes without a size, so it is taken to hold kErrorMessageSize
    // characters.
    ToBuffer(text, kErrorMessageSize, errorMessage);
    return status;
}

ViStatus BusClassDriver::error_message(ViSession, ViStatus status, ViChar message[]) {
    std::string text;
    // answered is the status of looking the message up, kept apart from the status being
    // described, and is what the caller gets back.
    const ViStatus answered = Call("error_message", std::tie(text), status);
    ToBuffer(text, kErrorMessageSize, message);
    return answered;
}

}  // namespace tqivi::session_bus
