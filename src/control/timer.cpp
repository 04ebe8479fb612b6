/*
 * CTimer objects receive periodic ticks from an ITimerService through the single CTimerRegistry.
 * SetEnabled, SetInterval and OneShot ask the registry to start or stop a service timer. The
 * registry keys each running CTimer by the service's address and the id that service returned; on
 * a tick it looks the timer up and calls RaiseTimer, which emits the Timer signal. Each timer
 * keeps a shared_ptr to the service it was started on, so Stop kills the id there even after
 * SetService has swapped the service. HeadlessEventLoop is the default service: a virtual clock
 * whose AdvanceBy fires due timers in order of due time, then start order.
 */
#include "tqivi/timer.h"

#include <algorithm>
#include <stdexcept>

#include "tqivi/error.h"

namespace tqivi {

namespace {
// Status carried by the TQIviError that Start throws when the service returns id 0.
constexpr std::uint32_t kNoTimersAvailable = 0x80047925u;
}  // namespace

// ---- CTimer ----------------------------------------------------------------------------------

CTimer::~CTimer() {
    // A RaiseTimer running on this object points this at a flag in its own frame; setting the flag
    // stops its guard from writing into the destroyed timer.
    if (destroyedDuringTick_ != nullptr) *destroyedDuringTick_ = true;
    // Stopping erases the registry entry, so a late tick for this id finds nothing and is killed
    // rather than delivered to freed memory.
    if (timerId_ != 0) CTimerRegistry::Instance().Stop(*this);
}

void CTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    // With interval 0 only the flag is recorded; the timer starts once SetInterval gives a nonzero
    // period.
    if (interval_ == 0) return;
    if (enabled) {
        // An enabled timer is periodic, so any pending one-shot becomes a repeating timer.
        oneShot_ = false;
        CTimerRegistry::Instance().Start(*this, interval_);
    } else if (timerId_ != 0) {
        CTimerRegistry::Instance().Stop(*this);
    }
}

void CTimer::SetInterval(std::int32_t intervalMs) {
    if (intervalMs == interval_) return;
    interval_ = intervalMs;
    // A running timer, one-shot included, is stopped on every interval change; it restarts only if
    // the new interval is nonzero and the timer is enabled.
    if (timerId_ != 0) CTimerRegistry::Instance().Stop(*this);
    if (intervalMs != 0 && enabled_) {
        oneShot_ = false;
        CTimerRegistry::Instance().Start(*this, intervalMs);
    }
}

void CTimer::OneShot(std::int32_t periodMs) {
    CTimerRegistry::Instance().Start(*this, periodMs);
    // Set after Start, so a throwing Start leaves the flag unchanged. The timer runs even when
    // disabled, and RaiseTimer stops it before emitting.
    oneShot_ = true;
}

void CTimer::RaiseTimer() {
    // A tick arriving while a handler of this timer is still running is dropped.
    if (inTick_) return;
    inTick_ = true;
    bool destroyed = false;
    destroyedDuringTick_ = &destroyed;
    // A handler may throw or destroy this timer; the guard then clears nothing that is gone.
    struct TickGuard {
        CTimer& timer;
        const bool& destroyed;
        ~TickGuard() {
            if (destroyed) return;
            timer.inTick_ = false;
            timer.destroyedDuringTick_ = nullptr;
        }
    } guard{*this, destroyed};

    if (oneShot_) {
        oneShot_ = false;
        // Stopped before Emit so that a handler can start the timer again without the restart
        // being undone afterwards.
        CTimerRegistry::Instance().Stop(*this);
    }
    Timer.Emit();
}

// ---- CTimerRegistry --------------------------------------------------------------------------

CTimerRegistry::CTimerRegistry() : service_(HeadlessEventLoop::Default()) {}

CTimerRegistry& CTimerRegistry::Instance() {
    static CTimerRegistry registry;
    return registry;
}

ITimerService& CTimerRegistry::Service() { return *service_; }

void CTimerRegistry::SetService(std::shared_ptr<ITimerService> service) {
    // A null service restores the default loop; timers already running stay on their old service
    // through runningOn_.
    service_ = service ? std::move(service) : HeadlessEventLoop::Default();
}

std::uint32_t CTimerRegistry::Start(CTimer& timer, std::int32_t periodMs) {
    if (timer.timerId_ != 0) Stop(timer);
    // The local copy keeps the service alive for the rest of this call.
    std::shared_ptr<ITimerService> service = service_;
    ITimerService& from = *service;
    const std::uint32_t id =
        service->StartTimer(periodMs, [this, &from](std::uint32_t tick) { Deliver(from, tick); });
    if (id == 0) {
        throw TQIviError(static_cast<std::int32_t>(kNoTimersAvailable), "CTimer",
                         "No timers available");
    }
    // Nothing is recorded until the id is known to be valid; the old id was already stopped above.
    timer.timerId_ = id;
    timer.runningOn_ = std::move(service);
    running_[Key{&from, id}] = &timer;
    return id;
}

