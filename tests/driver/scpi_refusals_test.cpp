// What the served personas refuse, and how the driver keeps each refusal on the call that caused
// it: a refused value leaves the other settings of its class-driver call as they were, a refused
// query's error is not read by the next call, and the generic profile reads only the output
// states the instrument can tell.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi_test_support.h"

namespace tqivi {
namespace {

using ::testing::HasSubstr;

constexpr const char* kPersonas[] = {"BB3", "H24005", "generic", "TQ-DUAL-2"};

/// A session on a served persona, with the persona's own profile unless one is given.
struct Served {
    explicit Served(const char* persona, std::string options = "timeout=300")
        : supply(persona), opened(test::OpenScpi(supply.Resource(), options, true)) {}
    ISpecificDriver& Session() { return *opened.session; }
    const char* Output() { return supply.Server().Profile().channels[0].name.data(); }

    test::ServedSupply supply;
    test::Opened opened;
};

TEST(ScpiRefusals, EachPersonaRefusesAProtectionLimitBelowTheLevelAndALevelAboveIt) {
    for (const char* persona : {"BB3", "H24005", "generic", "N5767A"}) {
        SCOPED_TRACE(persona);
        Served s(persona);
        ASSERT_EQ(s.opened.status, VI_SUCCESS) << s.opened.elaboration;
        ISpecificDriver& supply = s.Session();
        const char* output = s.Output();
        ASSERT_EQ(supply.ConfigureVoltageLevel(output, 12), VI_SUCCESS);
        EXPECT_EQ(supply.ConfigureOVP(output, VI_TRUE, 10), TQSCPIDCPWR_ERROR_INSTRUMENT);
        EXPECT_THAT(test::Elaboration(supply), HasSubstr("-222,\"Data out of range;OVP limit 10"));
        ASSERT_EQ(supply.ConfigureOVP(output, VI_TRUE, 15), VI_SUCCESS);
        EXPECT_EQ(supply.ConfigureVoltageLevel(output, 16), TQSCPIDCPWR_ERROR_INSTRUMENT);
        ViReal64 level = 0;
        EXPECT_EQ(supply.GetAttributeViReal64(output, IVIDCPWR_ATTR_VOLTAGE_LEVEL, &level),
                  VI_SUCCESS);
        EXPECT_EQ(level, 12);
    }
}

/// One class-driver call given a value the persona refuses, and what it must leave alone.
struct RefusedCall {
    const char* what;
    std::function<ViStatus(ISpecificDriver&, const char*)> call;
    ViAttr companion;  ///< a boolean or int attribute the call would also set
    ViInt32 before;
};

TEST(ScpiRefusals, ARefusedValueLeavesTheRestOfItsCallAsItWas) {
    const RefusedCall calls[] = {
        {"current limit",
         [](ISpecificDriver& d, const char* o) {
             return d.ConfigureCurrentLimit(o, IVIDCPWR_VAL_CURRENT_TRIP, 99);
         },
         IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, IVIDCPWR_VAL_CURRENT_REGULATE},
        {"OVP limit",
         [](ISpecificDriver& d, const char* o) { return d.ConfigureOVP(o, VI_TRUE, 500); },
         IVIDCPWR_ATTR_OVP_ENABLED, VI_FALSE},
    };
    for (const char* persona : kPersonas) {
        SCOPED_TRACE(persona);
        Served s(persona);
        ASSERT_EQ(s.opened.status, VI_SUCCESS) << s.opened.elaboration;
        for (const auto& refused : calls) {
            SCOPED_TRACE(refused.what);
            EXPECT_EQ(refused.call(s.Session(), s.Output()), TQSCPIDCPWR_ERROR_INSTRUMENT);
            ViInt32 value = -1;
            if (refused.companion == IVIDCPWR_ATTR_OVP_ENABLED) {
                ViBoolean on = VI_TRUE;
                EXPECT_EQ(s.Session().GetAttributeViBoolean(s.Output(), refused.companion, &on),
                          VI_SUCCESS);
                value = on;
            } else {
                EXPECT_EQ(s.Session().GetAttributeViInt32(s.Output(), refused.companion, &value),
                          VI_SUCCESS);
            }
            EXPECT_EQ(value, refused.before);
        }
        // The step mode an EEZ triggered level needs follows only an accepted level.
        if (s.supply.Server().Profile().commands.voltageStepMode.empty()) continue;
        EXPECT_EQ(s.Session().ConfigureTriggeredVoltageLevel(s.Output(), 99),
                  TQSCPIDCPWR_ERROR_INSTRUMENT);
        std::string mode;
        EXPECT_EQ(s.Session().QueryInstrData("VOLT:MODE?", mode), VI_SUCCESS);
        EXPECT_EQ(mode, "\"FIXED\"");
    }
}

TEST(ScpiRefusals, ARefusedQueryIsNotBlamedOnTheNextCall) {
    for (const char* persona : kPersonas) {
        SCOPED_TRACE(persona);
        Served s(persona);
        ASSERT_EQ(s.opened.status, VI_SUCCESS) << s.opened.elaboration;
        // An EEZ persona refuses in band and the call takes its error along; the others answer
        // a query in error with nothing at all: the wait times out, and the entry it left is
        // handed out by the error query, neither lost nor blamed on the next call.
        const bool inBand = s.supply.Server().Profile().announcesErrors;
        std::string reply;
        EXPECT_EQ(s.Session().QueryInstrData("FOO:BAR?", reply),
                  inBand ? TQSCPIDCPWR_ERROR_INSTRUMENT : TQSCPIDCPWR_ERROR_TIMEOUT);
        if (inBand) {
            EXPECT_THAT(test::Elaboration(s.Session()), HasSubstr("Undefined header;FOO:BAR?"));
        }
        EXPECT_EQ(s.Session().ConfigureVoltageLevel(s.Output(), 5), VI_SUCCESS)
            << test::Elaboration(s.Session());
        ViInt32 code = 0;
        std::string message;
        if (!inBand) {
            EXPECT_EQ(s.Session().ErrorQuery(code, message), VI_SUCCESS);
            EXPECT_EQ(code, -113);
            EXPECT_THAT(message, HasSubstr("FOO:BAR"));
        }
        EXPECT_EQ(s.Session().ErrorQuery(code, message), VI_SUCCESS);
        EXPECT_EQ(code, 0) << message;
    }
}

TEST(ScpiRefusals, TheGenericProfileReadsTheRightStateOrNone) {
    for (const char* persona : {"BB3", "H24005", "generic", "DP832", "N5767A"}) {
        SCOPED_TRACE(persona);
        // The persona's first output at 5 V on 10 ohm: constant voltage. The generic profile
        // speaks to it without addressing, so to the first output.
        Served own(persona);
        ASSERT_EQ(own.opened.status, VI_SUCCESS) << own.opened.elaboration;
        test::Opened generic =
            test::OpenScpi(own.supply.Resource(), "timeout=300; profile=generic", true);
        ASSERT_EQ(generic.status, VI_SUCCESS) << generic.elaboration;
        ISpecificDriver& truth = own.Session();
        for (const bool on : {false, true}) {
            ASSERT_EQ(truth.ConfigureVoltageLevel(own.Output(), 5), VI_SUCCESS);
            ASSERT_EQ(truth.ConfigureCurrentLimit(own.Output(), IVIDCPWR_VAL_CURRENT_REGULATE, 1),
                      VI_SUCCESS);
            ASSERT_EQ(truth.ConfigureOutputEnabled(own.Output(), on ? VI_TRUE : VI_FALSE),
                      VI_SUCCESS);
            for (ViInt32 state = 0; state <= IVIDCPWR_VAL_OUTPUT_UNREGULATED; ++state) {
                SCOPED_TRACE(std::to_string(state) + (on ? " on" : " off"));
                ViBoolean expected = VI_FALSE;
                ASSERT_EQ(truth.QueryOutputState(own.Output(), state, &expected), VI_SUCCESS);
                ViBoolean read = VI_FALSE;
                const ViStatus status = generic.session->QueryOutputState("Output1", state, &read);
                if (status == IVI_ERROR_FUNCTION_NOT_SUPPORTED) continue;
                EXPECT_EQ(status, VI_SUCCESS) << test::Elaboration(*generic.session);
                EXPECT_EQ(read, expected);
            }
        }
    }
}

}  // namespace
}  // namespace tqivi
