// Signal, its handles, scoped connections and blockers, one scenario a row.
#include "tqivi/signal.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tqivi {
namespace {

/// Each scenario emits into a log of the slots that ran ("a1" is slot a hearing 1); "|" marks
/// the end of an emission.
struct Scenario {
    // Becomes the test's name through the instantiation's name generator, so each must be unique
    // and made only of letters, digits and underscores.
    const char* name;
    // Builds its own signal and connections inside the call, so all of them are gone before the
    // log is compared.
    std::function<void(std::string& log)> run;
    const char* expected;
};

// The slot captures the log by reference and the slot name as a pointer. Both outlive every
// connection here, because the log lives in the test body and the names are literals.
std::function<void(int)> Record(std::string& log, const char* slot) {
    return [&log, slot](int value) { log += std::string(slot) + std::to_string(value) + ' '; };
}

// The bar is appended after the call returns, so each slot entry lands before the bar of the
// emission that delivered it.
void Emit(Signal<int>& signal, std::string& log, int value) {
    signal(value);
    log += "| ";
}

const Scenario kScenarios[] = {
    {"SlotsHearEveryEmitInSubscriptionOrder",
     [](std::string& log) {
         Signal<int> signal;
         ScopedConnection a = signal.Connect(Record(log, "a"));
         ScopedConnection b = signal.Connect(Record(log, "b"));
         Emit(signal, log, 1);
         Emit(signal, log, 2);
     },
     "a1 b1 | a2 b2 | "},
    {"DisconnectStopsDeliveryAndIsHarmlessTwiceOrAfterTheSignal",
     [](std::string& log) {
         // Declared outside the block so the handle outlives the signal. Disconnecting it
         // afterwards must do nothing and still report gone.
         ConnectionHandle late;
         {
             Signal<int> signal;
             ConnectionHandle a = signal.Connect(Record(log, "a"));
             ScopedConnection b = signal.Connect(Record(log, "b"));
             late = signal.Connect(Record(log, "c"));
             a.Disconnect();
             // A second Disconnect on an already disconnected handle is expected to be a no-op.
             a.Disconnect();
             Emit(signal, log, 1);
             log += a.IsConnected() ? "connected " : "gone ";
         }
         late.Disconnect();  // the signal is gone: nothing happens
         log += late.IsConnected() ? "connected" : "gone";
     },
     "b1 c1 | gone gone"},
    {"ScopedConnectionDisconnectsAtScopeEndAndWhenMovedOnto",
     [](std::string& log) {
         Signal<int> signal;
         {
             ScopedConnection a = signal.Connect(Record(log, "a"));
             ScopedConnection b = signal.Connect(Record(log, "b"));
             a = std::move(b);  // a's own connection goes; b's lives on in a
             Emit(signal, log, 1);
         }
         // By now the scoped connection holding b's slot has been destroyed as well, so this
         // emission reaches no slot and logs only the bar.
         Emit(signal, log, 2);
     },
     "b1 | | "},
    {"BlockedSlotIsSkippedUntilUnblocked",
     [](std::string& log) {
         Signal<int> signal;
         ScopedConnection a = signal.Connect(Record(log, "a"));
         ScopedConnection b = signal.Connect(Record(log, "b"));
         a.Handle().SetBlocked(true);
         Emit(signal, log, 1);
         a.Handle().SetBlocked(false);
         Emit(signal, log, 2);
     },
     "b1 | a2 b2 | "},
    {"NestedBlockersEachRestoreTheStateTheyFound",
     [](std::string& log) {
         Signal<int> signal;
         ScopedConnection a = signal.Connect(Record(log, "a"));
         {
             const ConnectionBlocker outer(a.Handle());
             {
                 // Each blocker records the state it found. The inner one found the connection
                 // already blocked by the outer one, so ending it keeps the block in place.
                 const ConnectionBlocker inner(a.Handle());
                 Emit(signal, log, 1);
             }
             Emit(signal, log, 2);  // still blocked by the outer blocker
         }
         Emit(signal, log, 3);
     },
     "| | a3 | "},
    {"BlockerLeavesAConnectionItsOwnerBlockedBlocked",
     [](std::string& log) {
         Signal<int> signal;
         ScopedConnection a = signal.Connect(Record(log, "a"));
         a.Handle().SetBlocked(true);
         { const ConnectionBlocker blocker(a.Handle()); }
         Emit(signal, log, 1);
         log += a.Handle().IsBlocked() ? "blocked" : "open";
     },
     "| blocked"},
    {"SlotDisconnectingItselfAndALaterSlot",
     [](std::string& log) {
         Signal<int> signal;
         ConnectionHandle self;
         ConnectionHandle later;
         // The lambda captures self and later by reference. Both are assigned before the first
         // emission, so the slot sees both handles when it runs.
         self = signal.Connect([&](int value) {
             log += "a" + std::to_string(value) + ' ';
             self.Disconnect();
             later.Disconnect();
         });
         later = signal.Connect(Record(log, "b"));
         ScopedConnection c = signal.Connect(Record(log, "c"));
         // During the first emission a removes itself and b before b's turn, so b never runs,
         // while c still hears 1.
         Emit(signal, log, 1);
         Emit(signal, log, 2);
         // SlotCount reports 1, which shows the disconnected slots are no longer counted.
         log += std::to_string(signal.SlotCount());
     },
     "a1 c1 | c2 | 1"},
    {"SlotConnectedDuringEmitFirstHearsTheNextOne",
     [](std::string& log) {
         Signal<int> signal;
         std::vector<ScopedConnection> added;
         ScopedConnection a = signal.Connect([&](int value) {
             log += "a" + std::to_string(value) + ' ';
             // The new connection is made while 1 is being delivered and first runs for 2. The
             // empty check keeps it to a single added slot.
             if (added.empty()) added.push_back(signal.Connect(Record(log, "n")));
         });
         Emit(signal, log, 1);
         Emit(signal, log, 2);
     },
     "a1 | a2 n2 | "},
    {"SlotThatThrowsEndsThatEmitAndLeavesTheSignalWorking",
     [](std::string& log) {
         Signal<int> signal;
         ScopedConnection a = signal.Connect([&](int value) {
             log += "a" + std::to_string(value) + ' ';
             // The exception leaves the signal's call, so b misses 1 and Emit's bar is never
             // logged. The next emission still reaches both slots.
             if (value == 1) throw std::runtime_error("refused");
         });
         ScopedConnection b = signal.Connect(Record(log, "b"));
         try {
             signal(1);
         } catch (const std::runtime_error& error) {
             log += std::string(error.what()) + ' ';
         }
         Emit(signal, log, 2);
     },
     "a1 refused a2 b2 | "},
    {"SlotDestroyingTheSignalEndsTheEmitCleanly",
     [](std::string& log) {
         auto signal = std::make_unique<Signal<int>>();
         ConnectionHandle a = signal->Connect([&](int value) {
             log += "a" + std::to_string(value) + ' ';
             // The signal is destroyed from inside its own slot. b must not run afterwards, and
             // both handles must then report gone.
             signal.reset();
         });
         ConnectionHandle b = signal->Connect(Record(log, "b"));
         (*signal)(1);
         log += a.IsConnected() || b.IsConnected() ? "connected" : "gone";
     },
     "a1 gone"},
    {"SlotEmittingAgainIsServedAtOnce",
     [](std::string& log) {
         Signal<int> signal;
         ScopedConnection a = signal.Connect([&](int value) {
             log += "a" + std::to_string(value) + ' ';
             // The nested emission runs every slot for 2 before the outer one continues with b for
             // 1, which gives a1 a2 b2 b1.
             if (value == 1) signal(2);
         });
         ScopedConnection b = signal.Connect(Record(log, "b"));
         Emit(signal, log, 1);
     },
     "a1 a2 b2 b1 | "},
};

class SignalTest : public testing::TestWithParam<Scenario> {};

TEST_P(SignalTest, DeliversAsDescribed) {
    std::string log;
    // Each row runs as its own test with a fresh log.
    GetParam().run(log);
    EXPECT_EQ(log, GetParam().expected);
}

// Row names become test names, so a failure names the scenario.
INSTANTIATE_TEST_SUITE_P(Scenarios, SignalTest, testing::ValuesIn(kScenarios),
                         [](const testing::TestParamInfo<Scenario>& row) {
                             return std::string(row.param.name);
                         });

}  // namespace
}  // namespace tqivi
