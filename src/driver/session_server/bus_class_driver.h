// BusClassDriver: the class driver of a shared session, its calls carried to the server.
#pragma once

#include <sdbus-c++/IProxy.h>

#include "tqivi/class_driver.h"

namespace tqivi::session_bus {

/// Runs every class-driver call in the server, on the session proxy stands for; the handle a
/// caller passes is that session's and is not sent. Answers the driver's status and out
/// values; a failure of the server or the bus is thrown (see ServerFailed).
class BusClassDriver final : public IIviDCPwr {
public:
    explicit BusClassDriver(sdbus::IProxy& proxy) : proxy_(proxy) {}

    /// A shared session is opened and closed through the server, never by this driver.
    ViStatus InitWithOptions(ViConstString, ViBoolean, ViBoolean, ViConstString,
                             ViSession*) override;
    ViStatus close(ViSession) override;  // NOLINT(readability-identifier-naming)

    ViStatus ConfigureOutputRange(ViSession, ViConstString channel, ViInt32 rangeType,
                                  ViReal64 range) override;
    ViStatus ConfigureCurrentLimit(ViSession, ViConstString channel, ViInt32 behavior,
                                   ViReal64 limit) override;
    ViStatus ConfigureOVP(ViSession, ViConstString channel, ViBoolean enabled,
                          ViReal64 limit) override;
    ViStatus ConfigureTriggerSource(ViSession, ViConstString channel, ViInt32 source) override;
    ViStatus ConfigureTriggeredVoltageLevel(ViSession, ViConstString channel,
                                            ViReal64 level) override;
    ViStatus ConfigureTriggeredCurrentLimit(ViSession, ViConstString channel,
                                            ViReal64 limit) override;
    ViStatus ConfigureVoltageLevel(ViSession, ViConstString channel, ViReal64 level) override;
    ViStatus ConfigureOutputEnabled(ViSession, ViConstString channel, ViBoolean enabled) override;

    ViStatus Initiate(ViSession) override;
    ViStatus Abort(ViSession) override;
    ViStatus SendSoftwareTrigger(ViSession) override;

    ViStatus ResetOutputProtection(ViSession, ViConstString channel) override;
    ViStatus QueryMaxCurrentLimit(ViSession, ViConstString channel, ViReal64 voltageLevel,
                                  ViReal64* maxCurrentLimit) override;
    ViStatus QueryMaxVoltageLevel(ViSession, ViConstString channel, ViReal64 currentLimit,
                                  ViReal64* maxVoltageLevel) override;
    ViStatus QueryOutputState(ViSession, ViConstString channel, ViInt32 outputState,
                              ViBoolean* inState) override;
    ViStatus Measure(ViSession, ViConstString channel, ViInt32 measurementType,
                     ViReal64* measurement) override;

    ViStatus GetAttributeViBoolean(ViSession, ViConstString channel, ViAttr id,
                                   ViBoolean* value) override;
    ViStatus GetAttributeViInt32(ViSession, ViConstString channel, ViAttr id,
                                 ViInt32* value) override;
    ViStatus GetAttributeViReal64(ViSession, ViConstString channel, ViAttr id,
                                  ViReal64* value) override;
    ViStatus GetAttributeViSession(ViSession, ViConstString channel, ViAttr id,
                                   ViSession* value) override;
    ViStatus GetAttributeViString(ViSession, ViConstString channel, ViAttr id, ViInt32 bufferSize,
                                  ViChar* value) override;

    ViStatus CheckAttributeViBoolean(ViSession, ViConstString channel, ViAttr id,
                                     ViBoolean value) override;
    ViStatus CheckAttributeViInt32(ViSession, ViConstString channel, ViAttr id,
                                   ViInt32 value) override;
    ViStatus CheckAttributeViReal64(ViSession, ViConstString channel, ViAttr id,
                                    ViReal64 value) override;
    ViStatus CheckAttributeViSession(ViSession, ViConstString channel, ViAttr id,
                                     ViSession value) override;
    ViStatus CheckAttributeViString(ViSession, ViConstString channel, ViAttr id,
                                    ViConstString value) override;

    ViStatus WriteInstrData(ViSession, ViConstString command) override;
    ViStatus QueryInstrData(ViSession, ViConstString query, ViInt32 bufferSize,
                            ViChar reply[]) override;
    ViStatus error_query(ViSession, ViInt32* errorCode,  // NOLINT
                         ViChar errorMessage[]) override;
    ViStatus error_message(ViSession, ViStatus status, ViChar message[]) override;  // NOLINT

private:
    /// Calls method with the arguments; stores the status and then the out values.
    template <class... Out, class... In>
    ViStatus Call(const char* method, std::tuple<Out&...> out, const In&... in);
    /// Call for a method whose one out value is a boolean (a bool on the bus).
    template <class... In>
    ViStatus CallForBoolean(const char* method, ViBoolean* out, const In&... in);

    sdbus::IProxy& proxy_;
};

}  // namespace tqivi::session_bus
