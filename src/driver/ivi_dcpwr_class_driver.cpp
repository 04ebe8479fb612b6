/*
 * CIviDCPwrClassDriver implements IIviDCPwr over registered specific drivers, simulated and SCPI.
 * InitWithOptions parses the option string and looks up the logical name in the store its loader
 * supplies. It then has the matching driver's factory build an ISpecificDriver, which it stores
 * under a new handle. Every other session call is routed by handle to that driver. Failures are
 * recorded by Fail as elaboration_, which a GetAttributeViString call with session 0 can read.
 * String results are copied by CopyToBuffer, which truncates and reports the size needed.
 * error_message looks a status up in the session driver's texts, then the class table, then the
 * registered drivers' tables.
 */
#include "driver/ivi_dcpwr_class_driver.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi/scpi_supply.h"
#include "driver/simulated/simulated_statuses.h"
#include "driver/simulated/simulated_supply.h"
#include "driver/specific/option_string.h"

namespace tqivi {

namespace {

// Texts for the statuses the class driver itself returns or that any driver may return.
constexpr std::array kClassStatusTexts{
    StatusText{VI_SUCCESS, "Success."},
    StatusText{IVI_ERROR_INVALID_VALUE, "Invalid attribute value."},
    StatusText{IVI_ERROR_FUNCTION_NOT_SUPPORTED,
               "Function or method not supported by the instrument driver."},
    StatusText{IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED, "Attribute or property not supported."},
    StatusText{IVI_ERROR_BADCHANNELNAME, "Unknown channel name."},
    StatusText{IVIDCPWR_ERROR_INVALID_SESSION, "The session handle is not valid."},
    StatusText{IVIDCPWR_ERROR_UNKNOWN_LOGICAL_NAME,
               "The logical name is not in the logical-name store."},
    StatusText{IVIDCPWR_ERROR_LOGICAL_NAME_STORE, "The logical-name store could not be read."},
    StatusText{IVIDCPWR_ERROR_UNKNOWN_DRIVER,
               "The logical name refers to a specific driver that is not available."},
    StatusText{IVIDCPWR_ERROR_BAD_OPTION, "The option string is not valid."},
};

}  // namespace

// Returns the size needed, including the NUL, when there is no usable buffer or the text was cut;
// otherwise VI_SUCCESS. Example: for "abc" with size 3 it writes "ab" and a NUL and returns 4;
// with size 4 it writes all of it and succeeds.
ViStatus CopyToBuffer(std::string_view text, ViInt32 size, ViChar* buffer) {
    const auto needed = static_cast<ViStatus>(text.size() + 1);
    if (size <= 0 || buffer == nullptr) return needed;
    const std::size_t count = std::min(text.size(), static_cast<std::size_t>(size - 1));
    std::copy_n(text.data(), count, buffer);  // an empty text may have no data pointer at all
    buffer[count] = '\0';
    return count == text.size() ? VI_SUCCESS : needed;
}

// RegisterDriver replaces any entry with the same name.
CIviDCPwrClassDriver::CIviDCPwrClassDriver(StoreLoader loader) : loader_(std::move(loader)) {
    RegisterDriver(std::string(kSimulatedDriverName), &OpenSimulatedSupply, kSimulatedStatusTexts);
    RegisterDriver(std::string(kScpiDriverName), &OpenScpiSupply, kScpiStatusTexts);
}

void CIviDCPwrClassDriver::RegisterDriver(std::string name, SpecificDriverFactory factory,
                                          std::span<const StatusText> statusTexts) {
    // The span refers to the caller's table, which must outlive this driver.
    drivers_[std::move(name)] = {std::move(factory), statusTexts};
}

// The elaboration is kept until the next Fail or a successful InitWithOptions.
ViStatus CIviDCPwrClassDriver::Fail(ViStatus status, std::string elaboration) {
    elaboration_ = std::move(elaboration);
    return status;
}

ViStatus CIviDCPwrClassDriver::InitWithOptions(ViConstString logicalName, ViBoolean idQuery,
                                               ViBoolean reset, ViConstString optionString,
                                               ViSession* vi) {
    // The output handle is 0 on every failure path.
    if (vi != nullptr) *vi = 0;
    const std::string name = logicalName ? logicalName : "";
    std::string problem;
    const auto options = ParseOptionString(optionString ? optionString : "", problem);
    // A bad option string fails before the store is loaded.
    if (!options) return Fail(IVIDCPWR_ERROR_BAD_OPTION, problem);

    LogicalNameStore store;
    try {
        store = loader_();
    } catch (const LogicalNameStoreError& e) {
        // Only LogicalNameStoreError is caught; any other exception from the loader propagates.
        return Fail(IVIDCPWR_ERROR_LOGICAL_NAME_STORE, e.what());
    }
    const LogicalNameEntry* entry = store.Find(name);
    if (entry == nullptr)
        return Fail(IVIDCPWR_ERROR_UNKNOWN_LOGICAL_NAME,
                    "\"" + name + "\" is not a logical name of the store");

    // simulate=true in the option string overrides the driver named in the store.
    const std::string& driverName =
        options->simulate.value_or(false) ? std::string(kSimulatedDriverName) : entry->driver;
    const auto driver = drivers_.find(driverName);
    if (driver == drivers_.end())
        return Fail(IVIDCPWR_ERROR_UNKNOWN_DRIVER,
                    "\"" + name + "\" names the driver \"" + driverName + "\"");

    DriverSetup setup{entry->name, entry->resource, entry->options, idQuery != VI_FALSE,
                      reset != VI_FALSE};
    // The option string's driverSetup is appended to the store's options, with a ';' between them
    // when both are non-empty.
    if (!options->driverSetup.empty()) {
        if (!setup.options.empty()) setup.options += ';';
        setup.options += options->driverSetup;
    }
    std::unique_ptr<ISpecificDriver> session;
    std::string elaboration;
    const ViStatus status = driver->second.factory(setup, session, elaboration);
    // A factory that reports success but gives no session is treated as IVI_ERROR_INVALID_VALUE.
    if (status < 0 || !session)
        return Fail(status < 0 ? status : IVI_ERROR_INVALID_VALUE, elaboration);

    // Handles are never 0 and never reused while a session holds them.
    while (nextHandle_ == 0 || sessions_.contains(nextHandle_)) ++nextHandle_;
    const ViSession handle = nextHandle_++;
    sessions_.emplace(handle, std::move(session));
    // A successful open clears the elaboration of earlier failures.
    elaboration_.clear();
    if (vi != nullptr) *vi = handle;
    // The factory's status is returned, so a warning reaches the caller along with a valid handle.
    return status;
}

template <class Call>
ViStatus CIviDCPwrClassDriver::Route(ViSession vi, Call&& call) {
    const auto found = sessions_.find(vi);
    if (found == sessions_.end())
        return Fail(IVIDCPWR_ERROR_INVALID_SESSION,
                    "no open session has the handle " + std::to_string(vi));
    return call(*found->second);
}

ViStatus CIviDCPwrClassDriver::close(ViSession vi) {
    const auto found = sessions_.find(vi);
    if (found == sessions_.end())
        return Fail(IVIDCPWR_ERROR_INVALID_SESSION,
                    "no open session has the handle " + std::to_string(vi));
    // The status returned is the specific driver's own close result.
    const ViStatus status = found->second->close();
    sessions_.erase(found);  // the handle is gone whatever the driver said
    return status;
}

// Each forwarder below hands its arguments unchanged to the session's specific driver through
// Route.
ViStatus CIviDCPwrClassDriver::ConfigureOutputRange(ViSession vi, ViConstString channel,
                                                    ViInt32 rangeType, ViReal64 range) {
    return Route(
        vi, [&](ISpecificDriver& d) { return d.ConfigureOutputRange(channel, rangeType, range); });
}
ViStatus CIviDCPwrClassDriver::ConfigureCurrentLimit(ViSession vi, ViConstString channel,
                                                     ViInt32 behavior, ViReal64 limit) {
    return Route(
        vi, [&](ISpecificDriver& d) { return d.ConfigureCurrentLimit(channel, behavior, limit); });
}
ViStatus CIviDCPwrClassDriver::ConfigureOVP(ViSession vi, ViConstString channel, ViBoolean enabled,
                                            ViReal64 limit) {
    return Route(vi, [&](ISpecificDriver& d) { return d.ConfigureOVP(channel, enabled, limit); });
}
ViStatus CIviDCPwrClassDriver::ConfigureTriggerSource(ViSession vi, ViConstString channel,
                                                      ViInt32 source) {
    return Route(vi, [&](ISpecificDriver& d) { return d.ConfigureTriggerSource(channel, source); });
}
ViStatus CIviDCPwrClassDriver::ConfigureTriggeredVoltageLevel(ViSession vi, ViConstString channel,
                                                              ViReal64 level) {
    return Route(
        vi, [&](ISpecificDriver& d) { return d.ConfigureTriggeredVoltageLevel(channel, level); });
}
ViStatus CIviDCPwrClassDriver::ConfigureTriggeredCurrentLimit(ViSession vi, ViConstString channel,
                                                              ViReal64 limit) {
    return Route(
        vi, [&](ISpecificDriver& d) { return d.ConfigureTriggeredCurrentLimit(channel, limit); });
}
ViStatus CIviDCPwrClassDriver::ConfigureVoltageLevel(ViSession vi, ViConstString channel,
                                                     ViReal64 level) {
    return Route(vi, [&](ISpecificDriver& d) { return d.ConfigureVoltageLevel(channel, level); });
}
ViStatus CIviDCPwrClassDriver::ConfigureOutputEnabled(ViSession vi, ViConstString channel,
                                                      ViBoolean enabled) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.ConfigureOutputEnabled(channel, enabled); });
}
ViStatus CIviDCPwrClassDriver::Initiate(ViSession vi) {
    return Route(vi, [](ISpecificDriver& d) { return d.Initiate(); });
}
ViStatus CIviDCPwrClassDriver::Abort(ViSession vi) {
    return Route(vi, [](ISpecificDriver& d) { return d.Abort(); });
}
ViStatus CIviDCPwrClassDriver::SendSoftwareTrigger(ViSession vi) {
    return Route(vi, [](ISpecificDriver& d) { return d.SendSoftwareTrigger(); });
}
ViStatus CIviDCPwrClassDriver::ResetOutputProtection(ViSession vi, ViConstString channel) {
    return Route(vi, [&](ISpecificDriver& d) { return d.ResetOutputProtection(channel); });
}
// Output pointers are passed straight through for the specific driver to fill.
ViStatus CIviDCPwrClassDriver::QueryMaxCurrentLimit(ViSession vi, ViConstString channel,
                                                    ViReal64 voltageLevel,
                                                    ViReal64* maxCurrentLimit) {
    return Route(vi, [&](ISpecificDriver& d) {
        return d.QueryMaxCurrentLimit(channel, voltageLevel, maxCurrentLimit);
    });
}
ViStatus CIviDCPwrClassDriver::QueryMaxVoltageLevel(ViSession vi, ViConstString channel,
                                                    ViReal64 currentLimit,
                                                    ViReal64* maxVoltageLevel) {
    return Route(vi, [&](ISpecificDriver& d) {
        return d.QueryMaxVoltageLevel(channel, currentLimit, maxVoltageLevel);
    });
}
ViStatus CIviDCPwrClassDriver::QueryOutputState(ViSession vi, ViConstString channel,
                                                ViInt32 outputState, ViBoolean* inState) {
    return Route(
        vi, [&](ISpecificDriver& d) { return d.QueryOutputState(channel, outputState, inState); });
}
ViStatus CIviDCPwrClassDriver::Measure(ViSession vi, ViConstString channel, ViInt32 measurementType,
                                       ViReal64* measurement) {
    return Route(
        vi, [&](ISpecificDriver& d) { return d.Measure(channel, measurementType, measurement); });
}
ViStatus CIviDCPwrClassDriver::GetAttributeViBoolean(ViSession vi, ViConstString channel, ViAttr id,
                                                     ViBoolean* value) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.GetAttributeViBoolean(channel, id, value); });
}
ViStatus CIviDCPwrClassDriver::GetAttributeViInt32(ViSession vi, ViConstString channel, ViAttr id,
                                                   ViInt32* value) {
    return Route(vi, [&](ISpecificDriver& d) { return d.GetAttributeViInt32(channel, id, value); });
}
ViStatus CIviDCPwrClassDriver::GetAttributeViReal64(ViSession vi, ViConstString channel, ViAttr id,
                                                    ViReal64* value) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.GetAttributeViReal64(channel, id, value); });
}
ViStatus CIviDCPwrClassDriver::GetAttributeViSession(ViSession vi, ViConstString channel, ViAttr id,
                                                     ViSession* value) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.GetAttributeViSession(channel, id, value); });
}

