// The error frame of every attribute and command: a component error leaves as a Tango
// exception whose reason carries our number ("TQIvi-31601") and whose description our message.
#pragma once

#include <tango.h>

#include <string>
#include <utility>

#include "tqivi/error.h"

namespace tqtango {

/// The reason of the Tango exception for a component error numbered so (negative, as the
/// control raises it).
inline std::string ErrorReason(std::int32_t number) { return "TQIvi" + std::to_string(number); }

template <class Body>
auto Framed(const std::string& origin, Body&& body) -> decltype(body()) {
    try {
        return std::forward<Body>(body)();
    } catch (const tqivi::TQIviError& error) {
        Tango::DevErrorList errors(1);
        errors.length(1);
        errors[0].reason = Tango::string_dup(ErrorReason(error.Number()).c_str());
        errors[0].desc = Tango::string_dup(error.Description().c_str());
        errors[0].origin =
            Tango::string_dup((error.Source().empty() ? origin : error.Source()).c_str());
        errors[0].severity = Tango::ERR;
        throw Tango::DevFailed(errors);
    }
}

}  // namespace tqtango
