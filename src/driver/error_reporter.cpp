/*
 * CIviErrorReport turns driver statuses and table codes into TQIviError exceptions, Warning
 * signals and a recorded last status. IviCheckError first lets its flags turn some statuses into
 * success. It then folds the status, builds a message from the driver's error_message and its
 * error-elaboration attribute, and finally records, announces or throws. DoStdError builds the
 * table message and adds the driver's message when it is given a negative status. The constructor
 * falls back to the default class driver and accepts a session-server factory that throws.
 */
#include "driver/error_reporter.h"

#include <cstdio>
#include <cstring>

#include "driver/ivi_dcpwr_class_driver.h"
#include "errors/error_codes.h"
#include "errors/object_path.h"
#include "tqivi/error.h"

namespace tqivi {

namespace {

/// The text before the first NUL of a driver buffer; empty when the buffer holds no NUL.
std::string TextBeforeNul(const ViChar* buffer, std::size_t size) {
    // memchr is bounded by size, so a buffer with no NUL is never read past its end.
    const void* nul = std::memchr(buffer, '\0', size);
    return nul ? std::string(buffer, static_cast<const ViChar*>(nul)) : std::string();
}

}  // namespace

CIviErrorReport::CIviErrorReport(std::shared_ptr<IIviDCPwr> driver,
                                 const SessionServerFactory& serverFactory)
    : driver_(driver ? std::move(driver) : DefaultClassDriver()),
      userInterface_(std::make_shared<HeadlessUserInterface>()) {
    // Without a factory, or when it throws, there is no session server.
    if (serverFactory) {
        try {
            sessionServer_ = serverFactory();
        } catch (...) {
            sessionServer_.reset();  // no server: sessions are opened directly
        }
    }
}

void CIviErrorReport::SetUserInterface(std::shared_ptr<IUserInterface> ui) {
    // A null interface is ignored and the current one is kept.
    if (ui) userInterface_ = std::move(ui);
}

void CIviErrorReport::SetPath(std::string_view name) { objectPath_ = JoinPath(name, ""); }

TQIviError CIviErrorReport::TableError(std::int32_t code, const ErrorSource& source) {
    std::string whole = source.str();
    // The description is the table message followed by the source in parentheses; the source alone
    // becomes the error's Source.
    std::string text(ErrorMessage(-code));
    text += " (";
    text += whole;
    text += ')';
    return {code, std::move(whole), std::move(text)};
}

void CIviErrorReport::DoStdError(std::int32_t code, const ErrorSource& source, ViStatus status,
                                 std::string_view callText) {
    TQIviError error = TableError(code, source);
    // A status of 0 or more, including the default, raises the table error alone.
    if (status >= 0) throw error;
    std::string text = error.Description() + "  " + FormatIviMessage(status, callText, true);
    throw TQIviError(code, error.Source(), std::move(text));
}

std::int32_t CIviErrorReport::MapIviError(ViStatus status) { return FoldDriverStatus(status); }

ViStatus CIviErrorReport::FilterStatus(ViStatus status) {
    return status == IVI_ERROR_FUNCTION_NOT_SUPPORTED ? VI_SUCCESS : status;
}

void CIviErrorReport::IviCheckError(ViStatus status, const ErrorSource& source, std::int32_t flags,
                                    std::string_view callText) {
    // These flags turn unsupported statuses into success before any folding or reporting.
    if ((flags & kCheckUnsupportedIsSuccess) && status == IVI_ERROR_FUNCTION_NOT_SUPPORTED)
        status = VI_SUCCESS;
    if ((flags & kCheckAttributeUnsupportedIsSuccess) &&
        status == IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED)
        status = VI_SUCCESS;
    if (status == VI_SUCCESS) {
        lastIviError_ = 0;
        return;
    }
    const std::int32_t code = MapIviError(status);
    // FoldDriverStatus returns the status unchanged when no driver family matches; the raw status
    // is recorded and nothing is raised or announced.
    if (code == status) {  // no family matched: nothing to report
        lastIviError_ = status;
        return;
    }
    const bool warning = status > 0;
    // An empty source reuses the last non-empty one given.
    if (!source.empty()) rememberedSource_ = source.str();
    const std::string usedSource = rememberedSource_;
    std::string message = FormatIviMessage(status, callText, !(flags & kCheckNoElaboration));
    // Recorded before reporting, so that a host reading GetLastIviError after a raised error
    // sees the status that caused it.
    lastIviError_ = code;
    // A quiet check only records the code.
    if (flags & kCheckQuiet) return;
    if ((flags & kCheckOnlyUnsupported) && status != IVI_ERROR_FUNCTION_NOT_SUPPORTED) return;
    // Warnings are only announced; errors are thrown unless kCheckNoRaise is set.
    if (warning) {
        Warning(code, usedSource, message);
    } else if (!(flags & kCheckNoRaise)) {
        throw TQIviError(code, usedSource, std::move(message));
    }
}

std::string CIviErrorReport::FormatIviMessage(ViStatus status, std::string_view callText,
                                              bool elaboration) {
    const ViSession session = hSession();
    ViChar buffer[kErrorMessageSize] = {};
    std::string message;
    IIviDCPwr& driver = Driver();
    // If error_message fails, the driver text stays empty, but the code still appears.
    if (driver.error_message(session, status, buffer) == VI_SUCCESS)
        message = TextBeforeNul(buffer, sizeof buffer);
    if (elaboration) {
        ViChar detail[kErrorMessageSize] = {};
        // Elaboration is read without a channel name, from the current session handle.
        driver.GetAttributeViString(session, "", IVIDCPWR_ATTR_ERROR_ELABORATION, kErrorMessageSize,
                                    detail);
        const std::string text = TextBeforeNul(detail, sizeof detail);
        if (!text.empty()) {
            message += ' ';
            message += text;
        }
    }
    char hex[12];
    // A negative status is printed as its unsigned 32-bit pattern; for example, -1 becomes
    // FFFFFFFF.
    std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned>(status));
    std::string result;
    // Result form: "(callText) driver text [IVI Error Code:  HEX]", with the parenthesis left out
    // when callText is empty.
    if (!callText.empty()) {
        result += '(';
        result += callText;
        result += ") ";
    }
    result += message;
    result += status > 0 ? " [IVI Warning Code:  " : " [IVI Error Code:  ";
    result += hex;
    result += ']';
    return result;
}

void CIviErrorReport::RaiseErrorEvents(std::int32_t code, const std::string& source,
                                       const std::string& description) {
    AllError(code, source, description);
    Error(code, source, description);
    // The record is updated after both signals, so their handlers still read the previous error
    // through the LastError getters.
    lastErrorCode_ = code;
    lastErrorSource_ = source;
    lastErrorDescription_ = description;
}

}  // namespace tqivi
