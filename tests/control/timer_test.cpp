/*
 * Tests CTimer, the process-wide CTimerRegistry and HeadlessEventLoop, whose virtual clock moves
 * only when AdvanceBy is called. A CTimer runs a system timer on the registry's current service
 * while it is enabled with a positive interval. The service hands each tick back to the registry
 * by identifier, and the registry finds the CTimer and raises its Timer signal. The fixture
 * installs a fresh loop before each test and restores the default afterwards, so identifiers and
 * virtual time start at zero. The last group of tests drives the loop alone, without the registry.
 */
#include "tqivi/timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "tqivi/error.h"

namespace tqivi {
namespace {

using std::chrono::milliseconds;

/// Every test runs on its own loop, so virtual time and identifiers start afresh.
class TimerTest : public ::testing::Test {
protected:
    // The registry is a single shared instance, so each test must point it at its own loop before
    // any timer starts.
    void SetUp() override { CTimerRegistry::Instance().SetService(loop); }
    // Without this restore, later tests would keep starting timers on this test's loop.
    void TearDown() override {
        CTimerRegistry::Instance().SetService(HeadlessEventLoop::Default());
    }

    /// Counts the timer's ticks and notes "<name>@<virtual ms>" for each.
    ScopedConnection Record(CTimer& timer, std::string name) {
        // The time is read when the tick is delivered, so each note records the virtual time at
        // which the tick arrived.
        return timer.Timer.Connect([this, name = std::move(name)] {
            ticks.push_back(name + "@" + std::to_string(loop->Now().count()));
        });
    }

    std::shared_ptr<HeadlessEventLoop> loop = std::make_shared<HeadlessEventLoop>();
    std::vector<std::string> ticks;
};

// The start must throw TQIviError with exactly these fields; returning normally counts as a
// failure.
void ExpectNoTimersAvailable(const std::function<void()>& start) {
    try {
        start();
        ADD_FAILURE() << "the start was not refused";
    } catch (const TQIviError& error) {
        EXPECT_EQ(error.Number(), -2147190491);
        EXPECT_EQ(error.Source(), "CTimer");
        EXPECT_EQ(error.Description(), "No timers available");
    }
}

// Each step checks whether the timer runs, whether it got a new identifier, and how long remains
// to its next tick.
TEST_F(TimerTest, EnabledAndIntervalStartOnlyOnChangeAndKeepThePhase) {
    struct Step {
        const char* what;
        std::function<void(CTimer&)> apply;
        bool restarted;                        // a new system timer
        std::optional<std::int64_t> nextTick;  // ms from now; none when stopped
    };
    const auto enable = [](bool on) { return [on](CTimer& t) { t.SetEnabled(on); }; };
    const auto interval = [](std::int32_t ms) { return [ms](CTimer& t) { t.SetInterval(ms); }; };
    // 30 ms pass before each step; no timer reaches its tick in between.
    const std::vector<Step> steps = {
        {"enable with interval 0", enable(true), false, std::nullopt},
        {"interval 100 while enabled", interval(100), true, 100},
        {"interval 100 again", interval(100), false, 70},
        {"enable again", enable(true), false, 40},
        {"interval 200", interval(200), true, 200},
        {"disable", enable(false), false, std::nullopt},
        {"interval 300 while disabled", interval(300), false, std::nullopt},
        {"enable", enable(true), true, 300},
        {"interval 0", interval(0), false, std::nullopt},
        {"disable with interval 0", enable(false), false, std::nullopt},
        {"enable with interval 0 again", enable(true), false, std::nullopt},
        {"interval 50 while enabled", interval(50), true, 50},
    };
    CTimer timer;
    ScopedConnection recording = Record(timer, "t");
    std::uint32_t lastId = 0;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // 30 ms is always less than the time left to the next tick, so no tick fires between steps
        // and ticks stays empty.
        loop->AdvanceBy(milliseconds{30});
        step.apply(timer);
        const bool running = step.nextTick.has_value();
        EXPECT_EQ(timer.TimerID() != 0, running);
        EXPECT_EQ(CTimerRegistry::Instance().RunningCount(), running ? 1u : 0u);
        EXPECT_EQ(loop->ActiveTimers(), running ? 1u : 0u);
        if (running) {
            // A new identifier means a restart: for example, setting interval 100 again leaves 70
            // ms to the next tick (100 minus 30), so the phase is kept.
            EXPECT_EQ(timer.TimerID() != lastId, step.restarted);
        }
        const auto next = loop->TimeToNextTick();
        // With no active timer, TimeToNextTick is empty, and this matches the nullopt of every
        // stopped step.
        EXPECT_EQ(next ? std::optional<std::int64_t>(next->count()) : std::nullopt, step.nextTick);
        // lastId is updated only while a timer runs, so a timer restarted after a stop is compared
        // with the identifier it had before stopping.
        if (timer.TimerID() != 0) lastId = timer.TimerID();
    }
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 50);
    EXPECT_TRUE(ticks.empty());
}

