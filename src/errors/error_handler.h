// HandleError and the error frame that every public member and user-facing handler runs in.
#pragma once

#include <string_view>
#include <type_traits>

namespace tqivi {

class CIviErrorReport;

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
void HandleError(std::string_view procedure, ErrorMode mode, CIviErrorReport* reporter);

/// Runs body; on any failure hands it to HandleError and, unless that raises, returns the
/// result type's zero value.
template <class Body>
auto ErrorFrame(std::string_view procedure, ErrorMode mode, CIviErrorReport* reporter, Body&& body)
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
