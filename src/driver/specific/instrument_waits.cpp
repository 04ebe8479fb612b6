#include "driver/specific/instrument_waits.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>

namespace tqivi {

namespace {

/// Made before main, so that a signal handler never runs the first initialisation. The one
/// piece of process-wide state besides the timer registry and the default class driver: a
/// signal handler can reach nothing else.
const int kCancelDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
/// The same switch for a look without a system call, between the receives of a wait.
std::atomic<bool> cancelled{false};
static_assert(std::atomic<bool>::is_always_lock_free, "set from a signal handler");

}  // namespace

int InstrumentWaitCancelDescriptor() noexcept { return kCancelDescriptor; }

bool InstrumentWaitsCancelled() noexcept { return cancelled.load(std::memory_order_relaxed); }

void CancelInstrumentWaits() noexcept {
    cancelled.store(true, std::memory_order_relaxed);
    if (kCancelDescriptor < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(kCancelDescriptor, &one, sizeof one);
}

void ResumeInstrumentWaits() noexcept {
    cancelled.store(false, std::memory_order_relaxed);
    if (kCancelDescriptor < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(kCancelDescriptor, &count, sizeof count);
}

}  // namespace tqivi
