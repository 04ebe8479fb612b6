#include "control/timer.h"

#include <algorithm>
#include <stdexcept>

#include "tqivi/error.h"

namespace tqivi {

namespace {
constexpr std::uint32_t kNoTimersAvailable = 0x80047925u;
}  // namespace

// ---- CTimer ----------------------------------------------------------------------------------

CTimer::~CTimer() {
    if (destroyedDuringTick_ != nullptr) *destroyedDuringTick_ = true;
    if (timerId_ != 0) CTimerRegistry::Instance().Stop(*this);
}

void CTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) return;
    enabled_ = enabled;
    if (interval_ == 0) return;
    if (enabled) {
        oneShot_ = false;
        CTimerRegistry::Instance().Start(*this, interval_);
    } else if (timerId_ != 0) {
        CTimerRegistry::Instance().Stop(*this);
    }
}

void CTimer::SetInterval(std::int32_t intervalMs) {
    if (intervalMs == interval_) return;
    interval_ = intervalMs;
    if (timerId_ != 0) CTimerRegistry::Instance().Stop(*this);
    if (intervalMs != 0 && enabled_) {
        oneShot_ = false;
        CTimerRegistry::Instance().Start(*this, intervalMs);
    }
}

void CTimer::OneShot(std::int32_t periodMs) {
    CTimerRegistry::Instance().Start(*this, periodMs);
    oneShot_ = true;
}

void CTimer::RaiseTimer() {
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
    service_ = service ? std::move(service) : HeadlessEventLoop::Default();
}

std::uint32_t CTimerRegistry::Start(CTimer& timer, std::int32_t periodMs) {
    if (timer.timerId_ != 0) Stop(timer);
    std::shared_ptr<ITimerService> service = service_;
    ITimerService& from = *service;
    const std::uint32_t id =
        service->StartTimer(periodMs, [this, &from](std::uint32_t tick) { Deliver(from, tick); });
    if (id == 0) {
        throw TQIviError(static_cast<std::int32_t>(kNoTimersAvailable), "CTimer",
                         "No timers available");
    }
    timer.timerId_ = id;
    timers_.push_back(Running{&timer, std::move(service)});
    return id;
}

void CTimerRegistry::Stop(CTimer& timer) {
    if (timer.timerId_ != 0) {
        const auto running = std::find_if(timers_.begin(), timers_.end(),
                                          [&](const Running& r) { return r.timer == &timer; });
        ITimerService& service = running != timers_.end() ? *running->service : *service_;
        service.KillTimer(timer.timerId_);
        timer.timerId_ = 0;
    }
    std::erase_if(timers_, [&](const Running& r) { return r.timer == &timer; });
}

void CTimerRegistry::Tick(std::uint32_t timerId) { Deliver(*service_, timerId); }

void CTimerRegistry::Deliver(ITimerService& from, std::uint32_t timerId) {
    CTimer* target = nullptr;
    for (const Running& running : timers_) {
        if (running.service.get() == &from && running.timer->timerId_ == timerId) {
            target = running.timer;
            break;
        }
    }
    if (target == nullptr) {
        from.KillTimer(timerId);
        return;
    }
    // A tick handler's failure belongs to the handler; it must not reach the platform's loop.
    try {
        target->RaiseTimer();
    } catch (...) {
        // ignored: the tick is over either way
    }
}

// ---- HeadlessEventLoop -----------------------------------------------------------------------

std::shared_ptr<HeadlessEventLoop> HeadlessEventLoop::Default() {
    static const std::shared_ptr<HeadlessEventLoop> loop = std::make_shared<HeadlessEventLoop>();
    return loop;
}

bool HeadlessEventLoop::IsRunning(std::uint32_t timerId) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [timerId](const Entry& entry) { return entry.id == timerId; });
}

std::uint32_t HeadlessEventLoop::StartTimer(std::int32_t periodMs, TickCallback onTick) {
    if (capacity_ != 0 && entries_.size() >= capacity_) return 0;
    std::uint32_t id = nextId_;
    while (id == 0 || IsRunning(id)) ++id;  // after a wrap-around, skip identifiers still in use
    nextId_ = id + 1;
    const std::chrono::milliseconds period{std::max(periodMs, std::int32_t{1})};
    entries_.push_back(Entry{id, period, now_ + period, std::move(onTick)});
    return id;
}

void HeadlessEventLoop::KillTimer(std::uint32_t timerId) {
    std::erase_if(entries_, [timerId](const Entry& entry) { return entry.id == timerId; });
}

void HeadlessEventLoop::AdvanceBy(std::chrono::milliseconds delta) {
    if (delta.count() < 0) throw std::invalid_argument("AdvanceBy: time only moves forward");
    // A nested advance would move time under the tick being delivered.
    if (advancing_) throw std::logic_error("AdvanceBy: called from inside a tick");
    advancing_ = true;
    struct AdvanceGuard {
        bool& advancing;
        ~AdvanceGuard() { advancing = false; }
    } guard{advancing_};

    const std::chrono::milliseconds target = now_ + delta;
    for (;;) {
        // Scanned afresh for every tick: handlers may start and kill timers, which moves entries.
        Entry* next = nullptr;
        for (Entry& entry : entries_) {
            if (entry.due <= target && (next == nullptr || entry.due < next->due)) next = &entry;
        }
        if (next == nullptr) break;
        now_ = next->due;
        const std::uint32_t id = next->id;
        const TickCallback onTick = next->onTick;  // the entry may be killed by its own callback
        next->due += next->period;
        onTick(id);
    }
    now_ = target;
}

std::optional<std::chrono::milliseconds> HeadlessEventLoop::TimeToNextTick() const {
    if (entries_.empty()) return std::nullopt;
    const auto earliest =
        std::min_element(entries_.begin(), entries_.end(),
                         [](const Entry& a, const Entry& b) { return a.due < b.due; });
    return std::max(earliest->due - now_, std::chrono::milliseconds{0});
}

std::size_t HeadlessEventLoop::ActiveTimers() const { return entries_.size(); }

}  // namespace tqivi
