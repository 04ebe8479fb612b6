// The session side of CIviErrorReport: state, gate, Init and CloseSession.
#include <stdexcept>

#include "driver/error_reporter.h"
#include "errors/error_codes.h"
#include "errors/error_handler.h"
#include "errors/save_error_info.h"

namespace tqivi {

void CIviErrorReport::SetState(std::int32_t state) {
    StateChanged(state_, state);
    state_ = state;
}

ViSession CIviErrorReport::hSession() const {
    return iviSession_ ? iviSession_->Handle(1) : hSession_;
}

void CIviErrorReport::SethSession(ViSession handle) {
    if (!iviSession_) hSession_ = handle;
}

bool CIviErrorReport::IsInitialized() const {
    if (sessionServer_) return iviSession_ && iviSession_->IsInitialized();
    return hSession_ != 0;
}

std::int32_t CIviErrorReport::CheckForValidState(std::int32_t forbiddenMask,
                                                 const ErrorSource& source, bool enterBusy) {
    const std::int32_t current = state_;
    if (current & forbiddenMask) {
        switch (current) {
            case kStateNotInitialized:
                DoStdError(-kErrNotInitialized, source);
            case kStateInitialized:
                DoStdError(-kErrNotConfigured, source);
            case kStateBusy:
                DoStdError(-kErrOperationInProgress, source);
            default:
                DoStdError(-kErrInvalidArgument, source);
        }
    }
    if (enterBusy) SetState(kStateBusy);
    return current;
}

void CIviErrorReport::Init(std::string& logicalName, bool doIdQuery, bool doReset,
                           std::string_view optionString, std::int32_t reInitBehavior) {
    bool enteredBusy = false;
    try {
        if (logicalName.empty()) logicalName = sessionLogicalName_;
        if (logicalName != sessionLogicalName_) reInitBehavior = tqiviCloseAndInit;
        if (IsInitialized()) {
            // A session whose connection is gone serves nothing: it is opened again, whatever
            // the behaviour asked for an open one.
            const bool lost = ConnectionLost();
            if (reInitBehavior == tqiviNoOp && !lost) return;
            if (reInitBehavior == tqiviCloseAndInit || lost)
                CloseSession(true);
            else
                DoStdError(-kErrAlreadyInitialized, Source("Init"));
        }
        CheckForValidState(kStateBusy, Source("Init"), true);
        enteredBusy = true;
        OpenSession(logicalName, doIdQuery, doReset, optionString);
        SetState(kStateInitialized);
        sessionLogicalName_ = logicalName;

        // A driver that cannot tell its class version reads 0 and is refused like an old one.
        ViInt32 version = 0;
        Driver().GetAttributeViInt32(
            hSession(), "", IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, &version);
        if (version < 1) DoStdError(-kErrClassSpecVersion, Source("Init"));
        Initialized();
    } catch (...) {
        // Refused while another operation runs: its session and state are not ours to touch.
        if (!enteredBusy && state_ == kStateBusy) throw;
        CIviSaveErrorInfo saved;
        saved.SaveCurrent();
        try {
            CloseSession(false);
        } catch (...) {  // clean-up errors give way to the error that started it
        }
        // A failure while Busy leaves the gate closed to CloseSession; the handle a driver gave
        // back must still not leak.
        if (!iviSession_ && hSession_ != 0) {
            driver_->close(hSession_);
            hSession_ = 0;
        }
        SetState(kStateNotInitialized);
        iviSession_.reset();
        saved.Throw();
    }
}

bool CIviErrorReport::ConnectionLost() {
    ViBoolean lost = VI_FALSE;
    const ViStatus status =
        Driver().GetAttributeViBoolean(hSession(), "", TQIVIDCPWR_ATTR_CONNECTION_LOST, &lost);
    return status == VI_SUCCESS && lost != VI_FALSE;
}

void CIviErrorReport::OpenSession(const std::string& logicalName, bool doIdQuery, bool doReset,
                                  std::string_view optionString) {
    if (sessionServer_) {
        std::string options = std::string("Reset=") + (doReset ? "1" : "0") + "," +
                              "IDQuery=" + (doIdQuery ? "1" : "0");
        if (!optionString.empty()) {
            options += ',';
            options += optionString;
        }
        const std::string key = "IVI::IVIDcPwr::" + logicalName;
        SessionServerCallMarker() = true;
        iviSession_ = sessionServer_->GetSession(key, 0);
        if (!iviSession_) throw std::runtime_error("no session for " + key);
        const SharedSessionInit opened = iviSession_->Initialize(options);
        SessionServerCallMarker() = false;
        // A driver failure is the driver's, reported as on the direct path.
        IviCheckError(opened.status, Source("Init"), 0);
        if (!opened.notice.empty())
            Warning(kErrSessionManager, Source("Init").str(),
                    std::string(ErrorMessage(kErrSessionManager)) + opened.notice);
        return;
    }
    const std::string options(optionString);
    ViSession handle = 0;
    const ViStatus status =
        driver_->InitWithOptions(logicalName.c_str(), doIdQuery ? VI_TRUE : VI_FALSE,
                                 doReset ? VI_TRUE : VI_FALSE, options.c_str(), &handle);
    hSession_ = handle;  // kept before the check so that a failure path can close it
    IviCheckError(status, Source("Init"), 0);
}

void CIviErrorReport::CloseSession(bool reRaise) {
    // A refusal by the gate leaves the state alone: while Busy it belongs to the running
    // operation, and when not initialised there is nothing to reset.
    try {
        CheckForValidState(kStateNotInitialized | kStateBusy, Source("CloseSession"), true);
    } catch (...) {
        if (reRaise) throw;
        return;
    }
    try {
        if (sessionServer_) {
            iviSession_.reset();
        } else {
            const ViStatus status = driver_->close(hSession_);
            hSession_ = 0;
            IviCheckError(status, Source("CloseSession"), 0);
        }
        SetState(kStateNotInitialized);
        SessionClosed();
    } catch (...) {
        SetState(kStateNotInitialized);
        iviSession_.reset();
        if (reRaise) throw;
    }
}

}  // namespace tqivi
