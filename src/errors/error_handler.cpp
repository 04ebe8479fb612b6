/*
 * Turns the exception in flight into one control code and reports it. DescribeCurrentException
 * gives the record, MapFault the code, and two special cases may rewrite the description. The
 * reporter then gets the negated code, and the mode chooses between a message box, a thrown
 * TQIviError and a plain return. The thread-local marker is shared with the code around
 * session-server calls, and HandleError clears it whenever it finds it set.
 */
#include "errors/error_handler.h"

#include <string>

#include "errors/error_codes.h"
#include "errors/fault_mapping.h"
#include "tqivi/error.h"

namespace tqivi {

bool& SessionServerCallMarker() noexcept {
    // thread_local keeps a server call on one thread from relabelling an error raised on another.
    thread_local bool marker = false;
    return marker;
}

namespace {

constexpr std::string_view kDefaultProcedure = "TQIviDCPower";
constexpr std::int32_t kRaisedHelpContext = 200;

/// The text before the first line break; the whole text when there is none or it starts with one.
std::string_view FirstLine(std::string_view text) {
    // For example, "a\r\nb" gives "a", while "\nabc" starts with a break and is returned whole.
    const auto end = text.find_first_of("\r\n");
    return end == std::string_view::npos || end == 0 ? text : text.substr(0, end);
}

}  // namespace

void HandleError(std::string_view procedure, ErrorMode mode, IErrorAnnouncer* reporter) {
    const ErrorRecord error = DescribeCurrentException();
    std::int32_t code = MapFault(error.number);
    std::string description = error.description;

    bool& serverCall = SessionServerCallMarker();
    if (serverCall) {
        // The marker is cleared even when the code is left alone, so the next error on this thread
        // is not blamed on the server. Only an unexpected code is rewritten: a plain
        // std::exception, for example, becomes kErrSessionManager with "Session Manager: "
        // followed by the first line of its what().
        serverCall = false;
        if (code == kErrUnexpected) {
            code = kErrSessionManager;
            description = std::string(ErrorMessage(kErrSessionManager)) +
                          std::string(FirstLine(error.description));
        }
    }
    if (code == kErrExtensionNotSupported) {
        // The description becomes the fragment ending in "(", then the failing error's own source,
        // then ")".
        description = std::string(ErrorMessage(kMsgExtensionNotSupported)) + error.source + ")";
    }
    const std::string source(procedure.empty() ? kDefaultProcedure : procedure);

    // The error is announced before the mode acts, so a raised error has already gone through the
    // reporter's events and is kept as its last error.
    if (reporter != nullptr) reporter->RaiseErrorEvents(-code, source, description);

    switch (mode) {
        case ErrorMode::MessageBox:
            if (reporter != nullptr) {
                reporter->UserInterface().ShowMessageBox(
                    MessageBoxRequest{source,
                                      std::string(ErrorMessage(kMsgErrorBoxStart)) +
                                          std::to_string(code) + ":  " + description,
                                      std::string(kHelpFile), code});
            }
            return;
        case ErrorMode::Raise:
            // The thrown help context is always 200, while the message box passes the code itself
            // as its help context.
            throw TQIviError(-code, source, description, std::string(kHelpFile),
                             kRaisedHelpContext);
        case ErrorMode::Announce:
            return;
    }
}

}  // namespace tqivi
