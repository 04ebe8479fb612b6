// The run loop: drives the core's headless event loop by a clock until a time has passed or the
// user interrupts, and the clock seam that lets tests run it without waiting.
#pragma once

#include <chrono>
#include <csignal>
#include <functional>

#include "tqivi/timer.h"

namespace tqivi::cli {

/// Where the run loop reads the time and waits.
class WaitClock {
public:
    virtual ~WaitClock() = default;
    /// A monotonic time.
    virtual std::chrono::milliseconds Now() = 0;
    /// Waits about duration; may return early (a signal arrived).
    virtual void Wait(std::chrono::milliseconds duration) = 0;
};

/// The steady clock, waiting with nanosleep so that Ctrl-C cuts a wait short.
class WallClock final : public WaitClock {
public:
    std::chrono::milliseconds Now() override;
    void Wait(std::chrono::milliseconds duration) override;
};

/// Set by the SIGINT handler; the loop ends when it is non-zero.
using InterruptFlag = volatile std::sig_atomic_t;

enum class RunEnd { Completed, Interrupted };

/// Waits for the loop's next tick (or the end), then advances the loop by the time that really
/// passed, until duration of loop time has passed; calls advanced after every step. A timer
/// that fell due more than once in a step (the step ran late) fires as missed says: once,
/// resuming its period from then (FireOnce: a run of a given length), or at each of its times
/// (DeliverEach: ticks timed from the start, so a run of N periods sees N ticks however late
/// the steps). The flag is looked at before every wait, and waits last at most 100 ms, so
/// Ctrl-C ends a run promptly.
RunEnd RunFor(HeadlessEventLoop& loop, WaitClock& clock, std::chrono::milliseconds duration,
              const InterruptFlag* interrupted, const std::function<void()>& advanced,
              HeadlessEventLoop::Missed missed = HeadlessEventLoop::Missed::FireOnce);

}  // namespace tqivi::cli
