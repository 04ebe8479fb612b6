// HandleError and the error frame that every public member and user-facing handler runs in.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

#include "tqivi/user_interface.h"

namespace tqivi {

/// Where the common handler announces an error: the reporter of the object that failed.
class IErrorAnnouncer {
public:
    /// Announces the error (code negative) and keeps it as the last error.
    virtual void RaiseErrorEvents(std::int32_t code, const std::string& source,
                                  const std::string& description) = 0;
    /// Shows the message box of ErrorMode::MessageBox.
    virtual IUserInterface& UserInterface() = 0;

protected:
    ~IErrorAnnouncer() = default;
};

/// What the common handler does after announcing: raise to the caller, nothing more, or show a
/// message box.
enum class ErrorMode : int { Raise = -1, Announce = 0, MessageBox = 1 };

/// Public members pass their store's ExceptionOnError.
constexpr ErrorMode ModeFor(bool exceptionOnError) {
    return exceptionOnError ? ErrorMode::Raise : ErrorMode::Announce;
}

/// Set around every call into the shared session server on this thread, so that the common
/// handler can present the server's own failures as such.
bool& SessionServerCallMarker() noexcept;

/// Maps the error being handled to one control code, announces it through the reporter (when
/// given) and then raises, returns, or shows a message box. Call only inside a catch block.
void HandleError(std::string_view procedure, ErrorMode mode, IErrorAnnouncer* reporter);

/// Runs body; on any failure hands it to HandleError and, unless that raises, returns the
/// result type's zero value.
template <class Body>
auto ErrorFrame(std::string_view procedure, ErrorMode mode, IErrorAnnouncer* reporter, Body&& body)
    -> std::invoke_result_t<Body> {
    using Result = std::invoke_result_t<Body>;
    try {
        return body();
    } catch (...) {
        HandleError(procedure, mode, reporter);
        if constexpr (!std::is_void_v<Result>) return Result{};
    }
}

}  // namespace tqivi
