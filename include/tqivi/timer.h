// Timers and event loops: CTimer, the process-wide timer registry, the timer-service interface a
// host with its own event loop implements, and the headless loop for hosts without one.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>

#include "tqivi/export.h"
#include "tqivi/signal.h"

namespace tqivi {

/// What the platform offers for timers: periodic timers whose ticks arrive on the host's thread.
class TQIVI_EXPORT ITimerService {
public:
    using TickCallback = std::function<void(std::uint32_t timerId)>;
    virtual ~ITimerService() = default;
    /// Starts a periodic timer; returns its identifier, or 0 when no timer is available.
    virtual std::uint32_t StartTimer(std::int32_t periodMs, TickCallback onTick) = 0;
    virtual void KillTimer(std::uint32_t timerId) = 0;
};

/// A timer owned by one user (the polling, the automatic configure, a panel).
class TQIVI_EXPORT CTimer {
public:
    CTimer() = default;
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;
    /// Kills a running system timer. Safe from inside this timer's own Timer handler.
    ~CTimer();

    std::uint32_t TimerID() const { return timerId_; }
    bool Enabled() const { return enabled_; }
    /// Starts (with a non-zero Interval) or stops the system timer; the same value does nothing.
    void SetEnabled(bool enabled);
    std::int32_t Interval() const { return interval_; }
    /// Restarts a running timer with the new period; 0 stops it; the same value does nothing.
    void SetInterval(std::int32_t intervalMs);
    /// Fires once after periodMs, whatever Enabled and Interval say; replaces a running timer.
    void OneShot(std::int32_t periodMs);
    /// Delivers one tick; drops it while a tick is being delivered.
    void RaiseTimer();

    Signal<> Timer;

private:
    friend class CTimerRegistry;

    std::uint32_t timerId_ = 0;
    bool enabled_ = false;
    std::int32_t interval_ = 0;
    bool oneShot_ = false;  // cleared when the one-shot fires or a periodic start replaces it
    bool inTick_ = false;
    /// Set while a tick is delivered: the destructor raises it so RaiseTimer leaves `this` alone.
    bool* destroyedDuringTick_ = nullptr;
    /// The service the system timer runs on while TimerID is not 0.
    std::shared_ptr<ITimerService> runningOn_;
};

/// One per process: the timers that have a running system timer, found by their service and
/// identifier in constant time, so a tick costs the same with 8 timers running or 1024.
class TQIVI_EXPORT CTimerRegistry {
public:
    static CTimerRegistry& Instance();
    CTimerRegistry(const CTimerRegistry&) = delete;
    CTimerRegistry& operator=(const CTimerRegistry&) = delete;

    /// The service timers start on; the process-wide headless loop until a host sets another.
    ITimerService& Service();
    /// Later starts use service (null: the process-wide headless loop). Timers already running
    /// stay on the service they started on until they stop.
    void SetService(std::shared_ptr<ITimerService> service);

    /// Starts a system timer for timer; raises "No timers available" when the platform refuses.
    /// A system timer the timer still runs (a pending one-shot) is stopped first, so the list
    /// never holds a timer twice.
    std::uint32_t Start(CTimer& timer, std::int32_t periodMs);
    /// Kills the timer's system timer, sets its TimerID to 0 and removes it from the list.
    void Stop(CTimer& timer);
    /// The service's tick callback: the first timer with this identifier gets RaiseTimer (its
    /// handler's errors ignored); an identifier nobody holds is killed.
    void Tick(std::uint32_t timerId);
    std::size_t RunningCount() const { return running_.size(); }

private:
    /// Identifiers are only unique per service, so a running timer is known by both.
    struct Key {
        const ITimerService* service;
        std::uint32_t id;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const noexcept {
            return std::hash<const void*>()(key.service) ^
                   (std::size_t{key.id} * 0x9E3779B97F4A7C15u);
        }
    };

    CTimerRegistry();
    void Deliver(ITimerService& from, std::uint32_t timerId);

    std::shared_ptr<ITimerService> service_;
    std::unordered_map<Key, CTimer*, KeyHash> running_;
};

/// The core's event loop for hosts without a platform loop (the command-line host, tests).
/// Time is virtual: the owner advances it, so tests drive time explicitly and the command-line
/// host advances it by the wall clock between its own waits.
class TQIVI_EXPORT HeadlessEventLoop final : public ITimerService {
public:
    using Clock = std::chrono::steady_clock;

    /// What AdvanceBy does with a timer that fell due more than once in the step.
    enum class Missed {
        /// Every due tick, at its own time: for tests stepping virtual time.
        DeliverEach,
        /// One tick per overdue timer, its period resumed from the end of the step: for a loop
        /// that follows the wall clock and stalled (a slow tick, a loaded machine), as desktop
        /// toolkits' timers do, so polling never falls behind without limit.
        FireOnce,
    };

    /// The process-wide loop, installed as the registry's service by default.
    static std::shared_ptr<HeadlessEventLoop> Default();

    /// Identifiers are never 0 and never reused while their timer runs; a period below 1 ms
    /// counts as 1 ms; the first tick falls due one period from now.
    std::uint32_t StartTimer(std::int32_t periodMs, TickCallback onTick) override;
    /// An identifier that does not run is ignored.
    void KillTimer(std::uint32_t timerId) override;

    /// Moves virtual time forward by delta, delivering the ticks that fall due (each of them, or
    /// one per timer, as missed says) in time order, ties in start order. A timer started or
    /// killed by a tick handler takes effect at once. A negative delta throws
    /// std::invalid_argument; a call from inside a tick handler throws std::logic_error and
    /// leaves time and timers untouched. An exception from a callback leaves time at that tick.
    /// Each tick costs O(log n) in the number of running timers.
    void AdvanceBy(std::chrono::milliseconds delta, Missed missed = Missed::DeliverEach);
    /// Time from now until the next tick; none when no timer runs.
    std::optional<std::chrono::milliseconds> TimeToNextTick() const;
    std::chrono::milliseconds Now() const { return now_; }
    std::size_t ActiveTimers() const;
    /// At most this many timers run at once; further starts are refused (0 = no limit).
    void SetCapacity(std::size_t capacity) { capacity_ = capacity; }

private:
    struct Entry {
        std::chrono::milliseconds period;
        std::chrono::milliseconds due;
        std::uint64_t startOrder;
        TickCallback onTick;
    };
    /// (due time, start order, identifier): the first element is the next tick.
    using Due = std::tuple<std::chrono::milliseconds, std::uint64_t, std::uint32_t>;

    std::unordered_map<std::uint32_t, Entry> entries_;
    std::set<Due> queue_;
    std::chrono::milliseconds now_{0};
    std::uint32_t nextId_ = 1;
    std::uint64_t nextStartOrder_ = 0;
    std::size_t capacity_ = 0;
    bool advancing_ = false;
};

}  // namespace tqivi
