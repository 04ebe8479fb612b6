/*
 * Links the settings store to the error reporter for session, trigger, polling and attribute work.
 * Construct must run before the other members, since store_ and reporter_ start empty. Trigger
 * operations skip a disabled store and pass a state mask to the reporter's Guarded. Polling uses a
 * timer whose ticks run each channel's AutoQuery with the store's flags. Typed attribute reads
 * raise driver errors, while the checks only return whether the driver accepts a value.
 * CheckExtensions compares enabled extension bits with a capability text.
 */
#include "control/driver_io.h"

#include <cstring>

#include "control/settings_store.h"
#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "tqivi/channels.h"

namespace tqivi {

namespace {

// Pairs an extension bit with the word appended to "IviDCPwr" when looking for it in the
// capabilities.
struct ExtensionName {
    std::int32_t bit;
    std::string_view name;
};

// The order in which missing extensions are named.
constexpr ExtensionName kExtensionNames[] = {
    {tqividcpowerMeasurementExt, "Measurement"},
    {tqividcpowerTriggerExt, "Trigger"},
    {tqividcpowerSoftwareTriggerExt, "SoftwareTrigger"},
};

// In milliseconds; used when neither the current nor the saved interval is at least 1.
constexpr std::int32_t kDefaultPollInterval = 1000;

}  // namespace

CIviDCPowerIOImp::CIviDCPowerIOImp() {
    m_oTimer.SetEnabled(true);  // with no interval it does not run yet
    // The connection is kept so the destructor can cut it before the timer's owner goes away.
    timerConnection_ = m_oTimer.Timer.Connect([this] { m_oTimer_Timer(); });
}

CIviDCPowerIOImp::~CIviDCPowerIOImp() {
    // The timer is stopped and disconnected before the session closes, so no tick can poll during
    // teardown.
    m_oTimer.SetEnabled(false);
    timerConnection_ = ScopedConnection();
    try {
        // Asking may fail too: a shared session's server can be gone.
        if (reporter_ && reporter_->IsInitialized()) CloseSession();
    } catch (...) {  // nothing can be reported while the control goes away
        SessionServerCallMarker() = false;
    }
}

void CIviDCPowerIOImp::Construct(std::shared_ptr<CIviDCPowerPropImp> store,
                                 std::shared_ptr<CIviErrorReport> reporter) {
    store_ = std::move(store);
    reporter_ = std::move(reporter);
}

void CIviDCPowerIOImp::SetNewPropSet(std::shared_ptr<CIviDCPowerPropImp> store) {
    store_ = std::move(store);
}

void CIviDCPowerIOImp::Init(bool doIdQuery, bool doReset, std::string_view optionString,
                            std::int32_t reInitBehavior) {
    // A disabled store makes Init do nothing, with no error.
    if (!store_->Enabled()) return;
    std::string name = store_->LogicalName();
    reporter_->Init(name, doIdQuery, doReset, optionString, reInitBehavior);
}

void CIviDCPowerIOImp::CloseSession() {
    // Polling a closed session would only fail every flag of every tick; the next Configure
    // starts it again.
    m_oTimer.SetEnabled(false);
    reporter_->CloseSession(true);
}

template <class Call>
void CIviDCPowerIOImp::TriggerOperation(std::int32_t forbiddenMask, std::string_view operation,
                                        Call&& call) {
    // As with Init, a disabled store skips the operation silently.
    if (!store_->Enabled()) return;
    const ErrorSource source(store_->ObjectPath(), operation);
    reporter_->Guarded(forbiddenMask, source, [&] {
        IIviDCPwr& driver = reporter_->Driver();
        // The driver's status goes through IviCheckError with this operation's source.
        reporter_->IviCheckError(call(driver, reporter_->hSession()), source);
    });
}

void CIviDCPowerIOImp::Initiate() {
    // ~kStateConfigured forbids every state bit except configured, while Abort below forbids only
    // not-initialized and busy.
    TriggerOperation(~kStateConfigured, "Initiate",
                     [](IIviDCPwr& driver, ViSession vi) { return driver.Initiate(vi); });
}

void CIviDCPowerIOImp::Abort() {
    TriggerOperation(kStateNotInitialized | kStateBusy, "Abort",
                     [](IIviDCPwr& driver, ViSession vi) { return driver.Abort(vi); });
}

void CIviDCPowerIOImp::SendSoftwareTrigger() {
    TriggerOperation(~kStateConfigured, "SendSoftwareTrigger", [](IIviDCPwr& driver, ViSession vi) {
        return driver.SendSoftwareTrigger(vi);
    });
}

void CIviDCPowerIOImp::EnableAutoQuery(bool enable) {
    if (enable) {
        // Enabling with current 0 and saved 500 gives 500, with both 0 gives 1000, and with
        // current 250 keeps 250.
        const std::int32_t current = store_->AutoQueryInterval();
        store_->SetAutoQueryInterval(current >= 1          ? current
                                     : savedInterval_ >= 1 ? savedInterval_
                                                           : kDefaultPollInterval);
    } else {
        // Disabling keeps the interval in savedInterval_ so a later enable can restore it.
        savedInterval_ = store_->AutoQueryInterval();
        store_->SetAutoQueryInterval(0);
    }
    autoQuery_ = enable;
    m_oTimer.SetEnabled(enable);
    // Configuring again pushes the settings and restarts the polling with the new interval; it
    // also announces Configured.
    Configure(false);
}

void CIviDCPowerIOImp::m_oTimer_Timer() {
    // The store may be replaced and channels removed by a handler during the pass: hold the
    // store, and re-read the count before each channel.
    const std::shared_ptr<CIviDCPowerPropImp> store = store_;
    // The channel list is read through the held store, so it stays valid even if store_ is
    // replaced.
    const auto& channels = *store->Channels();
    for (std::int32_t i = 0; i < channels.Count(); ++i) {
        const std::shared_ptr<TQIviDCPowerChannel> channel = *(channels.begin() + i);
        try {
            // The flags are read again for each channel, so a change made during the pass applies
            // to the channels after it.
            channel->AutoQuery(store->AutoQueryFlags());
        } catch (...) {  // announced by the channel already; the rest of the pass goes on
        }
    }
}

// ---- attributes -----------------------------------------------------------------------------

std::int16_t CIviDCPowerIOImp::GetAttributeViBoolean(ViAttr id, std::string_view channel) {
    // Copied into a string so the driver gets a NUL-terminated channel name.
    const std::string name(channel);
    ViBoolean value = VI_FALSE;
    reporter_->IviCheckError(
        reporter_->Driver().GetAttributeViBoolean(reporter_->hSession(), name.c_str(), id, &value),
        ErrorSource(store_->ObjectPath(), "GetAttribute"));
    // The driver's ViBoolean is returned widened to int16.
    return static_cast<std::int16_t>(value);
}

std::int32_t CIviDCPowerIOImp::GetAttributeViInt32(ViAttr id, std::string_view channel) {
    const std::string name(channel);
    ViInt32 value = 0;
    reporter_->IviCheckError(
        reporter_->Driver().GetAttributeViInt32(reporter_->hSession(), name.c_str(), id, &value),
        ErrorSource(store_->ObjectPath(), "GetAttribute"));
    return value;
}

double CIviDCPowerIOImp::GetAttributeViReal64(ViAttr id, std::string_view channel) {
    const std::string name(channel);
    ViReal64 value = 0.0;
    reporter_->IviCheckError(
        reporter_->Driver().GetAttributeViReal64(reporter_->hSession(), name.c_str(), id, &value),
        ErrorSource(store_->ObjectPath(), "GetAttribute"));
    return value;
}

std::int32_t CIviDCPowerIOImp::GetAttributeViSession(ViAttr id, std::string_view channel) {
    const std::string name(channel);
    ViSession value = 0;
    reporter_->IviCheckError(
        reporter_->Driver().GetAttributeViSession(reporter_->hSession(), name.c_str(), id, &value),
        ErrorSource(store_->ObjectPath(), "GetAttribute"));
    return static_cast<std::int32_t>(value);
}

std::string CIviDCPowerIOImp::GetAttributeViString(ViAttr id, std::string_view channel) {
    const std::string name(channel);
    // The buffer's size is passed to the driver as its limit.
    std::string buffer(static_cast<std::size_t>(kAttributeStringSize), '\0');
    const ViStatus status = reporter_->Driver().GetAttributeViString(
        reporter_->hSession(), name.c_str(), id, kAttributeStringSize, buffer.data());
    reporter_->IviCheckError(status, ErrorSource(store_->ObjectPath(), "GetAttribute"));
    // The text is cut at the first NUL, so "ABC" followed by NULs gives "ABC"; a buffer without a
    // NUL gives an empty string.
    const void* nul = std::memchr(buffer.data(), '\0', buffer.size());
    buffer.resize(nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - buffer.data())
                      : 0);
    return buffer;
}

