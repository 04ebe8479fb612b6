// The SCPI driver against the served supply over loopback: profiles, instrument errors, trips,
// triggers, attributes, sessions that lose their instrument, and the class driver in front.
#include "driver/scpi/scpi_supply.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>

#include "driver/ivi_dcpwr_class_driver.h"
#include "driver/logical_name_store.h"
#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_statuses.h"
#include "driver/scpi/scpi_transport.h"
#include "driver/scpi_test_support.h"

namespace tqivi {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

// Each Open builds a new served supply and a new session in turn, and Reopen keeps the served
// supply but replaces the session. Tests that loop over profiles therefore start every pass
// against a fresh instrument.
class ScpiSupplyTest : public ::testing::Test {
protected:
    /// Serves profile and opens the driver on it with ID query and reset.
    void Open(const std::string& profile, const std::string& options = "timeout=5000",
              const std::string& modelOptions = {}) {
        // Assigning the unique_ptr destroys the previous served supply, so a second Open in a loop
        // never shares state or queued lines with the first.
        served_ = std::make_unique<test::ServedSupply>(profile, modelOptions);
        Reopen(options);
    }
    void Reopen(const std::string& options = "timeout=5000") {
        // An ASSERT inside a void helper only returns from Reopen, not from the test. If the open
        // fails, supply_ keeps its old value, and the test is still marked failed.
        auto opened = test::OpenScpi(served_->Resource(), options, true, true);
        ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
        supply_ = std::move(opened.session);
        // Throws away the identity, reset and probing traffic of the open. A test's own TakeLines
        // then sees only the lines its calls caused.
        served_->TakeLines();
    }
    // Dereferences supply_ without a check, so it may only be called after an Open or Reopen has
    // succeeded.
    ISpecificDriver& Supply() { return *supply_; }
    // Tests stream this after failing expectations so the report carries the driver's own
    // explanation of the last error.
    std::string Elaboration() { return test::Elaboration(*supply_); }

    // The empty channel name addresses the session as a whole rather than an output, which suits
    // the driver-wide string attributes read here.
    std::string Text(ViAttr id) {
        std::string text;
        EXPECT_EQ(supply_->GetAttributeViString("", id, text), VI_SUCCESS);
        return text;
    }
    // The -1 start value is one no check expects, so a getter that fails without writing cannot
    // pass by accident.
    double Real(const char* channel, ViAttr id) {
        ViReal64 value = -1;
        EXPECT_EQ(supply_->GetAttributeViReal64(channel, id, &value), VI_SUCCESS) << Elaboration();
        return value;
    }
    // 2 is neither VI_TRUE nor VI_FALSE, and only VI_TRUE counts as in the state. A result that
    // was never written therefore reads as false.
    bool InState(const char* channel, ViInt32 state) {
        ViBoolean in = 2;
        EXPECT_EQ(supply_->QueryOutputState(channel, state, &in), VI_SUCCESS) << Elaboration();
        return in == VI_TRUE;
    }
    // Starts at -1 for the same reason as Real: an unwritten result never matches the 0.0 or 0.5
    // the tests expect.
    double Measured(const char* channel, ViInt32 type) {
        ViReal64 value = -1;
        EXPECT_EQ(supply_->Measure(channel, type, &value), VI_SUCCESS) << Elaboration();
        return value;
    }

