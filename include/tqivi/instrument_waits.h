// Ending waits on instruments from the host: Ctrl-C in a console, a Stop button in a window.
#pragma once

#include "tqivi/export.h"

namespace tqivi {

/// Ends every wait on an instrument in progress or begun later (a reply, a connection), in any
/// session of the process, until ResumeInstrumentWaits: at once in the thread that takes the
/// signal whose handler calls it, within 20 ms in any other. The call that waited fails with
/// its driver's "cancelled" status. Safe to call from a signal handler and from any thread.
TQIVI_EXPORT void CancelInstrumentWaits() noexcept;

/// Lets waits on instruments run again after CancelInstrumentWaits.
TQIVI_EXPORT void ResumeInstrumentWaits() noexcept;

}  // namespace tqivi