ViStatus CIviDCPwrClassDriver::GetAttributeViString(ViSession vi, ViConstString channel, ViAttr id,
                                                    ViInt32 bufferSize, ViChar* value) {
    // Without a session only the elaboration of the last failed Init can be read.
    if (vi == 0 && id == IVIDCPWR_ATTR_ERROR_ELABORATION)
        return CopyToBuffer(elaboration_, bufferSize, value);
    return Route(vi, [&](ISpecificDriver& d) {
        std::string text;
        // The specific driver returns a std::string, which is copied into the caller's buffer.
        const ViStatus status = d.GetAttributeViString(channel, id, text);
        if (status < 0) {
            // On failure the caller's buffer is emptied when one is given.
            CopyToBuffer({}, bufferSize, value);
            return status;
        }
        const ViStatus copied = CopyToBuffer(text, bufferSize, value);
        // Truncation replaces the driver's status with the size needed; otherwise the driver's
        // status, warnings included, is returned.
        return copied != VI_SUCCESS ? copied : status;
    });
}

ViStatus CIviDCPwrClassDriver::CheckAttributeViBoolean(ViSession vi, ViConstString channel,
                                                       ViAttr id, ViBoolean value) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.CheckAttributeViBoolean(channel, id, value); });
}
ViStatus CIviDCPwrClassDriver::CheckAttributeViInt32(ViSession vi, ViConstString channel, ViAttr id,
                                                     ViInt32 value) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.CheckAttributeViInt32(channel, id, value); });
}
ViStatus CIviDCPwrClassDriver::CheckAttributeViReal64(ViSession vi, ViConstString channel,
                                                      ViAttr id, ViReal64 value) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.CheckAttributeViReal64(channel, id, value); });
}
ViStatus CIviDCPwrClassDriver::CheckAttributeViSession(ViSession vi, ViConstString channel,
                                                       ViAttr id, ViSession value) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.CheckAttributeViSession(channel, id, value); });
}
ViStatus CIviDCPwrClassDriver::CheckAttributeViString(ViSession vi, ViConstString channel,
                                                      ViAttr id, ViConstString value) {
    return Route(vi,
                 [&](ISpecificDriver& d) { return d.CheckAttributeViString(channel, id, value); });
}