// Steps of 160, 1, 7 and 50 ms must all give the same sequence, which shows that AdvanceBy
// delivers every due tick at its own time however large the step.
TEST_F(TimerTest, TicksArriveInTimeOrderWhateverTheSteps) {
    for (const std::int64_t step : {160, 1, 7, 50}) {
        SCOPED_TRACE(step);
        ticks.clear();
        CTimer a;
        CTimer b;
        ScopedConnection recordA = Record(a, "a");
        ScopedConnection recordB = Record(b, "b");
        // The loop is reused across iterations, so expected times are offset from this start.
        const milliseconds start = loop->Now();
        // a is enabled before its interval is set and b after, showing that either order starts
        // the timer.
        a.SetEnabled(true);
        a.SetInterval(30);
        b.SetInterval(50);
        b.SetEnabled(true);
        // The last step is cut short so the clock stops at exactly start plus 160.
        const milliseconds end = start + milliseconds{160};
        while (loop->Now() < end) loop->AdvanceBy(std::min(milliseconds{step}, end - loop->Now()));
        std::vector<std::string> expected;
        // At 150 both fall due; a started first.
        for (const auto& [name, at] :
             std::vector<std::pair<const char*, std::int64_t>>{{"a", 30},
                                                               {"b", 50},
                                                               {"a", 60},
                                                               {"a", 90},
                                                               {"b", 100},
                                                               {"a", 120},
                                                               {"a", 150},
                                                               {"b", 150}}) {
            expected.push_back(std::string(name) + "@" + std::to_string(start.count() + at));
        }
        EXPECT_EQ(ticks, expected);
        // At 160, a is next due at 180 and b at 200, so 20 ms remain.
        EXPECT_EQ(loop->TimeToNextTick(), milliseconds{20});
    }
}

// OneShot takes over from the periodic timer instead of adding a second one.
TEST_F(TimerTest, OneShotFiresOnceIsStoppedBeforeItsHandlerAndReplacesARunningTimer) {
    CTimer timer;
    timer.SetInterval(10);
    timer.SetEnabled(true);
    std::vector<std::uint32_t> idsSeen;
    ScopedConnection conn = timer.Timer.Connect([&] { idsSeen.push_back(timer.TimerID()); });
    timer.OneShot(40);
    EXPECT_EQ(loop->ActiveTimers(), 1u);
    EXPECT_EQ(CTimerRegistry::Instance().RunningCount(), 1u);
    loop->AdvanceBy(milliseconds{200});
    // The handler sees identifier 0, so the timer is already stopped when its one tick is
    // delivered, and the periodic timer does not resume.
    EXPECT_EQ(idsSeen, std::vector<std::uint32_t>{0});
    EXPECT_EQ(timer.TimerID(), 0u);
    EXPECT_EQ(loop->ActiveTimers(), 0u);
    EXPECT_EQ(CTimerRegistry::Instance().RunningCount(), 0u);
    // Enabled and Interval keep their earlier settings even though nothing is running.
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(timer.Interval(), 10);
}

TEST_F(TimerTest, AOneShotMayRearmItselfFromItsHandler) {
    CTimer timer;
    int fired = 0;
    // This handler is connected before the recorder, so it rearms the timer before the tick is
    // recorded. The third tick makes fired 3 and does not rearm.
    ScopedConnection conn = timer.Timer.Connect([&] {
        if (++fired < 3) timer.OneShot(25);
    });
    ScopedConnection recording = Record(timer, "t");
    timer.OneShot(25);
    loop->AdvanceBy(milliseconds{500});
    EXPECT_EQ(ticks, (std::vector<std::string>{"t@25", "t@50", "t@75"}));
    EXPECT_EQ(timer.TimerID(), 0u);
}

