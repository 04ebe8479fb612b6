// The process's cancel switch for waits on instruments, as a descriptor a wait can poll.
#pragma once

#include "tqivi/instrument_waits.h"

namespace tqivi {

/// An eventfd readable while waits are cancelled (see CancelInstrumentWaits); -1 when the
/// system could not make one, and then nothing cancels.
int InstrumentWaitCancelDescriptor() noexcept;
/// Whether waits are cancelled now; a look at a flag, no system call.
bool InstrumentWaitsCancelled() noexcept;

}  // namespace tqivi