template <class Value, class Check>
bool CIviDCPowerIOImp::Accepted(Value value, Check&& check) {
    const ViStatus status = check(reporter_->Driver(), reporter_->hSession(), value);
    // A driver that does not support the check counts as accepting the value; any other failing
    // status gives false and reports nothing.
    return status == VI_SUCCESS || status == IVI_ERROR_FUNCTION_NOT_SUPPORTED;
}

bool CIviDCPowerIOImp::CheckAttributeViBoolean(ViAttr id, bool value, std::string_view channel) {
    const std::string name(channel);
    // The bool becomes VI_TRUE or VI_FALSE before the driver sees it.
    return Accepted(value ? VI_TRUE : VI_FALSE, [&](IIviDCPwr& d, ViSession vi, ViBoolean v) {
        return d.CheckAttributeViBoolean(vi, name.c_str(), id, v);
    });
}

bool CIviDCPowerIOImp::CheckAttributeViInt32(ViAttr id, std::int32_t value,
                                             std::string_view channel) {
    const std::string name(channel);
    return Accepted(value, [&](IIviDCPwr& d, ViSession vi, ViInt32 v) {
        return d.CheckAttributeViInt32(vi, name.c_str(), id, v);
    });
}

bool CIviDCPowerIOImp::CheckAttributeViReal64(ViAttr id, double value, std::string_view channel) {
    const std::string name(channel);
    return Accepted(value, [&](IIviDCPwr& d, ViSession vi, ViReal64 v) {
        return d.CheckAttributeViReal64(vi, name.c_str(), id, v);
    });
}

