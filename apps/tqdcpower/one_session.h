// InOneSession: Init, one piece of work, CloseSession, for the commands that use a session once.
#pragma once

#include <string_view>

#include "tqivi/dc_power.h"
#include "tqivi/error.h"

namespace tqivi::cli {

/// Opens control's session with initOptions, runs work, and closes the session also when work
/// fails; the first error is the one raised.
template <class Work>
void InOneSession(TQIviDCPower& control, std::string_view initOptions, Work&& work) {
    control.Init(false, false, initOptions, tqiviNoOp);
    try {
        work();
    } catch (const TQIviError&) {
        try {
            control.CloseSession();
        } catch (const TQIviError&) {  // the first error is the one to report
        }
        throw;
    }
    control.CloseSession();
}

}  // namespace tqivi::cli