ViStatus CIviDCPwrClassDriver::WriteInstrData(ViSession vi, ViConstString command) {
    return Route(vi, [&](ISpecificDriver& d) {
        // A null command is passed on as an empty string.
        return d.WriteInstrData(command != nullptr ? command : "");
    });
}

ViStatus CIviDCPwrClassDriver::QueryInstrData(ViSession vi, ViConstString query, ViInt32 bufferSize,
                                              ViChar reply[]) {
    return Route(vi, [&](ISpecificDriver& d) {
        std::string text;
        const ViStatus status = d.QueryInstrData(query != nullptr ? query : "", text);
        if (status < 0) text.clear();
        const ViStatus copied = CopyToBuffer(text, bufferSize, reply);
        // A failure status takes precedence over truncation.
        return status < 0 || copied == VI_SUCCESS ? status : copied;
    });
}

ViStatus CIviDCPwrClassDriver::error_query(ViSession vi, ViInt32* errorCode,
                                           ViChar errorMessage[]) {
    // The message buffer is assumed to hold kErrorMessageSize characters; null outputs are
    // skipped, and on failure the code is 0 and the message is empty.
    return Route(vi, [&](ISpecificDriver& d) {
        ViInt32 code = 0;
        std::string text;
        const ViStatus status = d.ErrorQuery(code, text);
        if (status < 0) {
            code = 0;
            text.clear();
        }
        if (errorCode != nullptr) *errorCode = code;
        if (errorMessage != nullptr) CopyToBuffer(text, kErrorMessageSize, errorMessage);
        return status;
    });
}

