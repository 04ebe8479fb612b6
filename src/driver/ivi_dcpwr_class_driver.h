// CIviDCPwrClassDriver: our class driver; resolves logical names and routes calls by session.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <span>
#include <string>

#include "driver/logical_name_store.h"
#include "driver/specific/specific_driver.h"
#include "driver/specific/status_texts.h"
#include "tqivi/class_driver.h"

namespace tqivi {

class CIviDCPwrClassDriver final : public IIviDCPwr {
public:
    using StoreLoader = std::function<LogicalNameStore()>;

    /// The loader runs at every InitWithOptions, so edits of the store file apply to the next
    /// session. The simulated supply is registered from the start.
    explicit CIviDCPwrClassDriver(StoreLoader loader = &LogicalNameStore::Load);

    /// Makes a specific driver available to logical-name entries under its name. statusTexts,
    /// the driver's fixed texts, must outlive the class driver (a constexpr table does); they
    /// explain the driver's statuses where no session can, as after a failed Init.
    void RegisterDriver(std::string name, SpecificDriverFactory factory,
                        std::span<const StatusText> statusTexts = {});
    std::size_t OpenSessionCount() const { return sessions_.size(); }

    ViStatus InitWithOptions(ViConstString logicalName, ViBoolean idQuery, ViBoolean reset,
                             ViConstString optionString, ViSession* vi) override;
    ViStatus close(ViSession vi) override;
    ViStatus ConfigureOutputRange(ViSession vi, ViConstString channel, ViInt32 rangeType,
                                  ViReal64 range) override;
    ViStatus ConfigureCurrentLimit(ViSession vi, ViConstString channel, ViInt32 behavior,
                                   ViReal64 limit) override;
    ViStatus ConfigureOVP(ViSession vi, ViConstString channel, ViBoolean enabled,
                          ViReal64 limit) override;
    ViStatus ConfigureTriggerSource(ViSession vi, ViConstString channel, ViInt32 source) override;
    ViStatus ConfigureTriggeredVoltageLevel(ViSession vi, ViConstString channel,
                                            ViReal64 level) override;
    ViStatus ConfigureTriggeredCurrentLimit(ViSession vi, ViConstString channel,
                                            ViReal64 limit) override;
    ViStatus ConfigureVoltageLevel(ViSession vi, ViConstString channel, ViReal64 level) override;
    ViStatus ConfigureOutputEnabled(ViSession vi, ViConstString channel,
                                    ViBoolean enabled) override;
    ViStatus Initiate(ViSession vi) override;
    ViStatus Abort(ViSession vi) override;
    ViStatus SendSoftwareTrigger(ViSession vi) override;
    ViStatus ResetOutputProtection(ViSession vi, ViConstString channel) override;
    ViStatus QueryMaxCurrentLimit(ViSession vi, ViConstString channel, ViReal64 voltageLevel,
                                  ViReal64* maxCurrentLimit) override;
    ViStatus QueryMaxVoltageLevel(ViSession vi, ViConstString channel, ViReal64 currentLimit,
                                  ViReal64* maxVoltageLevel) override;
    ViStatus QueryOutputState(ViSession vi, ViConstString channel, ViInt32 outputState,
                              ViBoolean* inState) override;
    ViStatus Measure(ViSession vi, ViConstString channel, ViInt32 measurementType,
                     ViReal64* measurement) override;
    ViStatus GetAttributeViBoolean(ViSession vi, ViConstString channel, ViAttr id,
                                   ViBoolean* value) override;
    ViStatus GetAttributeViInt32(ViSession vi, ViConstString channel, ViAttr id,
                                 ViInt32* value) override;
    ViStatus GetAttributeViReal64(ViSession vi, ViConstString channel, ViAttr id,
                                  ViReal64* value) override;
    ViStatus GetAttributeViSession(ViSession vi, ViConstString channel, ViAttr id,
                                   ViSession* value) override;
    ViStatus GetAttributeViString(ViSession vi, ViConstString channel, ViAttr id,
                                  ViInt32 bufferSize, ViChar* value) override;
    ViStatus CheckAttributeViBoolean(ViSession vi, ViConstString channel, ViAttr id,
                                     ViBoolean value) override;
    ViStatus CheckAttributeViInt32(ViSession vi, ViConstString channel, ViAttr id,
                                   ViInt32 value) override;
    ViStatus CheckAttributeViReal64(ViSession vi, ViConstString channel, ViAttr id,
                                    ViReal64 value) override;
    ViStatus CheckAttributeViSession(ViSession vi, ViConstString channel, ViAttr id,
                                     ViSession value) override;
    ViStatus CheckAttributeViString(ViSession vi, ViConstString channel, ViAttr id,
                                    ViConstString value) override;
    ViStatus WriteInstrData(ViSession vi, ViConstString command) override;
    ViStatus QueryInstrData(ViSession vi, ViConstString query, ViInt32 bufferSize,
                            ViChar reply[]) override;
    ViStatus error_query(ViSession vi, ViInt32* errorCode, ViChar errorMessage[]) override;
    /// The session's own text for status; else the class driver's; else, where vi names no open
    /// session, the text of a registered driver's table.
    ViStatus error_message(ViSession vi, ViStatus status, ViChar message[]) override;

private:
    template <class Call>
    ViStatus Route(ViSession vi, Call&& call);
    ViStatus Fail(ViStatus status, std::string elaboration);

    struct Registered {
        SpecificDriverFactory factory;
        std::span<const StatusText> statusTexts;
    };

    StoreLoader loader_;
    std::map<std::string, Registered, std::less<>> drivers_;
    std::map<ViSession, std::unique_ptr<ISpecificDriver>> sessions_;
    ViSession nextHandle_ = 1;
    /// Elaboration of the last failure that has no session to carry it (a failed Init).
    std::string elaboration_;
};

/// Copies text into a caller buffer the way the class driver does for every string it returns:
/// cut to size - 1 characters and NUL-terminated. Returns 0, or the size needed (text plus NUL)
/// when the buffer was too small or size is 0.
ViStatus CopyToBuffer(std::string_view text, ViInt32 size, ViChar* buffer);

}  // namespace tqivi
