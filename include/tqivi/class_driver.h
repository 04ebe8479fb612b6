// IIviDCPwr: the DC power class-driver interface, one operation per class-driver function.
#pragma once

#include <memory>

#include "tqivi/export.h"
#include "tqivi/ivi_types.h"

namespace tqivi {

/// Implemented by every driver the control reaches an instrument through; a host passes its
/// own in TQIviDCPower::Services. Every call takes the session handle first and returns a status: 0
/// success, negative error, positive warning. Text is 8-bit and NUL-terminated; a channel "" means
/// none. String reads fill a caller buffer of the given size, cut to fit and always NUL-terminated
/// when size > 0.
class TQIVI_EXPORT IIviDCPwr {
public:
    virtual ~IIviDCPwr() = default;

    virtual ViStatus InitWithOptions(ViConstString logicalName, ViBoolean idQuery, ViBoolean reset,
                                     ViConstString optionString, ViSession* vi) = 0;
    virtual ViStatus close(ViSession vi) = 0;  // NOLINT(readability-identifier-naming)

    virtual ViStatus ConfigureOutputRange(ViSession vi, ViConstString channel, ViInt32 rangeType,
                                          ViReal64 range) = 0;
    virtual ViStatus ConfigureCurrentLimit(ViSession vi, ViConstString channel, ViInt32 behavior,
                                           ViReal64 limit) = 0;
    virtual ViStatus ConfigureOVP(ViSession vi, ViConstString channel, ViBoolean enabled,
                                  ViReal64 limit) = 0;
    virtual ViStatus ConfigureTriggerSource(ViSession vi, ViConstString channel,
                                            ViInt32 source) = 0;
    virtual ViStatus ConfigureTriggeredVoltageLevel(ViSession vi, ViConstString channel,
                                                    ViReal64 level) = 0;
    virtual ViStatus ConfigureTriggeredCurrentLimit(ViSession vi, ViConstString channel,
                                                    ViReal64 limit) = 0;
    virtual ViStatus ConfigureVoltageLevel(ViSession vi, ViConstString channel, ViReal64 level) = 0;
    virtual ViStatus ConfigureOutputEnabled(ViSession vi, ViConstString channel,
                                            ViBoolean enabled) = 0;

    virtual ViStatus Initiate(ViSession vi) = 0;
    virtual ViStatus Abort(ViSession vi) = 0;
    virtual ViStatus SendSoftwareTrigger(ViSession vi) = 0;

    virtual ViStatus ResetOutputProtection(ViSession vi, ViConstString channel) = 0;
    virtual ViStatus QueryMaxCurrentLimit(ViSession vi, ViConstString channel,
                                          ViReal64 voltageLevel, ViReal64* maxCurrentLimit) = 0;
    virtual ViStatus QueryMaxVoltageLevel(ViSession vi, ViConstString channel,
                                          ViReal64 currentLimit, ViReal64* maxVoltageLevel) = 0;
    virtual ViStatus QueryOutputState(ViSession vi, ViConstString channel, ViInt32 outputState,
                                      ViBoolean* inState) = 0;
    virtual ViStatus Measure(ViSession vi, ViConstString channel, ViInt32 measurementType,
                             ViReal64* measurement) = 0;

    virtual ViStatus GetAttributeViBoolean(ViSession vi, ViConstString channel, ViAttr id,
                                           ViBoolean* value) = 0;
    virtual ViStatus GetAttributeViInt32(ViSession vi, ViConstString channel, ViAttr id,
                                         ViInt32* value) = 0;
    virtual ViStatus GetAttributeViReal64(ViSession vi, ViConstString channel, ViAttr id,
                                          ViReal64* value) = 0;
    virtual ViStatus GetAttributeViSession(ViSession vi, ViConstString channel, ViAttr id,
                                           ViSession* value) = 0;
    virtual ViStatus GetAttributeViString(ViSession vi, ViConstString channel, ViAttr id,
                                          ViInt32 bufferSize, ViChar* value) = 0;

    virtual ViStatus CheckAttributeViBoolean(ViSession vi, ViConstString channel, ViAttr id,
                                             ViBoolean value) = 0;
    virtual ViStatus CheckAttributeViInt32(ViSession vi, ViConstString channel, ViAttr id,
                                           ViInt32 value) = 0;
    virtual ViStatus CheckAttributeViReal64(ViSession vi, ViConstString channel, ViAttr id,
                                            ViReal64 value) = 0;
    virtual ViStatus CheckAttributeViSession(ViSession vi, ViConstString channel, ViAttr id,
                                             ViSession value) = 0;
    virtual ViStatus CheckAttributeViString(ViSession vi, ViConstString channel, ViAttr id,
                                            ViConstString value) = 0;

    // Direct I/O through the session's specific driver (ISpecificDriver::WriteInstrData and its
    // siblings). A driver may lack them: the defaults answer IVI_ERROR_FUNCTION_NOT_SUPPORTED, so
    // a driver written before they existed still compiles and says so when asked.
    virtual ViStatus WriteInstrData(ViSession /*vi*/, ViConstString /*command*/) {
        return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    }
    /// The reply fills a caller buffer as string reads do.
    virtual ViStatus QueryInstrData(ViSession /*vi*/, ViConstString /*query*/,
                                    ViInt32 /*bufferSize*/, ViChar /*reply*/[]) {
        return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    }
    /// The oldest error queue entry, removed from the queue: errorCode 0 when it is empty;
    /// errorMessage is a buffer of kErrorMessageSize characters.
    virtual ViStatus error_query(ViSession /*vi*/, ViInt32* /*errorCode*/,  // NOLINT
                                 ViChar /*errorMessage*/[]) {
        return IVI_ERROR_FUNCTION_NOT_SUPPORTED;
    }

    /// Fills a buffer of kErrorMessageSize characters with the text of status.
    virtual ViStatus error_message(ViSession vi, ViStatus status,  // NOLINT
                                   ViChar message[]) = 0;
};

/// The process-wide class driver every control uses unless given another one: it opens sessions
/// by the logical names of this machine's logical-name store. A host asks it for what the control
/// does not offer itself, such as TQIVIDCPWR_ATTR_CONNECTION_LOST of the control's SessionHandle.
TQIVI_EXPORT std::shared_ptr<IIviDCPwr> DefaultClassDriver();

}  // namespace tqivi
