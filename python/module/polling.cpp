#include "polling.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>

#include "core_call.h"
#include "tqivi/timer.h"

namespace tqivi::python {

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

/// Longest wait between two looks at the clock, the stop request and Ctrl-C.
constexpr milliseconds kLongestWait{50};

// Wall time up to which the loop's ticks were delivered. Guarded by the core lock.
Clock::time_point delivered = Clock::now();

/// Advances the loop by the wall time since the last delivery; returns the time to its next
/// tick. Core lock held.
std::optional<milliseconds> AdvanceToNow() {
    const auto loop = HeadlessEventLoop::Default();
    const Clock::time_point now = Clock::now();
    const milliseconds elapsed = std::chrono::duration_cast<milliseconds>(now - delivered);
    if (elapsed.count() > 0) {
        loop->AdvanceBy(elapsed);
        delivered += elapsed;
    }
    return loop->TimeToNextTick();
}

}  // namespace

void SyncIdleLoop() {
    const auto loop = HeadlessEventLoop::Default();
    if (loop->TimeToNextTick()) return;
    const Clock::time_point now = Clock::now();
    const milliseconds elapsed = std::chrono::duration_cast<milliseconds>(now - delivered);
    if (elapsed.count() > 0) {
        loop->AdvanceBy(elapsed);  // no timer runs: this only moves the time
        delivered += elapsed;
    }
}

namespace {

milliseconds WaitFor(std::optional<milliseconds> next, milliseconds left) {
    milliseconds wait = std::min(left, kLongestWait);
    if (next) wait = std::min(wait, *next);
    return std::max(wait, milliseconds{1});
}

/// The background thread, started by the first user and stopped by the last. Start and Stop may
/// be called from any thread: they run one at a time (a thread that waits for its turn does not
/// hold the GIL), so that one thread alone joins the poller.
class BackgroundPoller {
public:
    // The users are counted at once, in the order of the calls; whichever call takes its turn
    // last makes the thread run or not as the count then says.
    void Start() {
        ++users_;
        if (std::this_thread::get_id() == threadId_) return;  // from one of its callbacks
        const std::unique_lock turn = Turn();
        if (users_ == 0 || (running_ && !StopRequested())) return;
        JoinFinished();  // a thread that ended by itself, or that a callback stopped
        {
            std::lock_guard lock(mutex_);
            stop_ = false;
        }
        running_ = true;
        thread_ = std::thread([this] { Body(); });
    }

    void Stop(bool everyone) {
        // From one of its callbacks: the poller cannot join itself, and its caller may hold the
        // turn while it waits for the poller to end. It only asks to end.
        const bool last = Release(everyone);
        if (std::this_thread::get_id() == threadId_) {
            if (last) RequestStop();
            return;
        }
        const std::unique_lock turn = Turn();
        if (users_ > 0) return;
        RequestStop();
        JoinFinished();
        if (error_) {
            py::error_already_set error = std::move(*error_);
            error_.reset();
            throw error;
        }
    }

    bool Running() const { return running_; }

private:
    /// The right to start or stop, taken without the GIL so that the thread holding it can wait
    /// for the poller, which may need the GIL to end.
    std::unique_lock<std::mutex> Turn() {
        py::gil_scoped_release release;
        return std::unique_lock(turn_);
    }

    /// Counts a user off; true when none is left.
    bool Release(bool everyone) {
        if (users_ > 0) --users_;
        if (everyone) users_ = 0;
        return users_ == 0;
    }

    bool StopRequested() {
        std::lock_guard lock(mutex_);
        return stop_;
    }

    void RequestStop() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
    }

    void JoinFinished() {
        if (!thread_.joinable()) return;
        py::gil_scoped_release release;
        thread_.join();
    }

    void Body() {
        threadId_ = std::this_thread::get_id();
        for (;;) {
            std::optional<milliseconds> next;
            std::optional<py::error_already_set> pending;
            {
                CoreEntry entry(Gil::NotHeld);
                try {
                    next = AdvanceToNow();
                } catch (...) {  // the loop refuses only calls from inside a tick: not ours
                }
                pending = entry.TakePending();
            }
            if (pending) {
                // The first exception of a callback ends the polling; Stop raises it.
                py::gil_scoped_acquire gil;
                error_ = std::move(pending);
                break;
            }
            std::unique_lock lock(mutex_);
            if (wake_.wait_for(lock, WaitFor(next, kLongestWait), [this] { return stop_; })) break;
        }
        threadId_ = std::thread::id();
        running_ = false;
    }

    std::mutex turn_;  // held by the one Start or Stop running
    std::thread thread_;
    std::atomic<std::thread::id> threadId_;  // of the running poller
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::atomic<bool> running_{false};
    int users_ = 0;  // the GIL guards it
    std::optional<py::error_already_set> error_;
};

BackgroundPoller& Poller() {
    static auto* poller = new BackgroundPoller;  // lives past the interpreter's last call
    return *poller;
}

}  // namespace

void ProcessEvents() {
    CallCore(Gil::Keep, [] { AdvanceToNow(); });
}

void Run(double seconds) {
    if (!(seconds >= 0.0)) throw py::value_error("seconds must be 0 or more");
    const Clock::time_point end = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                                     std::chrono::duration<double>(seconds));
    for (;;) {
        const std::optional<milliseconds> next = CallCore(Gil::Keep, [] { return AdvanceToNow(); });
        const Clock::time_point now = Clock::now();
        if (now >= end) return;
        const auto left = std::chrono::ceil<milliseconds>(end - now);
        {
            py::gil_scoped_release release;
            std::this_thread::sleep_for(WaitFor(next, left));
        }
        if (PyErr_CheckSignals() != 0) throw py::error_already_set();
    }
}

void StartBackground() { Poller().Start(); }
void StopBackground() { Poller().Stop(false); }
bool BackgroundRunning() { return Poller().Running(); }
void ShutDownBackground() { Poller().Stop(true); }

}  // namespace tqivi::python