TEST_F(TimerTest, TickRaisedFromInsideAHandlerIsDropped) {
    CTimer timer;
    int handled = 0;
    ScopedConnection conn = timer.Timer.Connect([&] {
        ++handled;
        // The nested RaiseTimer is ignored, so each of the three ticks, at 10, 20 and 30, is
        // handled once.
        timer.RaiseTimer();
    });
    timer.SetInterval(10);
    timer.SetEnabled(true);
    loop->AdvanceBy(milliseconds{30});
    EXPECT_EQ(handled, 3);
    timer.RaiseTimer();  // the guard is down again between ticks
    EXPECT_EQ(handled, 4);
}

// The throwing handler runs after the recorder of the same timer, so the failing timer's ticks are
// still logged.
TEST_F(TimerTest, AThrowingHandlerNeitherEscapesNorStopsOtherTicks) {
    CTimer failing;
    CTimer next;
    ScopedConnection recordFailing = Record(failing, "failing");
    ScopedConnection throws =
        failing.Timer.Connect([] { throw std::runtime_error("handler failed"); });
    ScopedConnection recordNext = Record(next, "next");
    failing.SetInterval(10);
    failing.SetEnabled(true);
    next.SetInterval(10);
    next.SetEnabled(true);
    // The exception is contained inside tick delivery: the other timer still ticks, and the clock
    // still reaches 20.
    EXPECT_NO_THROW(loop->AdvanceBy(milliseconds{20}));
    EXPECT_EQ(ticks, (std::vector<std::string>{"failing@10", "next@10", "failing@20", "next@20"}));
    EXPECT_EQ(loop->Now(), milliseconds{20});
}

TEST_F(TimerTest, AHandlerMayDestroyItsOwnTimerOrAnother) {
    auto first = std::make_unique<CTimer>();
    auto second = std::make_unique<CTimer>();
    auto oneShot = std::make_unique<CTimer>();
    int firstTicks = 0;
    int secondTicks = 0;
    // first and second fall due together; first goes first and destroys second, then itself.
    ScopedConnection c1 = first->Timer.Connect([&] {
        if (++firstTicks == 1) {
            // At 10 both timers are due, and first, started earlier, runs first. Destroying second
            // here means its tick at 10 is never delivered.
            second.reset();
        } else {
            first.reset();
        }
    });
    ScopedConnection c2 = second->Timer.Connect([&] { ++secondTicks; });
    // The one-shot fires at 15 and destroys its own timer from inside its handler.
    ScopedConnection c3 = oneShot->Timer.Connect([&] { oneShot.reset(); });
    for (CTimer* timer : {first.get(), second.get()}) {
        timer->SetInterval(10);
        timer->SetEnabled(true);
    }
    oneShot->OneShot(15);
    loop->AdvanceBy(milliseconds{100});
    EXPECT_EQ(firstTicks, 2);
    // first's second tick, at 20, destroys first itself, so the 100 ms ends with no timers left.
    EXPECT_EQ(secondTicks, 0);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(oneShot, nullptr);
    // Destroying a timer, even from within a handler, kills its system timer and removes it from
    // the registry.
    EXPECT_EQ(CTimerRegistry::Instance().RunningCount(), 0u);
    EXPECT_EQ(loop->ActiveTimers(), 0u);
}

TEST_F(TimerTest, StartRefusedAtCapacityLeavesTheTimerStopped) {
    // With capacity 1, holder takes the only slot, so every other start is refused.
    loop->SetCapacity(1);
    CTimer holder;
    holder.SetInterval(10);
    holder.SetEnabled(true);

    CTimer periodic;
    periodic.SetInterval(10);
    ExpectNoTimersAvailable([&] { periodic.SetEnabled(true); });
    EXPECT_EQ(periodic.TimerID(), 0u);
    EXPECT_TRUE(periodic.Enabled());  // stored before the start was tried
    CTimer oneShot;
    // A one-shot start is refused the same way and leaves no identifier behind.
    ExpectNoTimersAvailable([&] { oneShot.OneShot(5); });
    EXPECT_EQ(oneShot.TimerID(), 0u);
    EXPECT_EQ(CTimerRegistry::Instance().RunningCount(), 1u);

    // Disabling holder frees the slot, but periodic does not start on its own; it needs the
    // interval change on the next line.
    holder.SetEnabled(false);
    periodic.SetInterval(20);  // a change restarts the enabled timer once one is free
    EXPECT_NE(periodic.TimerID(), 0u);
}

