// The SCPI link against instruments that talk when nobody asked: a call ends by its deadline and
// at a cancel whatever they send, a line nobody asked for is never taken as a reading, SCPI's
// not-a-number codes are no readings, and a reply's late line end answers nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <string>
#include <thread>

#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi_test_support.h"
#include "tqivi/instrument_waits.h"

namespace tqivi {
namespace {

using ::testing::HasSubstr;
using Answer = test::FakeInstrument::Answer;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

Answer Healthy(const std::string& line) {
    if (line == "*IDN?") return {"MAKER,MODEL-1,0001,1.0\r\n"};
    if (line == "*OPC?") return {"1\r\n"};
    if (line == "SYST:ERR?") return {"0,\"No error\"\r\n"};
    if (line == "MEAS:CURR?") return {"0.5\r\n"};
    return {};
}

/// Opens the generic profile on fake with the given I/O timeout.
test::Opened Open(const test::FakeInstrument& fake, const std::string& timeout) {
    return test::OpenScpi(fake.Resource(), "profile=generic; timeout=" + timeout);
}

// ---- deadlines and cancellation -----------------------------------------------------------

/// How an instrument holds a measurement: it never answers it, and meanwhile talks for far
/// longer than any test waits.
struct Holding {
    const char* name;
    Answer answer;
};

const Holding kHoldings[] = {
    {"Chatty", {{}, false, "**INFO: still busy\r\n", 20ms, 1500}},
    {"Trickling", {{}, false, "1", 20ms, 1500}},
    {"Silent", {{}, false, {}, 20ms, 0}},
};

/// How the wait is ended.
enum class Stop { Deadline, CancelFromAnotherThread, Interrupt };

class ScpiHoldTest : public ::testing::TestWithParam<std::tuple<Holding, Stop>> {
protected:
    static void SetUpTestSuite() {
        // As the command-line host does: SIGINT cancels the waits.
        struct sigaction action {};
        action.sa_handler = [](int) { CancelInstrumentWaits(); };
        action.sa_flags = SA_RESTART;
        sigaction(SIGINT, &action, &previous);
    }
    static void TearDownTestSuite() { sigaction(SIGINT, &previous, nullptr); }

private:
    static inline struct sigaction previous {};
};

TEST_P(ScpiHoldTest, TheCallEndsWhateverTheInstrumentSends) {
    const auto& [holding, stop] = GetParam();
    test::FakeInstrument fake([&](const std::string& line) {
        return line == "MEAS:VOLT?" ? holding.answer : Healthy(line);
    });
    // The instrument talks for 30 s; the deadline is 300 ms, or ten minutes when cancelled.
    auto opened = Open(fake, stop == Stop::Deadline ? "300" : "600000");
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;

    const pthread_t caller = pthread_self();
    std::thread host([&] {
        if (stop == Stop::Deadline) return;
        std::this_thread::sleep_for(200ms);
        if (stop == Stop::Interrupt)
            pthread_kill(caller, SIGINT);
        else
            CancelInstrumentWaits();
    });
    const auto start = Clock::now();
    ViReal64 value = -1;
    const ViStatus status =
        opened.session->Measure("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value);
    const auto took = Clock::now() - start;
    host.join();
    ResumeInstrumentWaits();

    EXPECT_EQ(status,
              stop == Stop::Deadline ? TQSCPIDCPWR_ERROR_TIMEOUT : TQSCPIDCPWR_ERROR_CANCELLED)
        << test::Elaboration(*opened.session);
    EXPECT_EQ(value, -1);
    // Ended by the deadline or the cancel within a second, not by the instrument falling silent.
    EXPECT_GE(took, 200ms);
    EXPECT_LT(took, 1200ms);
}

std::string HoldName(const ::testing::TestParamInfo<ScpiHoldTest::ParamType>& info) {
    const char* const stops[] = {"Deadline", "Cancel", "Interrupt"};
    return std::string(std::get<0>(info.param).name) +
           stops[static_cast<int>(std::get<1>(info.param))];
}

INSTANTIATE_TEST_SUITE_P(Instruments, ScpiHoldTest,
                         ::testing::Combine(::testing::ValuesIn(kHoldings),
                                            ::testing::Values(Stop::Deadline,
                                                              Stop::CancelFromAnotherThread,
                                                              Stop::Interrupt)),
                         HoldName);

TEST(ScpiLinkDeadline, GettingBackInStepEndsByTheSameDeadline) {
    // After a measurement that times out, every *IDN? is answered by stale lines that trickle
    // in for 30 s and never by the identity.
    int identities = 0;
    test::FakeInstrument fake([&](const std::string& line) -> Answer {
        if (line == "*IDN?" && identities++ > 0) return {{}, false, "0\r\n", 50ms, 600};
        return line == "MEAS:VOLT?" ? Answer{} : Healthy(line);
    });
    auto opened = test::OpenScpi(fake.Resource(), "profile=generic; timeout=300", true);
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    ViReal64 value = -1;
    EXPECT_EQ(opened.session->Measure("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value),
              TQSCPIDCPWR_ERROR_TIMEOUT);
    const auto start = Clock::now();
    EXPECT_EQ(opened.session->Measure("Output1", IVIDCPWR_VAL_MEASURE_CURRENT, &value),
              TQSCPIDCPWR_ERROR_TIMEOUT);
    // One deadline, not one per stale line (64 of them before).
    EXPECT_LT(Clock::now() - start, 1200ms);
    EXPECT_EQ(value, -1);
}

// ---- lines nobody asked for -----------------------------------------------------------------

TEST(ScpiLinkDoubt, ALineNobodyAskedForIsNeverAReading) {
    const struct {
        const char* name;
        Answer voltage;  ///< what MEAS:VOLT? gets
        bool voltageInDoubt;
    } cases[] = {
        // The stray line arrives before the next query is sent.
        {"StrayAfterAReply", {"5\r\n", false, "99\r\n", 300ms}, false},
        // The stray line comes in the same segment as the reply, after it.
        {"StrayWithTheReply", {"5\r\n99\r\n"}, true},
        // A reply twice: the first may be the stray one.
        {"TwoReplies", {"99\r\n5\r\n"}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeInstrument fake([&](const std::string& line) {
            return line == "MEAS:VOLT?" ? c.voltage : Healthy(line);
        });
        auto opened = Open(fake, "1000");
        ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
        ISpecificDriver& supply = *opened.session;

        ViReal64 voltage = -1;
        const ViStatus measured = supply.Measure("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &voltage);
        if (c.voltageInDoubt) {
            EXPECT_EQ(measured, TQSCPIDCPWR_ERROR_BAD_REPLY);
            EXPECT_THAT(test::Elaboration(supply), HasSubstr("cannot be trusted"));
            EXPECT_EQ(voltage, -1);
        } else {
            EXPECT_EQ(measured, VI_SUCCESS);
            EXPECT_EQ(voltage, 5);
        }
        // Whatever the machine's load, the stray line is in before the current is asked for.
        if (!c.voltage.later.empty()) {
            ASSERT_TRUE(fake.WaitForLater(1));
        }
        ViReal64 current = -1;
        const ViStatus status = supply.Measure("Output1", IVIDCPWR_VAL_MEASURE_CURRENT, &current);
        EXPECT_NE(current, 99);
        if (status == VI_SUCCESS) {
            EXPECT_EQ(current, 0.5);
        } else {
            EXPECT_EQ(status, TQSCPIDCPWR_ERROR_BAD_REPLY);
            EXPECT_THAT(test::Elaboration(supply), HasSubstr("\"99\" came before the query"));
        }
        // Back in step.
        EXPECT_EQ(supply.Measure("Output1", IVIDCPWR_VAL_MEASURE_CURRENT, &current), VI_SUCCESS)
            << test::Elaboration(supply);
        EXPECT_EQ(current, 0.5);
    }
}

TEST(ScpiLinkDoubt, ScpiNotANumberAndOverloadAreNoReadings) {
    for (const char* code : {"9.91E37", "+9.9E+37", "-9.9E37", "9.910000E+37"}) {
        SCOPED_TRACE(code);
        test::FakeInstrument fake([&](const std::string& line) {
            return line == "MEAS:VOLT?" ? Answer{std::string(code) + "\r\n"} : Healthy(line);
        });
        auto opened = Open(fake, "1000");
        ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
        ViReal64 value = 0;
        EXPECT_EQ(opened.session->Measure("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value),
                  VI_SUCCESS);
        EXPECT_TRUE(std::isnan(value)) << value;
    }
}

TEST(ScpiLinkDoubt, AGluedReplysLateLineEndAnswersNothing) {
    // As the channel-list capture shows: "1**ERROR ...\r\n", and the reply's own "\r\n" a
    // moment later, before or after the next query.
    for (const auto pause : {1ms, 60ms}) {
        SCOPED_TRACE(pause.count());
        test::FakeInstrument fake([&](const std::string& line) -> Answer {
            if (line == "MEAS:VOLT?")
                return {"1**ERROR [13-12-26 03:26:18]: -108,\"Parameter not allowed\"\r\n", false,
                        "\r\n", pause};
            return Healthy(line);
        });
        auto opened = Open(fake, "1000");
        ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
        ISpecificDriver& supply = *opened.session;
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE(round);
            ViReal64 value = -1;
            EXPECT_EQ(supply.Measure("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value), VI_SUCCESS)
                << test::Elaboration(supply);
            EXPECT_EQ(value, 1);
            if (pause > 10ms) std::this_thread::sleep_for(2 * pause);
            EXPECT_EQ(supply.Measure("Output1", IVIDCPWR_VAL_MEASURE_CURRENT, &value), VI_SUCCESS)
                << test::Elaboration(supply);
            EXPECT_EQ(value, 0.5);
        }
    }
}

}  // namespace
}  // namespace tqivi
