// CIviErrorReport: folds, announces and raises errors; holds the driver session and its state.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "errors/error_handler.h"
#include "errors/error_source.h"
#include "tqivi/class_driver.h"
#include "tqivi/enums.h"
#include "tqivi/error.h"
#include "tqivi/session_server.h"
#include "tqivi/signal.h"
#include "tqivi/user_interface.h"

namespace tqivi {

/// Session states; operations name the states they refuse as a bit mask.
enum SessionState : std::int32_t {
    kStateNotInitialized = 1,
    kStateInitialized = 2,
    kStateConfigured = 4,
    kStateBusy = 8,
};

/// Flags of IviCheckError.
enum IviCheckFlags : std::int32_t {
    kCheckUnsupportedIsSuccess = 1,
    kCheckAttributeUnsupportedIsSuccess = 2,
    kCheckNoRaise = 4,
    kCheckQuiet = 8,
    kCheckNoElaboration = 16,
    kCheckOnlyUnsupported = 32,
};

class CIviErrorReport final : public IErrorAnnouncer {
public:
    explicit CIviErrorReport(std::shared_ptr<IIviDCPwr> driver = nullptr,
                             const SessionServerFactory& serverFactory = {});
    CIviErrorReport(const CIviErrorReport&) = delete;
    CIviErrorReport& operator=(const CIviErrorReport&) = delete;

    // ---- error side -------------------------------------------------------------------------
    bool ExceptionOnError() const { return exceptionOnError_; }
    void SetExceptionOnError(bool value) { exceptionOnError_ = value; }

    /// Raises table error code (negative) with the message, " (", source, ")" and, when status is
    /// a driver error, two blanks and the driver's message.
    [[noreturn]] void DoStdError(std::int32_t code, const ErrorSource& source, ViStatus status = 0,
                                 std::string_view callText = {});
    /// The table error DoStdError raises, without a driver status; for objects not attached to
    /// a reporter.
    static TQIviError TableError(std::int32_t code, const ErrorSource& source);
    /// Checks a driver status: raises errors, announces warnings, records the folded code.
    void IviCheckError(ViStatus status, const ErrorSource& source, std::int32_t flags = 0,
                       std::string_view callText = {});
    std::string FormatIviMessage(ViStatus status, std::string_view callText, bool elaboration);
    /// Announces AllError then Error, then keeps the three as the last error record.
    void RaiseErrorEvents(std::int32_t code, const std::string& source,
                          const std::string& description) override;
    std::int32_t GetLastIviError() const { return lastIviError_; }
    static std::int32_t MapIviError(ViStatus status);
    /// Raises the error being handled again, unchanged. Call only inside a catch block.
    [[noreturn]] static void ReRaise() { throw; }
    /// 0 for "function not supported", any other status unchanged.
    static ViStatus FilterStatus(ViStatus status);

    std::int32_t LastErrorCode() const { return lastErrorCode_; }
    const std::string& LastErrorSource() const { return lastErrorSource_; }
    const std::string& LastErrorDescription() const { return lastErrorDescription_; }

    const std::string& ObjectPath() const { return objectPath_; }
    /// JoinPath of the name and "".
    void SetPath(std::string_view name);

    IUserInterface& UserInterface() override { return *userInterface_; }
    void SetUserInterface(std::shared_ptr<IUserInterface> ui);

    // ---- session side -----------------------------------------------------------------------
    std::int32_t State() const { return state_; }
    void SetState(std::int32_t state);
    ViSession hSession() const;
    void SethSession(ViSession handle);
    bool UsingSessionMgr() const { return sessionServer_ != nullptr; }
    bool IsInitialized() const;
    /// The class driver of the open session: the shared session's while one is held (its calls
    /// run in the server), otherwise the control's own.
    IIviDCPwr& Driver() { return iviSession_ ? iviSession_->Driver() : *driver_; }
    /// The class driver and the session server, for a second reporter that opens its own
    /// sessions through the same ones.
    const std::shared_ptr<IIviDCPwr>& SharedDriver() const { return driver_; }
    const std::shared_ptr<ISessionServer>& SessionServer() const { return sessionServer_; }

    /// Opens a session to logicalName (the last one when empty; the name used is written back).
    void Init(std::string& logicalName, bool doIdQuery, bool doReset, std::string_view optionString,
              std::int32_t reInitBehavior);
    /// Closes the session; errors are raised only when reRaise is true.
    void CloseSession(bool reRaise);
    /// The state gate: raises the error of the current state when its bit is in forbiddenMask,
    /// otherwise returns the current state and enters Busy when asked.
    std::int32_t CheckForValidState(std::int32_t forbiddenMask, const ErrorSource& source,
                                    bool enterBusy);

    /// Runs one instrument operation under the gate: Busy while it runs, the state found before
    /// put back afterwards, also when it fails. The call runs only when that state is positive.
    template <class Call>
    void Guarded(std::int32_t forbiddenMask, const ErrorSource& source, Call&& call) {
        const std::int32_t previous = CheckForValidState(forbiddenMask, source, true);
        try {
            if (previous > 0) call();
        } catch (...) {
            SetState(previous);
            throw;
        }
        SetState(previous);
    }

    // ---- notifications, in this order -------------------------------------------------------
    Signal<std::int32_t, const std::string&, const std::string&> Error;
    Signal<std::int32_t, const std::string&, const std::string&> AllError;
    /// (old state, new state), raised before the new state is stored.
    Signal<std::int32_t, std::int32_t> StateChanged;
    Signal<std::int32_t, const std::string&, const std::string&> Warning;
    Signal<> Initialized;
    Signal<> SessionClosed;

private:
    void OpenSession(const std::string& logicalName, bool doIdQuery, bool doReset,
                     std::string_view optionString);
    /// Whether the open session's driver says its connection is gone for good.
    bool ConnectionLost();
    ErrorSource Source(std::string_view operation) const { return {objectPath_, operation}; }

    std::shared_ptr<IIviDCPwr> driver_;
    std::shared_ptr<IUserInterface> userInterface_;
    bool exceptionOnError_ = true;
    std::int32_t lastErrorCode_ = 0;
    std::string lastErrorSource_;
    std::string lastErrorDescription_;
    std::int32_t lastIviError_ = 0;
    std::string rememberedSource_;
    std::string objectPath_;

    std::int32_t state_ = kStateNotInitialized;
    ViSession hSession_ = 0;
    std::shared_ptr<ISessionServer> sessionServer_;
    std::shared_ptr<ISharedSession> iviSession_;
    std::string sessionLogicalName_;
};

}  // namespace tqivi
