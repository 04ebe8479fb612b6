// A clock for the run loop that waits by moving its own time: runs take no wall time.
#pragma once

#include <chrono>

#include "tqdcpower/run_loop.h"

namespace tqivi::cli::test {

class FakeClock final : public WaitClock {
public:
    std::chrono::milliseconds Now() override { return now; }
    void Wait(std::chrono::milliseconds duration) override {
        ++waits;
        now += duration * stretch;
        if (interruptAfterWaits > 0 && waits == interruptAfterWaits) interrupted = 1;
    }

    std::chrono::milliseconds now{1'000'000};
    /// A slow host: every wait lasts this many times as long as asked.
    int stretch = 1;
    int waits = 0;
    /// Plays Ctrl-C during that wait (0: never).
    int interruptAfterWaits = 0;
    InterruptFlag interrupted = 0;
};

}  // namespace tqivi::cli::test