bool CIviDCPowerIOImp::CheckAttributeViSession(ViAttr id, std::int32_t value,
                                               std::string_view channel) {
    const std::string name(channel);
    // The int32 value is widened to ViSession for the check.
    return Accepted(static_cast<ViSession>(value), [&](IIviDCPwr& d, ViSession vi, ViSession v) {
        return d.CheckAttributeViSession(vi, name.c_str(), id, v);
    });
}

bool CIviDCPowerIOImp::CheckAttributeViString(ViAttr id, std::string_view value,
                                              std::string_view channel) {
    const std::string name(channel);
    // The copy keeps the text alive while the check uses its c_str.
    const std::string text(value);
    return Accepted(text.c_str(), [&](IIviDCPwr& d, ViSession vi, ViConstString v) {
        return d.CheckAttributeViString(vi, name.c_str(), id, v);
    });
}

void CIviDCPowerIOImp::CheckExtensions(std::int32_t extensions, std::string_view capabilities) {
    std::string missing;
    for (const auto& extension : kExtensionNames) {
        // Extensions not enabled are never looked for, so extensions with no known bit set raise
        // nothing.
        if ((extensions & extension.bit) == 0) continue;
        const std::string group = "IviDCPwr" + std::string(extension.name);
        // A plain substring test: with Measurement and Trigger enabled and only
        // "IviDCPwrMeasurement" in the text, missing becomes "Trigger".
        if (capabilities.find(group) != std::string_view::npos) continue;
        if (!missing.empty()) missing += ", ";
        missing += extension.name;
    }
    // Raised only when something is missing; the names join with ", " in table order and are
    // followed by a closing parenthesis.
    if (!missing.empty())
        throw TQIviError(kErrExtensionNotSupported, missing,
                         std::string(ErrorMessage(kMsgExtensionNotSupported)) + missing + ")");
}

}  // namespace tqivi
