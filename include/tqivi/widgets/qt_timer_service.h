// QtTimerService: the core's timer service on Qt's own timers, ticking in the Qt event loop.
#pragma once

#include <QObject>
#include <cstdint>
#include <map>

#include "tqivi/timer.h"

namespace tqivi {

class QtTimerService final : public QObject, public ITimerService {
    Q_OBJECT
public:
    explicit QtTimerService(QObject* parent = nullptr) : QObject(parent) {}

    /// A period below 1 ms counts as 1 ms; 0 when Qt has no timer to give.
    std::uint32_t StartTimer(std::int32_t periodMs, TickCallback onTick) override;
    /// An identifier that does not run is ignored.
    void KillTimer(std::uint32_t timerId) override;
    std::size_t ActiveTimers() const { return callbacks_.size(); }

    /// Makes the component's timers tick in Qt's event loop, unless the program has already
    /// given the timer registry a service other than the headless loop; the registry goes back
    /// to the headless loop when the application object is destroyed. For widgets that may be
    /// the first of the component a Qt program creates (a form loaded at run time).
    static void InstallDefault();

protected:
    void timerEvent(QTimerEvent* event) override;

private:
    std::map<int, TickCallback> callbacks_;
};

}  // namespace tqivi