TEST_F(TimerTest, TickForAnIdentifierNobodyHoldsKillsItAtTheService) {
    CTimer timer;
    ScopedConnection recording = Record(timer, "t");
    timer.SetInterval(10);
    timer.SetEnabled(true);
    // This timer bypasses CTimer: its callback reports an identifier that the registry does not
    // hold.
    const std::uint32_t stray =
        loop->StartTimer(5, [](std::uint32_t id) { CTimerRegistry::Instance().Tick(id); });
    ASSERT_NE(stray, 0u);
    EXPECT_EQ(loop->ActiveTimers(), 2u);
    loop->AdvanceBy(milliseconds{10});
    // When the stray tick arrives at 5 ms, the registry kills that identifier on the loop, leaving
    // only the real timer.
    EXPECT_EQ(loop->ActiveTimers(), 1u);
    EXPECT_EQ(ticks, std::vector<std::string>{"t@10"});
    // Calling Tick directly with a held identifier delivers one tick at once and kills nothing.
    CTimerRegistry::Instance().Tick(timer.TimerID());
    EXPECT_EQ(ticks.size(), 2u);
    EXPECT_EQ(loop->ActiveTimers(), 1u);
}

// Leaving the block destroys a running timer, which must undo both its registration and its system
// timer.
TEST_F(TimerTest, DestroyingARunningTimerRemovesItEverywhere) {
    {
        CTimer timer;
        timer.SetInterval(10);
        timer.SetEnabled(true);
        EXPECT_EQ(CTimerRegistry::Instance().RunningCount(), 1u);
        EXPECT_EQ(loop->ActiveTimers(), 1u);
    }
    EXPECT_EQ(CTimerRegistry::Instance().RunningCount(), 0u);
    EXPECT_EQ(loop->ActiveTimers(), 0u);
}

// Switching the service affects only timers started afterwards; earlier ones stay on the loop they
// started on.
TEST_F(TimerTest, ATimerStaysOnTheServiceItStartedOn) {
    CTimer before;
    ScopedConnection recordBefore = Record(before, "before");
    before.SetInterval(10);
    before.SetEnabled(true);

    const auto other = std::make_shared<HeadlessEventLoop>();
    CTimerRegistry::Instance().SetService(other);
    CTimer after;
    ScopedConnection recordAfter = Record(after, "after");
    after.SetInterval(10);
    after.SetEnabled(true);
    ASSERT_EQ(after.TimerID(), before.TimerID());  // both loops number from 1

    // Both timers have the same identifier, yet advancing the first loop ticks only before, so
    // identifiers are told apart by service.
    loop->AdvanceBy(milliseconds{10});
    EXPECT_EQ(ticks, std::vector<std::string>{"before@10"});
    before.SetEnabled(false);
    // Stopping before kills its timer on its own loop and leaves the other loop's timer running.
    EXPECT_EQ(loop->ActiveTimers(), 0u);
    EXPECT_EQ(other->ActiveTimers(), 1u);
    // A null service falls back to the default loop.
    CTimerRegistry::Instance().SetService(nullptr);
    EXPECT_EQ(&CTimerRegistry::Instance().Service(), HeadlessEventLoop::Default().get());
}

// ---- the loop on its own ---------------------------------------------------------------------

TEST(HeadlessEventLoop, IdentifiersAreFreshAndCapacityRefuses) {
    // Capacity 3 lets three timers run, and a fourth start returns 0.
    HeadlessEventLoop loop;
    loop.SetCapacity(3);
    std::vector<std::uint32_t> ids;
    for (int i = 0; i < 3; ++i) ids.push_back(loop.StartTimer(10, [](std::uint32_t) {}));
    EXPECT_EQ(loop.StartTimer(10, [](std::uint32_t) {}), 0u);
    loop.KillTimer(ids[1]);
    loop.KillTimer(9999);  // unknown: ignored
    // The slot freed by the kill is reused, but the new identifier differs from every earlier one,
    // the killed ids[1] included.
    ids.push_back(loop.StartTimer(10, [](std::uint32_t) {}));
    for (std::size_t i = 0; i < ids.size(); ++i) {
        EXPECT_NE(ids[i], 0u);
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);
    }
    EXPECT_EQ(loop.ActiveTimers(), 3u);
}

// Periods of 1, 0 and -5 are all run as 1 ms: the first tick is due after 1 ms, and 5 ms gives
// five ticks.
TEST(HeadlessEventLoop, PeriodBelowOneMillisecondCountsAsOne) {
    for (const std::int32_t period : {1, 0, -5}) {
        SCOPED_TRACE(period);
        HeadlessEventLoop loop;
        int count = 0;
        loop.StartTimer(period, [&](std::uint32_t) { ++count; });
        EXPECT_EQ(loop.TimeToNextTick(), milliseconds{1});
        loop.AdvanceBy(milliseconds{5});
        EXPECT_EQ(count, 5);
    }
}

