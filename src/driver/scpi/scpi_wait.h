// Waiting on a descriptor of an instrument connection, bounded by a deadline and by
// CancelInstrumentWaits: shared by the connections that are file descriptors.
#pragma once

#include <chrono>
#include <string>

#include "driver/scpi/scpi_io.h"

namespace tqivi::scpi {

/// How long a blocking send or receive waits before the wait goes on in poll, which also
/// watches the cancel switch. Most replies come sooner, in one system call.
inline constexpr std::chrono::milliseconds kBlockingSlice{20};

enum class ScpiWait : unsigned char { Ready, TimedOut, Cancelled };

/// Waits until fd is ready for events, the deadline passes or waits are cancelled. A poll error
/// other than EINTR counts as ready: the call that follows reports the descriptor's error.
ScpiWait WaitForDescriptor(int fd, short events, ScpiDeadline deadline);

/// Milliseconds left until deadline, at least 0.
int MillisecondsUntil(ScpiDeadline deadline);

/// The system's text for errno value error.
std::string SystemText(int error);

}  // namespace tqivi::scpi
