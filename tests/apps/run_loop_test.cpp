#include "tqdcpower/run_loop.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "apps/fake_clock.h"
#include "tqivi/timer.h"

namespace tqivi::cli {
namespace {

using std::chrono::milliseconds;

/// Its own loop with one 100 ms timer that counts its ticks.
class RunForTest : public testing::Test {
protected:
    RunForTest() {
        loop.StartTimer(100, [this](std::uint32_t) { ++ticks; });
    }

    RunEnd Run(milliseconds duration) {
        return RunFor(loop, clock, duration, &clock.interrupted, [this] { ++steps; });
    }

    HeadlessEventLoop loop;
    test::FakeClock clock;
    int ticks = 0;
    int steps = 0;
};

TEST_F(RunForTest, EndsExactlyAtTheDurationWhateverTheClockDoes) {
    // A host three times slower than asked misses ticks; each late step fires the timer once
    // (at 300, 600, 900 and the end) instead of catching up.
    for (const auto& [stretch, expectedTicks] : {std::pair{1, 10}, std::pair{3, 4}}) {
        SCOPED_TRACE(stretch);
        clock.stretch = stretch;
        const milliseconds start = loop.Now();
        ticks = 0;
        EXPECT_EQ(Run(milliseconds(1000)), RunEnd::Completed);
        EXPECT_EQ(loop.Now() - start, milliseconds(1000));
        EXPECT_EQ(ticks, expectedTicks);
        EXPECT_GT(steps, 0);
    }
}

TEST_F(RunForTest, TicksTimedFromTheStartAreAllDeliveredHoweverLateTheSteps) {
    // Counting polls: a late step delivers each tick it passed, so a run of ten periods sees
    // ten ticks, the last one at its end.
    for (const int stretch : {1, 3, 7}) {
        SCOPED_TRACE(stretch);
        clock.stretch = stretch;
        ticks = 0;
        const milliseconds start = loop.Now();
        EXPECT_EQ(RunFor(
                      loop, clock, milliseconds(1000), nullptr, [] {},
                      HeadlessEventLoop::Missed::DeliverEach),
                  RunEnd::Completed);
        EXPECT_EQ(loop.Now() - start, milliseconds(1000));
        EXPECT_EQ(ticks, 10);
    }
}

TEST_F(RunForTest, TicksSlowerThanTheirPeriodDoNotPileUp) {
    // A poll of a slow instrument: each tick of a 1 ms timer takes 3 ms of wall time.
    HeadlessEventLoop polling;
    int polls = 0;
    polling.StartTimer(1, [&](std::uint32_t) {
        ++polls;
        clock.now += milliseconds(3);
    });
    const milliseconds wallStart = clock.Now();
    EXPECT_EQ(RunFor(polling, clock, milliseconds(50), nullptr, [] {}), RunEnd::Completed);
    // About one poll per 4 ms (3 ms of tick, 1 ms of wait), and the run ends on time: catching
    // up every missed tick would run all 50 polls and take three times as long.
    EXPECT_EQ(polls, 14);
    EXPECT_LE(clock.Now() - wallStart, milliseconds(60));
}

TEST_F(RunForTest, StopsAtTheInterruptAndAdvancesNoFurther) {
    clock.interruptAfterWaits = 3;
    const milliseconds start = loop.Now();
    EXPECT_EQ(Run(milliseconds(1000)), RunEnd::Interrupted);
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(loop.Now() - start, milliseconds(300));
    EXPECT_EQ(Run(milliseconds(1000)), RunEnd::Interrupted);
    EXPECT_EQ(loop.Now() - start, milliseconds(300));
}

TEST_F(RunForTest, WaitsInShortStepsWhenNoTickIsNear) {
    HeadlessEventLoop idle;
    EXPECT_EQ(RunFor(idle, clock, milliseconds(450), nullptr, [] {}), RunEnd::Completed);
    EXPECT_EQ(idle.Now(), milliseconds(450));
    EXPECT_EQ(clock.waits, 5);  // 100 ms at most, so that Ctrl-C is seen promptly
}

TEST_F(RunForTest, ZeroDurationNeitherWaitsNorTicks) {
    EXPECT_EQ(Run(milliseconds(0)), RunEnd::Completed);
    EXPECT_EQ(clock.waits, 0);
    EXPECT_EQ(ticks, 0);
}

}  // namespace
}  // namespace tqivi::cli