    // served_ is declared before supply_, so C++ destroys supply_ first and the session goes away
    // while its server is still listening.
    std::unique_ptr<test::ServedSupply> served_;
    std::unique_ptr<ISpecificDriver> supply_;
};

// For each persona the driver must pick its profile from the *IDN? reply. The reported capability
// groups show the difference: TQ-BENCH-3 lacks both trigger groups.
TEST_F(ScpiSupplyTest, TakesItsProfileFromTheIdentity) {
    const struct {
        const char* profile;
        const char* groups;
    } cases[] = {
        {"generic", "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,IviDCPwrMeasurement"},
        {"TQ-BENCH-3", "IviDCPwrBase,IviDCPwrMeasurement"},
        {"TQ-DUAL-2", "IviDCPwrBase,IviDCPwrTrigger,IviDCPwrSoftwareTrigger,IviDCPwrMeasurement"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile);
        Open(c.profile);
        EXPECT_EQ(Text(IVIDCPWR_ATTR_GROUP_CAPABILITIES), c.groups);
        EXPECT_EQ(Text(IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX), "TQScpiDCPwr");
        // The channel list comes from the driver's own profile table, so every channel that table
        // names must accept a level on the served instrument of that persona.
        const auto& profile = *scpi::FindProfile(c.profile);
        for (const auto& channel : profile.channels)
            EXPECT_EQ(Supply().ConfigureVoltageLevel(std::string(channel.name).c_str(), 1.0),
                      VI_SUCCESS)
                << Elaboration();
        // Both start at the opposite of what is expected, so the checks only pass if the getters
        // really wrote VI_FALSE and 3.
        ViBoolean simulate = VI_TRUE;
        ViInt32 version = 0;
        EXPECT_EQ(Supply().GetAttributeViBoolean("", IVIDCPWR_ATTR_SIMULATE, &simulate),
                  VI_SUCCESS);
        EXPECT_EQ(Supply().GetAttributeViInt32(
                      "", IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, &version),
                  VI_SUCCESS);
        EXPECT_EQ(simulate, VI_FALSE);
        EXPECT_EQ(version, 3);
    }
}

// Opens with neither ID query nor reset, so the expected traffic has no *IDN? and no *RST. It
// starts at *CLS and *OPC?, and each range probe is followed by its own error-queue read.
TEST_F(ScpiSupplyTest, AForcedProfileNeedsNoIdentityQuery) {
    served_ = std::make_unique<test::ServedSupply>("TQ-DUAL-2");
    auto opened = test::OpenScpi(served_->Resource(), "profile=TQ-DUAL-2", false, false);
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    // Then whether the instrument has the profile's ranges.
    EXPECT_THAT(served_->TakeLines(),
                ElementsAre("*CLS", "*OPC?", "VOLTage:RANGe? (@1)", "SYSTem:ERRor?",
                            "CURRent:RANGe? (@1)", "SYSTem:ERRor?"));

    // With the ID query the identity is still read, but the forced profile wins; it learns the
    // output's limits and ranges, and how its states can be read: this persona offers neither
    // the mode query nor the trip queries (each refusal read from the queue to its end).
    opened = test::OpenScpi(served_->Resource(), "profile=generic", true, false);
    // This second session talks to the same served supply, and the lines it sends are in the short
    // forms of the generic profile, not the long forms and channel lists of TQ-DUAL-2.
    ASSERT_EQ(opened.status, VI_SUCCESS) << opened.elaboration;
    // Accepted probes get one SYST:ERR? each. The refused OUTP:MODE? and trip queries get two: the
    // refusal itself, then the empty-queue answer that ends the read.
    EXPECT_THAT(served_->TakeLines(),
                ElementsAre("*IDN?", "*CLS", "*OPC?", "SOUR:VOLT? MAX", "SYST:ERR?",
                            "SOUR:CURR? MAX", "SYST:ERR?", "SOUR:VOLT:PROT? MAX", "SYST:ERR?",
                            "SOUR:VOLT:RANG?", "SYST:ERR?", "SOUR:CURR:RANG?", "SYST:ERR?",
                            "OUTP:MODE?", "SYST:ERR?", "SYST:ERR?", "VOLT:PROT:TRIP?", "SYST:ERR?",
                            "SYST:ERR?", "CURR:PROT:TRIP?", "SYST:ERR?", "SYST:ERR?"));
    ViBoolean in = VI_FALSE;
    // Because the generic persona refused OUTP:MODE?, the driver answers this locally as an
    // unsupported function rather than asking the instrument.
    EXPECT_EQ(
        opened.session->QueryOutputState("Output1", IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE, &in),
        IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    // An ordinary configure sends one short-form command and one error-queue read. The level 2.0
    // is written as "2".
    EXPECT_EQ(opened.session->ConfigureVoltageLevel("Output1", 2.0), VI_SUCCESS);
    EXPECT_THAT(served_->TakeLines(), ElementsAre("SOUR:VOLT 2", "SYST:ERR?"));
}

// A level of 99 is beyond the generic persona's 0 to 30 V. The instrument's queue entry is carried
// verbatim into both the error message and the elaboration, which also names the output and the
// command sent.
TEST_F(ScpiSupplyTest, ARefusedValueReportsTheInstrumentsOwnText) {
    Open("generic");
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output1", 99.0), TQSCPIDCPWR_ERROR_INSTRUMENT);
    const char* refusal = "-222,\"Data out of range;voltage level 99 outside 0 to 30\"";
    EXPECT_EQ(Supply().ErrorMessage(TQSCPIDCPWR_ERROR_INSTRUMENT),
              std::string("The instrument reported an error: ") + refusal);
    EXPECT_EQ(Elaboration(), std::string("output \"Output1\": SOUR:VOLT 99 -> ") + refusal);
    // The queue was read empty, so the next call starts clean.
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output1", 9.0), VI_SUCCESS);
    // Reading the level back confirms that the second command took effect after the refusal.
    EXPECT_EQ(Real("Output1", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 9.0);
}

// Direct I/O passes lines and replies through untouched. The reply keeps the instrument's own
// "2.5E+00" formatting.
TEST_F(ScpiSupplyTest, DirectIoSendsTheLineAsGivenAndReadsTheErrorQueue) {
    Open("generic");
    served_->TakeLines();
    EXPECT_EQ(Supply().WriteInstrData("SOUR:VOLT 2.5"), VI_SUCCESS) << Elaboration();
    std::string reply;
    EXPECT_EQ(Supply().QueryInstrData("SOUR:VOLT?", reply), VI_SUCCESS) << Elaboration();
    EXPECT_EQ(reply, "2.5E+00");
    // Succeeds even though the instrument rejects FOO: the expected traffic shows no error-queue
    // read after direct writes. The -113 entry waits until ErrorQuery reads it.
    EXPECT_EQ(Supply().WriteInstrData("FOO"), VI_SUCCESS);
    ViInt32 code = 0;
    std::string message;
    EXPECT_EQ(Supply().ErrorQuery(code, message), VI_SUCCESS) << Elaboration();
    EXPECT_EQ(code, -113);
    EXPECT_EQ(message, "Undefined header;FOO");
    // The queue held one entry, so the second read returns code 0.
    EXPECT_EQ(Supply().ErrorQuery(code, message), VI_SUCCESS);
    EXPECT_EQ(code, 0);
    EXPECT_THAT(served_->TakeLines(),
                ElementsAre("SOUR:VOLT 2.5", "SOUR:VOLT?", "FOO", "SYST:ERR?", "SYST:ERR?"));

    // Lines that would leave a reply unread, or none to read, never leave the driver.
    for (const char* line : {"", "SOUR:VOLT 1\nSOUR:VOLT?", "SOUR:VOLT?"})
        EXPECT_EQ(Supply().WriteInstrData(line), IVI_ERROR_INVALID_VALUE) << line;
    // The loop above and this query are refused before sending. Empty text, a line holding two
    // commands, or a query sent as a write would leave a reply unread; a command sent as a query
    // would wait for a reply that never comes.
    EXPECT_EQ(Supply().QueryInstrData("*CLS", reply), IVI_ERROR_INVALID_VALUE);
    EXPECT_THAT(Elaboration(), HasSubstr("is a command, which has no reply to read"));
    EXPECT_THAT(served_->TakeLines(), ::testing::IsEmpty());
    // The session stays usable after local refusals, and the instrument still holds the 2.5 V
    // written earlier.
    EXPECT_EQ(Supply().QueryInstrData("SOUR:VOLT?", reply), VI_SUCCESS);
    EXPECT_EQ(reply, "2.5E+00");
}

TEST_F(ScpiSupplyTest, EveryQueuedErrorIsReadAndReported) {
    Open("TQ-BENCH-3");
    // A second client connects to the same served port, and its rejected lines go into the queue
    // the driver will read.
    scpi::ScpiTransport other;  // another client's mistakes land in the same queue
    ASSERT_EQ(other.Connect("127.0.0.1", served_->Server().Port(), std::chrono::seconds(5)),
              scpi::ScpiTransport::Result::Ok);
    ASSERT_EQ(other.Send("FOO"), scpi::ScpiTransport::Result::Ok);
    ASSERT_EQ(other.Send("BAR"), scpi::ScpiTransport::Result::Ok);
    std::string reply;
    // Waiting for this reply means the served supply has taken FOO and BAR before the driver's
    // next call.
    ASSERT_EQ(other.Query("*OPC?", reply), scpi::ScpiTransport::Result::Ok);

    // After its own command the driver reads the whole queue. It reports both entries, joined with
    // ", ", even though neither came from its command.
    EXPECT_EQ(Supply().ConfigureOutputEnabled("CH1", VI_TRUE), TQSCPIDCPWR_ERROR_INSTRUMENT);
    EXPECT_THAT(Supply().ErrorMessage(TQSCPIDCPWR_ERROR_INSTRUMENT),
                HasSubstr("-113,\"Undefined header;FOO\""));
    EXPECT_THAT(Elaboration(), HasSubstr("INST:NSEL 1; OUTP 1 -> -113,\"Undefined header;FOO\", "
                                         "-113,\"Undefined header;BAR\""));
    // The failed call emptied the queue, so the same call now succeeds.
    EXPECT_EQ(Supply().ConfigureOutputEnabled("CH1", VI_TRUE), VI_SUCCESS);
}

// With the served model's load=10 option, 5 V draws the 0.5 A measured after the reset. That is
// above the 0.1 A trip limit and below the later 1.0 A limit.
TEST_F(ScpiSupplyTest, AnOverCurrentTripShowsInTheOutputState) {
    for (const auto& profile : scpi::kProfiles) {
        SCOPED_TRACE(profile.name);
        Open(std::string(profile.name), "timeout=5000", "load=10");
        // Profile channel names are string views, which need not end in a null. The copy into a
        // std::string gives c_str a valid terminated name.
        const std::string name(profile.channels.front().name);
        const char* out = name.c_str();
        ASSERT_EQ(Supply().ConfigureCurrentLimit(out, IVIDCPWR_VAL_CURRENT_TRIP, 0.1), VI_SUCCESS);
        ASSERT_EQ(Supply().ConfigureVoltageLevel(out, 5.0), VI_SUCCESS);
        ASSERT_EQ(Supply().ConfigureOutputEnabled(out, VI_TRUE), VI_SUCCESS);
        EXPECT_TRUE(InState(out, IVIDCPWR_VAL_OUTPUT_OVER_CURRENT));
        EXPECT_FALSE(InState(out, IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE));
        // A tripped output measures 0 V.
        EXPECT_EQ(Measured(out, IVIDCPWR_VAL_MEASURE_VOLTAGE), 0.0);

        ASSERT_EQ(Supply().ConfigureCurrentLimit(out, IVIDCPWR_VAL_CURRENT_TRIP, 1.0), VI_SUCCESS);
        EXPECT_TRUE(InState(out, IVIDCPWR_VAL_OUTPUT_OVER_CURRENT));  // held until reset
        ASSERT_EQ(Supply().ResetOutputProtection(out), VI_SUCCESS);
        EXPECT_FALSE(InState(out, IVIDCPWR_VAL_OUTPUT_OVER_CURRENT));
        // Once the trip is cleared, 0.5 A is under the 1.0 A limit, so the output regulates
        // voltage again.
        EXPECT_TRUE(InState(out, IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE));
        EXPECT_EQ(Measured(out, IVIDCPWR_VAL_MEASURE_CURRENT), 0.5);
        ViInt32 behavior = -1;
        EXPECT_EQ(
            Supply().GetAttributeViInt32(out, IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, &behavior),
            VI_SUCCESS);
        // The behavior set by ConfigureCurrentLimit reads back as trip.
        EXPECT_EQ(behavior, IVIDCPWR_VAL_CURRENT_TRIP);
    }
}

// Names are checked against the profile before any I/O. That covers unknown, empty and bare-number
// names, and names carrying command or channel-list syntax. Every one is refused with no line
// sent.
TEST_F(ScpiSupplyTest, ChannelNamesNeverReachTheInstrument) {
    for (const auto& profile : scpi::kProfiles) {
        SCOPED_TRACE(profile.name);
        Open(std::string(profile.name));
        for (const char* name : {"CH9", "", "1", "Output1;*RST", "(@1)", "OUT1 ,(@2)"}) {
            // Skips a test name that happens to be a real channel of this profile, since that name
            // would be accepted.
            if (profile.channels.front().name == std::string_view(name)) continue;
            SCOPED_TRACE(name);
            EXPECT_EQ(Supply().ConfigureVoltageLevel(name, 1.0), IVI_ERROR_BADCHANNELNAME);
            EXPECT_EQ(Supply().ResetOutputProtection(name), IVI_ERROR_BADCHANNELNAME);
        }
        // A null channel is refused the same way. The elaboration lists the valid names, ending
        // with the profile's last channel and a closing parenthesis.
        EXPECT_EQ(Supply().ConfigureOutputRange(nullptr, IVIDCPWR_VAL_RANGE_VOLTAGE, 1.0),
                  IVI_ERROR_BADCHANNELNAME);
        EXPECT_THAT(Elaboration(), HasSubstr(std::string(profile.channels.back().name) + ")"));
        EXPECT_THAT(served_->TakeLines(), IsEmpty());
    }
}

// TQ-BENCH-3 lacks the trigger groups. Their functions report unsupported functions and their
// attributes report unsupported attributes, and nothing is sent to the instrument.
TEST_F(ScpiSupplyTest, FunctionsOfAbsentGroupsAreNotSupported) {
    Open("TQ-BENCH-3");
    EXPECT_EQ(Supply().Initiate(), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_THAT(Elaboration(), HasSubstr("Initiate belongs to IviDCPwrTrigger"));
    EXPECT_EQ(Supply().Abort(), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(Supply().SendSoftwareTrigger(), IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(Supply().ConfigureTriggerSource("CH1", IVIDCPWR_VAL_SOFTWARE_TRIG),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    EXPECT_EQ(Supply().ConfigureTriggeredVoltageLevel("CH1", 1.0),
              IVI_ERROR_FUNCTION_NOT_SUPPORTED);
    ViInt32 source = -1;
    EXPECT_EQ(Supply().GetAttributeViInt32("CH1", IVIDCPWR_ATTR_TRIGGER_SOURCE, &source),
              IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_EQ(Supply().CheckAttributeViReal64("CH1", IVIDCPWR_ATTR_TRIGGERED_VOLTAGE_LEVEL, 1.0),
              IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED);
    EXPECT_THAT(served_->TakeLines(), IsEmpty());
}

TEST_F(ScpiSupplyTest, TriggersRunOnTheInstrument) {
    Open("TQ-DUAL-2");
    ASSERT_EQ(Supply().ConfigureTriggerSource("OUT2", IVIDCPWR_VAL_SOFTWARE_TRIG), VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureTriggeredVoltageLevel("OUT2", 7.0), VI_SUCCESS);
    ViInt32 source = -1;
    EXPECT_EQ(Supply().GetAttributeViInt32("OUT2", IVIDCPWR_ATTR_TRIGGER_SOURCE, &source),
              VI_SUCCESS);
    EXPECT_EQ(source, IVIDCPWR_VAL_SOFTWARE_TRIG);

    // After Initiate the level stays at 0 V until the software trigger applies the 7 V configured
    // for triggering.
    ASSERT_EQ(Supply().Initiate(), VI_SUCCESS);
    EXPECT_EQ(Real("OUT2", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 0.0);
    ASSERT_EQ(Supply().SendSoftwareTrigger(), VI_SUCCESS);
    EXPECT_EQ(Real("OUT2", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 7.0);

    // The trigger already fired and disarmed the instrument. Its -211 refusal surfaces as an
    // instrument error.
    EXPECT_EQ(Supply().SendSoftwareTrigger(), TQSCPIDCPWR_ERROR_INSTRUMENT);  // disarmed
    EXPECT_THAT(Elaboration(), HasSubstr("*TRG -> -211,\"Trigger ignored"));
    // Abort also disarms, so a trigger right after Initiate and Abort is refused in the same way.
    ASSERT_EQ(Supply().Initiate(), VI_SUCCESS);
    ASSERT_EQ(Supply().Abort(), VI_SUCCESS);
    EXPECT_EQ(Supply().SendSoftwareTrigger(), TQSCPIDCPWR_ERROR_INSTRUMENT);

    served_->TakeLines();
    // Source values are validated locally, for configure and check alike. The empty traffic
    // afterward shows the check with 1 also sent nothing.
    EXPECT_EQ(Supply().ConfigureTriggerSource("OUT2", 3), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().CheckAttributeViInt32("OUT2", IVIDCPWR_ATTR_TRIGGER_SOURCE, 3),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().CheckAttributeViInt32("OUT2", IVIDCPWR_ATTR_TRIGGER_SOURCE, 1), VI_SUCCESS);
    EXPECT_THAT(served_->TakeLines(), IsEmpty());
}

TEST_F(ScpiSupplyTest, AttributesAreReadFromTheInstrumentAndCheckedAgainstTheProfile) {
    Open("TQ-BENCH-3");
    ASSERT_EQ(Supply().ConfigureCurrentLimit("CH2", IVIDCPWR_VAL_CURRENT_REGULATE, 1.25),
              VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureOVP("CH2", VI_TRUE, 30.5), VI_SUCCESS);
    ASSERT_EQ(Supply().ConfigureVoltageLevel("CH2", 24.0), VI_SUCCESS);
    EXPECT_EQ(Real("CH2", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 24.0);
    EXPECT_EQ(Real("CH2", IVIDCPWR_ATTR_CURRENT_LIMIT), 1.25);
    EXPECT_EQ(Real("CH2", IVIDCPWR_ATTR_OVP_LIMIT), 30.5);
    // CH1 was never configured after the reset, so it reads 0 V.
    EXPECT_EQ(Real("CH1", IVIDCPWR_ATTR_VOLTAGE_LEVEL), 0.0);
    ViBoolean flag = 2;
    EXPECT_EQ(Supply().GetAttributeViBoolean("CH2", IVIDCPWR_ATTR_OVP_ENABLED, &flag), VI_SUCCESS);
    EXPECT_EQ(flag, VI_TRUE);
    EXPECT_EQ(Supply().GetAttributeViBoolean("CH2", IVIDCPWR_ATTR_OUTPUT_ENABLED, &flag),
              VI_SUCCESS);
    EXPECT_EQ(flag, VI_FALSE);

    const struct {
        const char* channel;
        ViAttr id;
        double value;
        ViStatus status;
    } checks[] = {
        {"CH1", IVIDCPWR_ATTR_VOLTAGE_LEVEL, 8.5, IVI_ERROR_INVALID_VALUE},
        {"CH2", IVIDCPWR_ATTR_VOLTAGE_LEVEL, 8.5, VI_SUCCESS},
        {"CH2", IVIDCPWR_ATTR_OVP_LIMIT, 35.2, VI_SUCCESS},
        {"CH2", IVIDCPWR_ATTR_OVP_LIMIT, 35.3, IVI_ERROR_INVALID_VALUE},
        {"CH3", IVIDCPWR_ATTR_CURRENT_LIMIT, std::nan(""), IVI_ERROR_INVALID_VALUE},
        {"", IVIDCPWR_ATTR_CURRENT_LIMIT, 1.0, IVI_ERROR_BADCHANNELNAME},
        {"CH1", IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, 1.0, IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED},
        {"CH1", 1250999, 1.0, IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED},
    };
    // The checks are answered from the profile. CH1 and CH2 differ in range, so 8.5 fits only CH2,
    // and the OVP limit for CH2 lies between 35.2 and 35.3. NaN is refused, and a channel
    // attribute with an empty name is a bad channel. Asking for the limit behavior as a real, or
    // for an id the driver does not know, is unsupported.
    for (const auto& c : checks) {
        SCOPED_TRACE(std::string(c.channel) + " " + std::to_string(c.id) + " " +
                     std::to_string(c.value));
        EXPECT_EQ(Supply().CheckAttributeViReal64(c.channel, c.id, c.value), c.status);
    }
    EXPECT_EQ(Supply().CheckAttributeViInt32("CH1", IVIDCPWR_ATTR_CURRENT_LIMIT_BEHAVIOR, 2),
              IVI_ERROR_INVALID_VALUE);
    // Checking a read-only attribute gives its own error, not an invalid-value error.
    EXPECT_EQ(Supply().CheckAttributeViString("", IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX, "x"),
              TQSCPIDCPWR_ERROR_ATTRIBUTE_READ_ONLY);
    // A ViBoolean of 7 passes the check.
    EXPECT_EQ(Supply().CheckAttributeViBoolean("CH3", IVIDCPWR_ATTR_OUTPUT_ENABLED, 7), VI_SUCCESS);
    EXPECT_THAT(Supply().ErrorMessage(TQSCPIDCPWR_ERROR_ATTRIBUTE_READ_ONLY),
                HasSubstr("read-only"));
}

// NaN, infinity, enumerated values outside the accepted sets, and a null result pointer are all
// refused before any line is built.
TEST_F(ScpiSupplyTest, ArgumentsTheDriverCannotWriteNeverLeaveIt) {
    Open("TQ-DUAL-2");
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Supply().ConfigureVoltageLevel("OUT1", std::nan("")), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().ConfigureOVP("OUT1", VI_TRUE, inf), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().ConfigureCurrentLimit("OUT1", 2, 1.0), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().ConfigureOutputRange("OUT1", 5, 1.0), IVI_ERROR_INVALID_VALUE);
    ViBoolean in = 2;
    ViReal64 value = -1;
    EXPECT_EQ(Supply().QueryOutputState("OUT1", 5, &in), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().Measure("OUT1", 2, &value), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Supply().Measure("OUT1", IVIDCPWR_VAL_MEASURE_VOLTAGE, nullptr),
              IVI_ERROR_INVALID_VALUE);
    EXPECT_THAT(served_->TakeLines(), IsEmpty());
}

// The expected values fit a 100 W product for each output: 100/60 A at 60 V, and 40 V at 2.5 A. At
// 0.5 A the 200 V that would give is held to the 60 V maximum named in the error below. Nothing is
// sent.
TEST_F(ScpiSupplyTest, MaximumsComeFromTheProfile) {
    Open("TQ-DUAL-2");
    ViReal64 value = -1;
    EXPECT_EQ(Supply().QueryMaxCurrentLimit("OUT1", 60.0, &value), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(value, 100.0 / 60.0);
    EXPECT_EQ(Supply().QueryMaxVoltageLevel("OUT2", 2.5, &value), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(value, 40.0);
    EXPECT_EQ(Supply().QueryMaxVoltageLevel("OUT2", 0.5, &value), VI_SUCCESS);
    EXPECT_DOUBLE_EQ(value, 60.0);
    EXPECT_EQ(Supply().QueryMaxCurrentLimit("OUT1", 61.0, &value), IVI_ERROR_INVALID_VALUE);
    EXPECT_THAT(Elaboration(), HasSubstr("voltage level 61 V is outside 0 V to 60 V"));
    EXPECT_THAT(served_->TakeLines(), IsEmpty());
}

TEST_F(ScpiSupplyTest, ALostInstrumentGivesErrorsUntilTheNextInit) {
    // A short timeout keeps the failing call after the stop from waiting long.
    Open("generic", "timeout=500");
    EXPECT_EQ(Measured("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE), 0.0);
    served_->Server().Stop();

    ViReal64 value = -1;
    // The first call after the server stops fails. Its elaboration names the command and the
    // address it was sent to.
    EXPECT_EQ(Supply().Measure("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE, &value),
              TQSCPIDCPWR_ERROR_CONNECTION_CLOSED);
    EXPECT_THAT(Elaboration(), HasSubstr("\"MEAS:VOLT?\": 127.0.0.1:"));
    // Broken from now on: every call answers at once without the network.
    EXPECT_EQ(Supply().ConfigureVoltageLevel("Output1", 1.0), TQSCPIDCPWR_ERROR_CONNECTION_CLOSED);
    EXPECT_THAT(Elaboration(), HasSubstr("the connection failed earlier"));
    EXPECT_THAT(Supply().ErrorMessage(TQSCPIDCPWR_ERROR_CONNECTION_CLOSED),
                HasSubstr("initialize again"));

    served_->Server().Start();                                            // the same port
    // The server is listening again on the same port, yet the session stays broken. Only close and
    // a fresh open recover.
    EXPECT_EQ(Supply().Initiate(), TQSCPIDCPWR_ERROR_CONNECTION_CLOSED);  // no silent reconnect
    EXPECT_EQ(Supply().close(), VI_SUCCESS);
    // Reopen keeps the restarted served supply and opens a new session, which measures normally.
    Reopen("timeout=500");
    EXPECT_EQ(Measured("Output1", IVIDCPWR_VAL_MEASURE_VOLTAGE), 0.0);
}

TEST_F(ScpiSupplyTest, InitFailsClearly) {
    served_ = std::make_unique<test::ServedSupply>("generic");
    const auto port = served_->Server().Port();
    const struct {
        std::string resource;
        const char* options;
        ViStatus status;
        const char* elaboration;
    } cases[] = {
        {"GPIB0::5::INSTR", "", TQSCPIDCPWR_ERROR_BAD_RESOURCE,
         "Bench: resource \"GPIB0::5::INSTR\": not a resource this driver takes"},
        {test::SocketResource(port), "timeout=fast", IVIDCPWR_ERROR_BAD_OPTION,
         "Bench: option \"timeout\""},
        {test::SocketResource(port), "profile=nope", IVIDCPWR_ERROR_BAD_OPTION, "generic)"},
    };
    // Each failing open yields a null session and an elaboration naming the cause. An unknown
    // profile's message ends with the list of known profiles, whose last entry is generic.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource + " " + c.options);
        const auto opened = test::OpenScpi(c.resource, c.options, true, false);
        EXPECT_EQ(opened.status, c.status);
        EXPECT_THAT(opened.elaboration, HasSubstr(c.elaboration));
        EXPECT_EQ(opened.session, nullptr);
    }
    // Destroying the served supply leaves nothing listening on its port, so the connect itself
    // fails and names the address and port.
    served_.reset();  // nothing listens there any more
    const auto opened = test::OpenScpi(test::SocketResource(port), "", true, false);
    EXPECT_EQ(opened.status, TQSCPIDCPWR_ERROR_CONNECT);
    EXPECT_THAT(opened.elaboration,
                HasSubstr("cannot connect to 127.0.0.1:" + std::to_string(port) + ": "));
}

TEST_F(ScpiSupplyTest, WorksBehindTheClassDriverFromALogicalName) {
    served_ = std::make_unique<test::ServedSupply>("TQ-DUAL-2");
    const std::string store =
        "[Bench]\ndriver = \"scpi\"\nresource = \"" + served_->Resource() +
        "\"\noptions = \"timeout=5000\"\n"
        "[Gone]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::SOCKET\"\n"
        "options = \"timeout=oops\"\n";
    // The class driver resolves logical names through this store. The [Bench] section holds a
    // working resource; [Gone] holds a timeout value that cannot be parsed.
    CIviDCPwrClassDriver driver([&] { return LogicalNameStore::FromText(store, "test.toml"); });

    ViSession vi = 0;
    // "bench" in lower case still finds the [Bench] section.
    ASSERT_EQ(driver.InitWithOptions("bench", VI_TRUE, VI_FALSE, "DriverSetup=timeout=3000", &vi),
              VI_SUCCESS);
    // 75 V is beyond the 60 V maximum of TQ-DUAL-2. The class driver returns the specific driver's
    // instrument error unchanged.
    EXPECT_EQ(driver.ConfigureVoltageLevel(vi, "OUT1", 75.0), TQSCPIDCPWR_ERROR_INSTRUMENT);
    // The class driver fills a caller-supplied C buffer of the fixed message size rather than
    // returning a std::string.
    std::array<ViChar, kErrorMessageSize> message{};
    EXPECT_EQ(driver.error_message(vi, TQSCPIDCPWR_ERROR_INSTRUMENT, message.data()), VI_SUCCESS);
    EXPECT_THAT(message.data(), HasSubstr("-222,\"Data out of range;voltage level 75"));
    std::array<ViChar, kAttributeStringSize> elaboration{};
    EXPECT_EQ(driver.GetAttributeViString(vi, "", IVIDCPWR_ATTR_ERROR_ELABORATION,
                                          kAttributeStringSize, elaboration.data()),
              VI_SUCCESS);
    // The elaboration shows TQ-DUAL-2's long-form command with its channel list.
    EXPECT_THAT(elaboration.data(), HasSubstr("VOLTage 75,(@1) -> -222,\"Data out of range"));
    ViReal64 volts = -1;
    // An instrument refusal leaves the session usable for the other output.
    EXPECT_EQ(driver.Measure(vi, "OUT2", IVIDCPWR_VAL_MEASURE_VOLTAGE, &volts), VI_SUCCESS);
    EXPECT_EQ(driver.close(vi), VI_SUCCESS);

    // The bad timeout in [Gone] fails the init with a bad-option status.
    EXPECT_EQ(driver.InitWithOptions("Gone", VI_FALSE, VI_FALSE, "", &vi),
              IVIDCPWR_ERROR_BAD_OPTION);
    // Session 0 is used here because the failed init produced no session. The init's elaboration
    // is still read back this way.
    EXPECT_EQ(driver.GetAttributeViString(0, "", IVIDCPWR_ATTR_ERROR_ELABORATION,
                                          kAttributeStringSize, elaboration.data()),
              VI_SUCCESS);
    EXPECT_THAT(elaboration.data(), HasSubstr("Gone: option \"timeout\""));
}

}  // namespace
}  // namespace tqivi