void CTimerRegistry::Stop(CTimer& timer) {
    if (timer.timerId_ != 0) {
        // Falls back to the current service when the timer has no recorded one.
        ITimerService& service = timer.runningOn_ ? *timer.runningOn_ : *service_;
        service.KillTimer(timer.timerId_);
        running_.erase(Key{&service, timer.timerId_});
        timer.timerId_ = 0;
    }
    timer.runningOn_.reset();
}

// Delivers the id as though the current service had ticked it.
void CTimerRegistry::Tick(std::uint32_t timerId) { Deliver(*service_, timerId); }

void CTimerRegistry::Deliver(ITimerService& from, std::uint32_t timerId) {
    const auto running = running_.find(Key{&from, timerId});
    if (running == running_.end()) {
        // The service is told to stop ticking an id that no CTimer owns.
        from.KillTimer(timerId);
        return;
    }
    // A tick handler's failure belongs to the handler; it must not reach the platform's loop.
    try {
        running->second->RaiseTimer();
    } catch (...) {
        // ignored: the tick is over either way
    }
}

// ---- HeadlessEventLoop -----------------------------------------------------------------------

std::shared_ptr<HeadlessEventLoop> HeadlessEventLoop::Default() {
    static const std::shared_ptr<HeadlessEventLoop> loop = std::make_shared<HeadlessEventLoop>();
    return loop;
}

std::uint32_t HeadlessEventLoop::StartTimer(std::int32_t periodMs, TickCallback onTick) {
    // A capacity of 0 means there is no limit.
    if (capacity_ != 0 && entries_.size() >= capacity_) return 0;
    std::uint32_t id = nextId_;
    // After a wrap-around, skip identifiers still in use.
    while (id == 0 || entries_.contains(id)) ++id;
    nextId_ = id + 1;
    // A period of 0 or less becomes 1 ms, so every reschedule moves the due time forward and
    // AdvanceBy ends.
    const std::chrono::milliseconds period{std::max(periodMs, std::int32_t{1})};
    // startOrder breaks ties, so of two timers due at the same time the one started first fires
    // first.
    Entry entry{period, now_ + period, nextStartOrder_++, std::move(onTick)};
    queue_.emplace(entry.due, entry.startOrder, id);
    entries_.emplace(id, std::move(entry));
    return id;
}

void HeadlessEventLoop::KillTimer(std::uint32_t timerId) {
    const auto found = entries_.find(timerId);
    if (found == entries_.end()) return;
    // The queue key is rebuilt from the entry; it must match exactly for the erase to find the
    // node.
    queue_.erase(Due{found->second.due, found->second.startOrder, timerId});
    entries_.erase(found);
}

void HeadlessEventLoop::AdvanceBy(std::chrono::milliseconds delta, Missed missed) {
    if (delta.count() < 0) throw std::invalid_argument("AdvanceBy: time only moves forward");
    // A nested advance would move time under the tick being delivered.
    if (advancing_) throw std::logic_error("AdvanceBy: called from inside a tick");
    advancing_ = true;
    struct AdvanceGuard {
        bool& advancing;
        ~AdvanceGuard() { advancing = false; }
    } guard{advancing_};

    const std::chrono::milliseconds target = now_ + delta;
    // Firing once, every tick happens at the end of the step and the next one falls a period
    // later, beyond the step, so the pass ends.
    while (!queue_.empty()) {
        const auto [due, startOrder, id] = *queue_.begin();
        if (due > target) break;
        // The timer's node moves to its next due time, so that a tick allocates nothing.
        auto node = queue_.extract(queue_.begin());
        Entry& entry = entries_.at(id);
        // Catch-up example: period 10, first due at 10, advance by 35 from 0; ticks fire at 10, 20
        // and 30, and the next one is due at 40. With FireOnce there is a single tick with now at
        // 35, and the next one is due at 45.
        now_ = missed == Missed::FireOnce ? target : due;
        entry.due = now_ + entry.period;
        std::get<0>(node.value()) = entry.due;
        queue_.insert(std::move(node));
        const TickCallback onTick = entry.onTick;  // the entry may be killed by its own callback
        onTick(id);
    }
    // Time reaches the target even when no timer was due.
    now_ = target;
}

std::optional<std::chrono::milliseconds> HeadlessEventLoop::TimeToNextTick() const {
    if (queue_.empty()) return std::nullopt;
    // Time until the earliest due timer, never negative; nullopt when no timer is active.
    return std::max(std::get<0>(*queue_.begin()) - now_, std::chrono::milliseconds{0});
}

std::size_t HeadlessEventLoop::ActiveTimers() const { return entries_.size(); }

}  // namespace tqivi