// The starter was started first, so at 10 it runs before the victim, which is also due at 10.
TEST(HeadlessEventLoop, HandlersStartAndKillTimersWithImmediateEffect) {
    HeadlessEventLoop loop;
    std::vector<std::string> log;
    std::uint32_t victim = 0;
    // The starter's tick at 10 adds a timer due at 15 and kills the victim, due at 10 too.
    loop.StartTimer(10, [&](std::uint32_t) {
        log.push_back("starter@" + std::to_string(loop.Now().count()));
        if (victim != 0) {
            loop.KillTimer(victim);
            victim = 0;
            loop.StartTimer(5, [&](std::uint32_t) {
                log.push_back("late@" + std::to_string(loop.Now().count()));
            });
        }
    });
    // The victim is killed before its tick is delivered, so it never logs.
    victim = loop.StartTimer(10, [&](std::uint32_t) { log.push_back("victim"); });
    loop.AdvanceBy(milliseconds{20});
    // The timer started at 10 with a 5 ms period ticks at 15 inside the same advance. At 20 the
    // starter runs again before it, and victim is already 0, so nothing more is started.
    EXPECT_EQ(log, (std::vector<std::string>{"starter@10", "late@15", "starter@20", "late@20"}));
    EXPECT_EQ(loop.Now(), milliseconds{20});
    // After 20, the only pending tick is the 5 ms timer's, due at 25.
    EXPECT_EQ(loop.TimeToNextTick(), milliseconds{5});
}

// With Missed::FireOnce, each overdue timer fires once at the current time and its schedule then
// restarts from that time.
TEST(HeadlessEventLoop, AStalledWallClockFiresEachOverdueTimerOnceAndGoesOnFromNow) {
    HeadlessEventLoop loop;
    std::vector<std::string> log;
    const auto note = [&](const char* name) {
        return [&, name](std::uint32_t) {
            log.push_back(std::string(name) + "@" + std::to_string(loop.Now().count()));
        };
    };
    loop.StartTimer(10, note("fast"));
    loop.StartTimer(25, note("slow"));
    loop.StartTimer(200, note("idle"));
    // A step of 100 ms that ran late: ten ticks of one timer and four of the other were missed.
    loop.AdvanceBy(milliseconds{100}, HeadlessEventLoop::Missed::FireOnce);
    // fast and slow each fire once at 100; idle, due at 200, is not overdue.
    EXPECT_EQ(log, (std::vector<std::string>{"fast@100", "slow@100"}));
    // fast is next due at 110 and slow at 125, both counted from 100.
    EXPECT_EQ(loop.TimeToNextTick(), milliseconds{10});
    log.clear();
    loop.AdvanceBy(milliseconds{10}, HeadlessEventLoop::Missed::FireOnce);
    EXPECT_EQ(log, std::vector<std::string>{"fast@110"});
    // Stepping virtual time still delivers every due tick, each at its own time.
    log.clear();
    // Without FireOnce, every due tick is delivered at its own virtual time.
    loop.AdvanceBy(milliseconds{30});
    EXPECT_EQ(log, (std::vector<std::string>{"fast@120", "slow@125", "fast@130", "fast@140"}));
}

// An idle loop has no next tick, and a negative advance is refused before any time passes.
TEST(HeadlessEventLoop, AdvanceRefusesNestingAndGoingBack) {
    HeadlessEventLoop loop;
    EXPECT_EQ(loop.TimeToNextTick(), std::nullopt);
    EXPECT_THROW(loop.AdvanceBy(milliseconds{-1}), std::invalid_argument);
    int ticks = 0;
    bool nestedRefused = false;
    loop.StartTimer(10, [&](std::uint32_t) {
        ++ticks;
        try {
            // An advance started from inside a handler throws logic_error, which the handler
            // catches. Ticks at 10 and 20 still happen and the clock ends at 25.
            loop.AdvanceBy(milliseconds{100});
        } catch (const std::logic_error&) {
            nestedRefused = true;
        }
    });
    loop.AdvanceBy(milliseconds{25});
    EXPECT_TRUE(nestedRefused);
    EXPECT_EQ(ticks, 2);
    EXPECT_EQ(loop.Now(), milliseconds{25});
    loop.AdvanceBy(milliseconds{5});  // the refusal left the loop usable
    // 5 ms more reaches 30, which delivers the third tick.
    EXPECT_EQ(ticks, 3);
}

}  // namespace
}  // namespace tqivi
