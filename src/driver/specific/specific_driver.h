// ISpecificDriver: one open session of a specific driver, behind our class driver.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "tqivi/ivi_types.h"

namespace tqivi {

/// What a specific driver is opened with: the logical-name entry and the Init arguments.
struct DriverSetup {
    std::string logicalName;
    std::string resource;
    /// "key=value;key=value" text: the entry's options, then the DriverSetup part of the option
    /// string given to Init (later keys override earlier ones).
    std::string options;
    bool idQuery = false;
    bool reset = false;
};

/// The class-driver operations without the session handle; the class driver routes each call
/// by handle to the session object it created. String reads return the whole text; the class
/// driver fits it into the caller's buffer.
class ISpecificDriver {
public:
    virtual ~ISpecificDriver() = default;

    virtual ViStatus close() = 0;  // NOLINT(readability-identifier-naming)

    virtual ViStatus ConfigureOutputRange(ViConstString channel, ViInt32 rangeType,
                                          ViReal64 range) = 0;
    virtual ViStatus ConfigureCurrentLimit(ViConstString channel, ViInt32 behavior,
                                           ViReal64 limit) = 0;
    virtual ViStatus ConfigureOVP(ViConstString channel, ViBoolean enabled, ViReal64 limit) = 0;
    virtual ViStatus ConfigureTriggerSource(ViConstString channel, ViInt32 source) = 0;
    virtual ViStatus ConfigureTriggeredVoltageLevel(ViConstString channel, ViReal64 level) = 0;
    virtual ViStatus ConfigureTriggeredCurrentLimit(ViConstString channel, ViReal64 limit) = 0;
    virtual ViStatus ConfigureVoltageLevel(ViConstString channel, ViReal64 level) = 0;
    virtual ViStatus ConfigureOutputEnabled(ViConstString channel, ViBoolean enabled) = 0;

    virtual ViStatus Initiate() = 0;
    virtual ViStatus Abort() = 0;
    virtual ViStatus SendSoftwareTrigger() = 0;

    virtual ViStatus ResetOutputProtection(ViConstString channel) = 0;
    virtual ViStatus QueryMaxCurrentLimit(ViConstString channel, ViReal64 voltageLevel,
                                          ViReal64* maxCurrentLimit) = 0;
    virtual ViStatus QueryMaxVoltageLevel(ViConstString channel, ViReal64 currentLimit,
                                          ViReal64* maxVoltageLevel) = 0;
    virtual ViStatus QueryOutputState(ViConstString channel, ViInt32 outputState,
                                      ViBoolean* inState) = 0;
    virtual ViStatus Measure(ViConstString channel, ViInt32 measurementType,
                             ViReal64* measurement) = 0;

    virtual ViStatus GetAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean* value) = 0;
    virtual ViStatus GetAttributeViInt32(ViConstString channel, ViAttr id, ViInt32* value) = 0;
    virtual ViStatus GetAttributeViReal64(ViConstString channel, ViAttr id, ViReal64* value) = 0;
    virtual ViStatus GetAttributeViSession(ViConstString channel, ViAttr id, ViSession* value) = 0;
    virtual ViStatus GetAttributeViString(ViConstString channel, ViAttr id, std::string& value) = 0;

    virtual ViStatus CheckAttributeViBoolean(ViConstString channel, ViAttr id, ViBoolean value) = 0;
    virtual ViStatus CheckAttributeViInt32(ViConstString channel, ViAttr id, ViInt32 value) = 0;
    virtual ViStatus CheckAttributeViReal64(ViConstString channel, ViAttr id, ViReal64 value) = 0;
    virtual ViStatus CheckAttributeViSession(ViConstString channel, ViAttr id, ViSession value) = 0;
    virtual ViStatus CheckAttributeViString(ViConstString channel, ViAttr id,
                                            ViConstString value) = 0;

    // Direct I/O, for a driver whose instrument takes text lines: one command or query exactly as
    // given, and the instrument's error queue. A driver without it returns
    // IVI_ERROR_FUNCTION_NOT_SUPPORTED with an elaboration saying so. A line holding a line end
    // or another control character is refused (IVI_ERROR_INVALID_VALUE), as is a query given to
    // WriteInstrData or a command to QueryInstrData, so that no reply is left unread.

    /// Sends command, which expects no reply.
    virtual ViStatus WriteInstrData(std::string_view command) = 0;
    /// Sends query and returns its reply line, bounded by the driver. A reply holding a NUL byte
    /// is refused, since the class driver hands replies out as C strings.
    virtual ViStatus QueryInstrData(std::string_view query, std::string& reply) = 0;
    /// Reads and removes the oldest entry of the instrument's error queue; code 0 when the queue
    /// is empty.
    virtual ViStatus ErrorQuery(ViInt32& code, std::string& message) = 0;

    /// The driver's own text for a status it returned; empty leaves it to the class driver.
    virtual std::string ErrorMessage(ViStatus status) const = 0;
};

/// Opens one session. On failure returns a negative status and may set elaboration, a text that
/// the class driver reports as the error elaboration of the failed Init.
using SpecificDriverFactory = std::function<ViStatus(
    const DriverSetup& setup, std::unique_ptr<ISpecificDriver>& session, std::string& elaboration)>;

}  // namespace tqivi
