/*
 * Qt Test suite for the Qt-based timer service behind the timer registry. Each test installs a
 * fresh service, drives CTimer objects through it, and checks how many timers the service holds.
 * The QTRY macros spin the Qt event loop until the condition holds or five seconds pass, so real
 * ticks arrive.
 */
#include "tqivi/widgets/qt_timer_service.h"

#include <QTest>
#include <memory>

#include "tqivi/timer.h"
#include "widgets/suites.h"

namespace tqivi {
namespace {

class TimerServiceTest : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // A new service per test keeps the active-timer counts from earlier tests out of each check.
    void init() {
        service_ = std::make_shared<QtTimerService>();
        CTimerRegistry::Instance().SetService(service_);
    }
    // Clearing the service leaves the registry without this test's service for later suites.
    void cleanup() { CTimerRegistry::Instance().SetService(nullptr); }

    void periodicTimerTicksUntilStopped() {
        CTimer timer;
        int ticks = 0;
        const auto connection = timer.Timer.Connect([&] { ++ticks; });
        timer.SetInterval(5);
        timer.SetEnabled(true);
        QCOMPARE(service_->ActiveTimers(), std::size_t{1});
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 3, 5000);
        timer.SetEnabled(false);
        QCOMPARE(service_->ActiveTimers(), std::size_t{0});
        // Disabling frees the service timer and resets the timer's identifier to 0.
        QCOMPARE(timer.TimerID(), 0u);
    }

    void oneShotFiresOnceAndStops() {
        CTimer timer;
        int ticks = 0;
        const auto connection = timer.Timer.Connect([&] { ++ticks; });
        timer.OneShot(1);
        QTRY_COMPARE_WITH_TIMEOUT(ticks, 1, 5000);
        QCOMPARE(service_->ActiveTimers(), std::size_t{0});
    }

    void aTimerDestroyedByItsOwnTickIsGone() {
        auto timer = std::make_unique<CTimer>();
        bool ticked = false;
        const auto connection = timer->Timer.Connect([&] {
            ticked = true;
            // The timer is destroyed from inside its own tick. The service and the registry must
            // both drop it, leaving their counts at zero.
            timer.reset();
        });
        timer->SetInterval(1);
        timer->SetEnabled(true);
        QTRY_VERIFY_WITH_TIMEOUT(ticked, 5000);
        QVERIFY(!timer);
        QCOMPARE(service_->ActiveTimers(), std::size_t{0});
        QCOMPARE(CTimerRegistry::Instance().RunningCount(), std::size_t{0});
    }

    // InstallDefault keeps a service the program already installed. Once the registry's service is
    // cleared, InstallDefault installs a new QtTimerService in its place.
    void theDefaultInstallReplacesOnlyTheHeadlessLoop() {
        CTimerRegistry& registry = CTimerRegistry::Instance();
        QtTimerService::InstallDefault();  // the program chose service_: it stays
        QCOMPARE(&registry.Service(), static_cast<ITimerService*>(service_.get()));
        registry.SetService(nullptr);
        QtTimerService::InstallDefault();
        QVERIFY(dynamic_cast<QtTimerService*>(&registry.Service()) != nullptr);
        QVERIFY(&registry.Service() != service_.get());
    }

    // Killing an identifier the service never issued changes nothing and leaves the count at zero.
    void killingAnUnknownIdentifierIsIgnored() {
        service_->KillTimer(12345);
        QCOMPARE(service_->ActiveTimers(), std::size_t{0});
    }

private:
    std::shared_ptr<QtTimerService> service_;
};

const test::RegisterSuite kSuite("timer_service",
                                 [] { return std::make_unique<TimerServiceTest>(); });

}  // namespace
}  // namespace tqivi

#include "timer_service_test.moc"
