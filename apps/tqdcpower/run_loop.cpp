#include "tqdcpower/run_loop.h"

#include <algorithm>
#include <ctime>

namespace tqivi::cli {

namespace {
constexpr std::chrono::milliseconds kLongestWait{100};
}

std::chrono::milliseconds WallClock::Now() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
}

void WallClock::Wait(std::chrono::milliseconds duration) {
    // One nanosleep, not std::this_thread::sleep_for: that one resumes after a signal.
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec wait{};
    wait.tv_sec = static_cast<std::time_t>(seconds.count());
    wait.tv_nsec = static_cast<long>(std::chrono::nanoseconds(duration - seconds).count());
    nanosleep(&wait, nullptr);
}

RunEnd RunFor(HeadlessEventLoop& loop, WaitClock& clock, std::chrono::milliseconds duration,
              const InterruptFlag* interrupted, const std::function<void()>& advanced,
              HeadlessEventLoop::Missed missed) {
    using std::chrono::milliseconds;
    const milliseconds end = loop.Now() + duration;
    milliseconds last = clock.Now();
    while (loop.Now() < end) {
        if (interrupted != nullptr && *interrupted != 0) return RunEnd::Interrupted;
        milliseconds wait = std::min(end - loop.Now(), kLongestWait);
        if (const auto next = loop.TimeToNextTick()) wait = std::min(wait, *next);
        if (wait.count() > 0) clock.Wait(wait);
        const milliseconds now = clock.Now();
        const milliseconds elapsed = std::clamp(now - last, milliseconds{0}, end - loop.Now());
        last = now;
        // With FireOnce, a step that took longer than a period (a slow instrument) fires each
        // timer once and goes on from now: catching up every missed tick would only fall
        // further behind.
        loop.AdvanceBy(elapsed, missed);
        advanced();
    }
    return interrupted != nullptr && *interrupted != 0 ? RunEnd::Interrupted : RunEnd::Completed;
}

}  // namespace tqivi::cli
