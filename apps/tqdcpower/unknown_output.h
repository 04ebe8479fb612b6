// UnknownOutputNote: for an output the instrument does not have (error -31617), what its driver
// said of it, which names the outputs it has; the host prints it under the component's message.
#pragma once

#include <string>

#include "tqivi/dc_power.h"
#include "tqivi/signal.h"

namespace tqivi::cli {

class UnknownOutputNote {
public:
    /// Listens to control's IviError: the driver's account is read when the error is
    /// announced, while the session that saw it is open.
    explicit UnknownOutputNote(TQIviDCPower& control);
    UnknownOutputNote(const UnknownOutputNote&) = delete;
    UnknownOutputNote& operator=(const UnknownOutputNote&) = delete;

    /// `the driver says: channel "Foo" is not an output of this supply (outputs: Channel1,
    /// Channel2)`; empty when no output was unknown or the driver said nothing.
    const std::string& Text() const { return text_; }

private:
    std::string text_;
    ScopedConnection connection_;
};

}  // namespace tqivi::cli
