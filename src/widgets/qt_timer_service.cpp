/*
 * Runs timer callbacks on Qt's own timers. Each started timer's id maps to its callback, and
 * timerEvent looks up the id and calls that callback. InstallDefault puts this service into the
 * registry in place of the headless default.
 */
#include "tqivi/widgets/qt_timer_service.h"

#include <QCoreApplication>
#include <QTimerEvent>
#include <algorithm>
#include <memory>

namespace tqivi {

std::uint32_t QtTimerService::StartTimer(std::int32_t periodMs, TickCallback onTick) {
    // A zero or negative period becomes 1 ms. An id of 0 or less means Qt started no timer, and 0
    // is returned with no callback stored.
    const int id = startTimer(std::max(periodMs, std::int32_t{1}), Qt::PreciseTimer);
    if (id <= 0) return 0;
    callbacks_[id] = std::move(onTick);
    return static_cast<std::uint32_t>(id);
}

void QtTimerService::KillTimer(std::uint32_t timerId) {
    const auto found = callbacks_.find(static_cast<int>(timerId));
    if (found == callbacks_.end()) return;
    killTimer(found->first);
    callbacks_.erase(found);
}

void QtTimerService::timerEvent(QTimerEvent* event) {
    const auto found = callbacks_.find(event->timerId());
    if (found == callbacks_.end()) return;
    // The callback may kill its own timer, which erases the entry it lives in.
    const TickCallback onTick = found->second;
    onTick(static_cast<std::uint32_t>(event->timerId()));
}

void QtTimerService::InstallDefault() {
    CTimerRegistry& registry = CTimerRegistry::Instance();
    // Only the headless default is replaced, so a service installed earlier stays in place.
    if (&registry.Service() != HeadlessEventLoop::Default().get()) return;
    auto service = std::make_shared<QtTimerService>();
    const QtTimerService* installed = service.get();
    registry.SetService(std::move(service));
    // Qt's timers end with the application; the registry must not outlive it on them.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QObject::connect(app, &QObject::destroyed, [installed] {
            CTimerRegistry& current = CTimerRegistry::Instance();
            // The service is cleared only if the registry still holds this one, so a later
            // replacement is left alone.
            if (&current.Service() == installed) current.SetService(nullptr);
        });
    }
}

}  // namespace tqivi