// Always returns VI_SUCCESS and always writes a text, at most kErrorMessageSize characters
// including the NUL.
ViStatus CIviDCPwrClassDriver::error_message(ViSession vi, ViStatus status, ViChar message[]) {
    std::string text;
    const auto session = sessions_.find(vi);
    // The session's own driver is asked first.
    if (session != sessions_.end()) text = session->second->ErrorMessage(status);
    if (text.empty()) text = FindStatusText(kClassStatusTexts, status);
    // Every driver numbers its own statuses from 0xBFFA4000, so another driver's text would be
    // no answer for a session's status; without a session it is the best there is.
    if (text.empty() && session == sessions_.end()) {
        // The first match in drivers_' iteration order is taken.
        for (const auto& [name, driver] : drivers_) {
            text = FindStatusText(driver.statusTexts, status);
            if (!text.empty()) break;
        }
    }
    if (text.empty()) {
        char hex[16];
        // Fallback example: status -1 gives "Unknown error status 0xFFFFFFFF.".
        std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(status));
        text =
            std::string(status < 0 ? "Unknown error status 0x" : "Unknown status 0x") + hex + ".";
    }
    CopyToBuffer(text, kErrorMessageSize, message);
    return VI_SUCCESS;
}

std::shared_ptr<IIviDCPwr> DefaultClassDriver() {
    // One class driver is created on first use and shared by every caller.
    static const std::shared_ptr<IIviDCPwr> driver = std::make_shared<CIviDCPwrClassDriver>();
    return driver;
}

}  // namespace tqivi
