/*
 * Turns a deadline into a poll timeout and waits on a descriptor together with the cancel
 * descriptor, so a cancel wakes the wait at once.
 */
#include "driver/scpi/scpi_wait.h"

#include <poll.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "driver/specific/instrument_waits.h"

namespace tqivi::scpi {

int MillisecondsUntil(ScpiDeadline deadline) {
    // Rounding up makes a deadline 0.3 ms away wait 1 ms rather than 0; the cap at 2^30 keeps the
    // count within an int.
    const auto left =
        std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

std::string SystemText(int error) { return std::strerror(error); }

ScpiWait WaitForDescriptor(int fd, short events, ScpiDeadline deadline) {
    while (true) {
        if (InstrumentWaitsCancelled()) return ScpiWait::Cancelled;
        std::array<pollfd, 2> entries{pollfd{fd, events, 0},
                                      pollfd{InstrumentWaitCancelDescriptor(), POLLIN, 0}};
        // When there is no cancel descriptor (it is negative), only fd is polled.
        const nfds_t count = entries[1].fd >= 0 ? 2 : 1;
        const int ready = ::poll(entries.data(), count, MillisecondsUntil(deadline));
        if (ready > 0 && count == 2 && entries[1].revents != 0) return ScpiWait::Cancelled;
        if (ready > 0) return ScpiWait::Ready;
        if (ready == 0) return ScpiWait::TimedOut;
        // Only EINTR retries; any other poll error is returned as Ready, leaving the caller's own
        // read or write to meet it.
        if (errno != EINTR) return ScpiWait::Ready;
    }
}

}  // namespace tqivi::scpi
