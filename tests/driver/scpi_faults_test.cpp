// The SCPI driver against instruments that misbehave: replies that never end, are no numbers,
// stop half-way or never come. Each gives its own status and leaves the process healthy.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi/scpi_transport.h"
#include "driver/scpi_test_support.h"

namespace tqivi {
namespace {

using ::testing::HasSubstr;
using Answer = test::FakeInstrument::Answer;

/// What the fake answers to MEAS:VOLT?; everything else it answers like a healthy instrument.
struct Fault {
    // Used as the test's name suffix by the name generator at the end of the suite.
    const char* name;
    // The fake's whole answer to MEAS:VOLT?; an empty Answer means no reply at all, as the Silent
    // case shows.
    Answer measurement;
    ViStatus status;
    const char* elaboration;
    // True when the fault must end the session, so the next call fails with the same status
    // instead of succeeding.
    bool breaksSession;
};

// Answers only the three queries that opening and error checks send; any other line gets an empty
// Answer, so setting commands get no reply.
Answer Healthy(const std::string& line) {
    if (line == "*IDN?") return {"MAKER,MODEL-1,0001,1.0\r\n"};
    if (line == "*OPC?") return {"1\n"};
    if (line == "SYST:ERR?") return {"0,\"No error\"\r\n"};
    return {};
}

class ScpiFaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(ScpiFaultTest, GivesAClearStatus) {
    const Fault& fault = GetParam();
    // The lambda holds fault by reference, which stays valid because GetParam's parameter lives
    // for the whole test.
    test::FakeInstrument fake([&](const std::string& line) {
        return line == "MEAS:VOLT?" ? fault.measurement : Healthy(line);
    });
    // The 200 ms timeout is the figure the Silent and StopsHalfWay elaborations quote.
    auto opened = test::OpenScpi(fake.Resource(), "profile=generic; timeout=200");
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    ISpecificDriver& supply = *opened.session;

    // The -1 shows that a failed Measure leaves the output untouched.
    ViReal64 value = -1;
    EXPECT_EQ(supply.Measure("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value), fault.status);
    EXPECT_EQ(value, -1);
    EXPECT_THAT(test::Elaboration(supply), HasSubstr(fault.elaboration));
    EXPECT_THAT(supply.ErrorMessage(fault.status), Not(::testing::IsEmpty()));

    // A broken session fails at once; one that only got a bad reply or none in time goes on,
    // back in step.
    const ViStatus next = supply.ConfigureVoltageLevel("Output1", 1.0);
    // A broken session must report the earlier failure without touching the instrument; otherwise
    // the driver has to read past the bad or late reply, so ConfigureVoltageLevel sees only its
    // own traffic.
    if (fault.breaksSession) {
        EXPECT_EQ(next, fault.status);
        EXPECT_THAT(test::Elaboration(supply), HasSubstr("the connection failed earlier"));
    } else {
        EXPECT_EQ(next, VI_SUCCESS);
    }
}

// NeverEnding sends 100000 digits and no line end, more than the 65536-character limit the
// elaboration names, so the read stops before the instrument does.
INSTANTIATE_TEST_SUITE_P(
    Replies, ScpiFaultTest,
    ::testing::Values(Fault{"NeverEnding",
                            {std::string(100000, '7')},
                            TQSCPIDCPWR_ERROR_REPLY_TOO_LONG,
                            "a reply of more than 65536 characters",
                            true},
                      Fault{"NotANumber",
                            {"hello\r\n"},
                            TQSCPIDCPWR_ERROR_BAD_REPLY,
                            "the reply \"hello\" to \"MEAS:VOLT?\" is not a number",
                            false},
                      Fault{"BinaryGarbage",
                            {std::string("\x01\xff\n", 3)},
                            TQSCPIDCPWR_ERROR_BAD_REPLY,
                            "the reply \"\\x01\xff\" to",
                            false},
                      Fault{"ClosedMidReply",
                            {"1.25", true},
                            TQSCPIDCPWR_ERROR_CONNECTION_CLOSED,
                            "closed the connection in the middle of a reply",
                            true},
                      Fault{"ClosedInsteadOfReplying",
                            {"", true},
                            TQSCPIDCPWR_ERROR_CONNECTION_CLOSED,
                            "\"MEAS:VOLT?\": 127.0.0.1:",
                            true},
                      Fault{
                          "Silent", {}, TQSCPIDCPWR_ERROR_TIMEOUT, "no reply within 200 ms", false},
                      Fault{"StopsHalfWay",
                            {"1.2"},
                            TQSCPIDCPWR_ERROR_TIMEOUT,
                            "no end of the reply within 200 ms",
                            false}),
    [](const auto& test) { return std::string(test.param.name); });

// The fake answers only SYST:ERR? badly, so the failure can come only from the driver's
// error-queue check after a command.
TEST(ScpiFaults, AnUnreadableErrorQueueIsABadReply) {
    test::FakeInstrument fake([](const std::string& line) {
        return line == "SYST:ERR?" ? Answer{"whatever\n"} : Healthy(line);
    });
    // A profile that learns nothing at Init, so that the first error query is Configure's.
    auto opened = test::OpenScpi(fake.Resource(), "profile=TQ-LAB-4; timeout=1000");
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    // The bad error-queue reply becomes the command's own status, even though the command itself
    // got no reply to check.
    EXPECT_EQ(opened.session->ConfigureOutputEnabled("CH1", VI_TRUE), TQSCPIDCPWR_ERROR_BAD_REPLY);
    EXPECT_THAT(test::Elaboration(*opened.session),
                HasSubstr("\"whatever\" to \"SYST:ERR?\" is not an error queue entry"));
}

// Each case answers *IDN? and *OPC? with something an instrument would not send, and Init must
// refuse the session with BAD_REPLY.
TEST(ScpiFaults, InitRefusesAnInstrumentThatDoesNotAnswerLikeOne) {
    const struct {
        const char* idn;
        const char* opc;
        const char* elaboration;
    } cases[] = {
        {"hello\n", "1\n", R"(the reply "hello" to "*IDN?" is not an identity)"},
        {"a,b,c,d\n", "0\n", R"(the reply "0" to "*OPC?" is not 1)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.idn);
        // Every line other than the two queries gets an empty Answer, that is, no reply.
        test::FakeInstrument fake([&](const std::string& line) {
            return Answer{line == "*IDN?" ? c.idn : line == "*OPC?" ? c.opc : ""};
        });
        const auto opened = test::OpenScpi(fake.Resource(), "timeout=1000", true);
        EXPECT_EQ(opened.status, TQSCPIDCPWR_ERROR_BAD_REPLY);
        EXPECT_THAT(opened.elaboration, HasSubstr(c.elaboration));
    }
    // With no reply to anything, the first query, *IDN?, times out after 100 ms, and the
    // elaboration names that query and the fake's address.
    test::FakeInstrument silent([](const std::string&) { return Answer{}; });
    const auto opened = test::OpenScpi(silent.Resource(), "timeout=100", true);
    EXPECT_EQ(opened.status, TQSCPIDCPWR_ERROR_TIMEOUT);
    EXPECT_THAT(opened.elaboration, HasSubstr("Bench: \"*IDN?\": 127.0.0.1:"));
}

}  // namespace
}  // namespace tqivi
