#include "driver/specific/instrument_waits.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>

namespace tqivi {

namespace {

/// Made before main, so that a signal handler never runs the first initialisation. The one
/// piece of process-wide state besides the timer registry and the default class driver: a
/// signal handler can reach nothing else.
const int kCancelDescriptor = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);

}  // namespace

int InstrumentWaitCancelDescriptor() noexcept { return kCancelDescriptor; }

void CancelInstrumentWaits() noexcept {
    if (kCancelDescriptor < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto written = ::write(kCancelDescriptor, &one, sizeof one);
}

void ResumeInstrumentWaits() noexcept {
    if (kCancelDescriptor < 0) return;
    std::uint64_t count = 0;
    [[maybe_unused]] const auto read = ::read(kCancelDescriptor, &count, sizeof count);
}

}  // namespace tqivi
