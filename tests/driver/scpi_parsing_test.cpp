// The SCPI driver's text handling: numbers, replies, identities, resources, options, profiles.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "driver/scpi/scpi_profiles.h"
#include "driver/scpi/scpi_reply.h"
#include "driver/scpi/scpi_setup.h"
#include "driver/scpi/scpi_syntax.h"
#include "serve/scpi_program.h"

namespace tqivi::scpi {
namespace {

using ::testing::HasSubstr;

// ParseDecimal takes the whole text as one number or nothing: an optional sign, digits with an
// optional point, then an optional exponent. "5." and "-.5" pass because one digit on either side
// of the point is enough. A lone sign or point, an exponent with no mantissa or no digits, hex,
// inf, nan, blanks or units around the number, and commas are refused. 1e999 is refused because it
// does not fit in a double.
TEST(ScpiNumbers, DecimalsInNrfFormOnly) {
    const struct {
        const char* text;
        std::optional<double> value;
    } cases[] = {
        {"5", 5.0},
        {"+5.0E+00", 5.0},
        {"-.5", -0.5},
        {"5.", 5.0},
        {"1e-3", 1e-3},
        {"-2.5E-01", -0.25},
        {"9.91E37", 9.91e37},
        {"", std::nullopt},
        {"+", std::nullopt},
        {".", std::nullopt},
        {"e5", std::nullopt},
        {"5e", std::nullopt},
        {"0x10", std::nullopt},
        {"inf", std::nullopt},
        {"nan", std::nullopt},
        {"1e999", std::nullopt},
        {" 5", std::nullopt},
        {"5 V", std::nullopt},
        {"++5", std::nullopt},
        {"5,6", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // Both sides are optionals, so a text expected to be refused fails the check if any value
        // comes back.
        EXPECT_EQ(ParseDecimal(c.text), c.value);
    }
}

// FormatNumber writes the plain decimal spelling used in commands, such as "0.1".
// FormatReplyNumber writes mantissa, capital E and a signed two-digit exponent, such as "1E-01" or
// "-2.5E+00". 12.345678901234567 needs all seventeen significant digits in both forms to come back
// unchanged.
TEST(ScpiNumbers, FormattedWithoutLocaleAndReadBackExactly) {
    const struct {
        double value;
        const char* command;
        const char* reply;
    } cases[] = {
        {5.0, "5", "5E+00"},
        {0.1, "0.1", "1E-01"},
        {1e-5, "1e-05", "1E-05"},
        {-2.5, "-2.5", "-2.5E+00"},
        {12.345678901234567, "12.345678901234567", "1.2345678901234567E+01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(FormatNumber(c.value), c.command);
        EXPECT_EQ(FormatReplyNumber(c.value), c.reply);
        // The comparison is exact, not approximate, so both formats must keep every digit needed
        // for ParseNumberReply to return the same double.
        EXPECT_EQ(ParseNumberReply(FormatNumber(c.value)), c.value);
        EXPECT_EQ(ParseNumberReply(FormatReplyNumber(c.value)), c.value);
    }
}

// ParseErrorReply reads a code, a comma, then the text. Quoted text loses its quotes and turns
// doubled quotes into one, so "say ""hi""" reads as say "hi". Unquoted text is taken as it stands,
// and blanks and a trailing carriage return are trimmed. It refuses a missing or non-numeric code,
// an unclosed quote, characters after the closing quote, and 99999999999, which is beyond the
// int32 range.
TEST(ScpiReplies, ErrorQueueEntries) {
    const struct {
        const char* reply;
        std::optional<std::int32_t> code;
        const char* text;
    } cases[] = {
        {"0,\"No error\"", 0, "No error"},
        {"-222,\"Data out of range\"\r", -222, "Data out of range"},
        {R"( +5 , "say ""hi""" )", 5, R"(say "hi")"},
        {"-113,\"Undefined header;FOO\"", -113, "Undefined header;FOO"},
        {"-100,plain words", -100, "plain words"},
        {"-100,", -100, ""},
        {"\"No error\"", std::nullopt, ""},
        {"abc,\"x\"", std::nullopt, ""},
        {"-222,\"unterminated", std::nullopt, ""},
        {"-222,\"a\"b", std::nullopt, ""},
        {"99999999999,\"x\"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const auto error = ParseErrorReply(c.reply);
        // Asserting presence first keeps the dereference of c.code below to cases where a code was
        // expected.
        ASSERT_EQ(error.has_value(), c.code.has_value());
        if (!error) continue;
        EXPECT_EQ(error->code, *c.code);
        EXPECT_EQ(error->text, c.text);
    }
}

TEST(ScpiReplies, BooleansRegistersAndKeywords) {
    // Boolean replies accept 1 and 0 or on and off in any case, after trimming. Any other number,
    // even 1.0, is refused.
    EXPECT_EQ(ParseBooleanReply("1\r"), true);
    EXPECT_EQ(ParseBooleanReply(" off"), false);
    EXPECT_EQ(ParseBooleanReply("2"), std::nullopt);
    EXPECT_EQ(ParseBooleanReply("1.0"), std::nullopt);

    // Register replies are unsigned 32-bit integers with an optional plus sign. 4294967295, which
    // is 2^32-1, is the largest accepted, so one more is refused, as are negatives and decimals.
    EXPECT_EQ(ParseRegisterReply("+1024"), 1024u);
    EXPECT_EQ(ParseRegisterReply("4294967295"), 4294967295u);
    EXPECT_EQ(ParseRegisterReply("4294967296"), std::nullopt);
    EXPECT_EQ(ParseRegisterReply("-1"), std::nullopt);
    EXPECT_EQ(ParseRegisterReply("3.0"), std::nullopt);

    // The result is the index of the matching mnemonic, here IMM 0, EXTernal 1 and BUS 2. Short or
    // long forms match in any case, but a length in between, such as "EXTE", does not.
    EXPECT_EQ(ParseKeywordReply(kTriggerSourceMnemonics, "BUS"), 2u);
    EXPECT_EQ(ParseKeywordReply(kTriggerSourceMnemonics, "imm"), 0u);
    EXPECT_EQ(ParseKeywordReply(kTriggerSourceMnemonics, "EXTERNAL"), 1u);
    EXPECT_EQ(ParseKeywordReply(kTriggerSourceMnemonics, "EXTE"), std::nullopt);
}

TEST(ScpiReplies, IdentityHasFourFields) {
    // Fields are split at the first three commas and each one is trimmed. Fewer than four fields
    // gives no identity.
    const auto identity = ParseIdentity(" TQIVI, TQ-DUAL-2 ,SIM0001,1.0\r");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->manufacturer, "TQIVI");
    EXPECT_EQ(identity->model, "TQ-DUAL-2");
    EXPECT_EQ(identity->serial, "SIM0001");
    EXPECT_EQ(identity->firmware, "1.0");
    // A comma in the firmware field, as some instruments write it, stays in the firmware.
    EXPECT_EQ(ParseIdentity("a,b,c,d,e")->firmware, "d,e");
    for (const char* bad : {"", "a,b,c", "1.2345"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseIdentity(bad));
    }
}

TEST(ScpiSyntax, MnemonicsAndGlobs) {
    // The capital letters of the pattern give the short form. Input matches, ignoring case, only
    // when it is exactly the short form or exactly the long form, never a length in between.
    EXPECT_TRUE(MnemonicMatches("VOLTage", "volt"));
    EXPECT_TRUE(MnemonicMatches("VOLTage", "VOLTAGE"));
    EXPECT_FALSE(MnemonicMatches("VOLTage", "VOLTA"));
    EXPECT_FALSE(MnemonicMatches("VOLTage", "VOL"));
    EXPECT_TRUE(MnemonicMatches("BUS", "bus"));

    // '*' matches any run of characters, including none, and letters compare without case. "a*b"
    // fails on "acbc" because the pattern must end where the text ends, and the text ends in c.
    EXPECT_TRUE(GlobMatches("*", ""));
    EXPECT_TRUE(GlobMatches("TQIVI,TQ-BENCH-3,*", "tqivi,tq-bench-3,SIM1,2.0"));
    EXPECT_TRUE(GlobMatches("*BENCH*3*", "TQIVI,TQ-BENCH-3,x,y"));
    EXPECT_FALSE(GlobMatches("TQIVI,TQ-BENCH-3,*", "TQIVI,TQ-BENCH-30"));
    EXPECT_FALSE(GlobMatches("a*b", "acbc"));
}

TEST(ScpiSyntax, AQueryHasAQuestionMarkOutsideItsStrings) {
    // A single query anywhere on a compound line makes the whole line a query. A '?' inside double
    // or single quotes does not count, even where doubled quotes sit inside the string.
    for (const char* query :
         {"*IDN?", "SOUR:VOLT?", "VOLT 5;VOLT?", "MEAS:VOLT? (@1)", "DISP:TEXT \"a\";SYST:ERR?"})
        EXPECT_TRUE(scpi::IsQuery(query)) << query;
    for (const char* command : {"*CLS", "VOLT 5", "DISP:TEXT \"why?\"", "DISP:TEXT 'ok?'",
                                "DISP:TEXT \"say \"\"hi?\"\"\""})
        EXPECT_FALSE(scpi::IsQuery(command)) << command;
}

TEST(ScpiProfiles, ChosenByIdentityOrName) {
    // The identity is matched against each profile's glob, and anything unmatched falls back to
    // "generic".
    EXPECT_EQ(MatchProfile("TQIVI,TQ-BENCH-3,SIM0001,1.0").name, "TQ-BENCH-3");
    EXPECT_EQ(MatchProfile("TQIVI,TQ-DUAL-2,42,3.1\r").name, "TQ-DUAL-2");
    EXPECT_EQ(MatchProfile("Someone,Some supply,1,1").name, "generic");
    // The loop compares addresses, so each profile's own identity must lead back to that same
    // profile and not to an earlier one whose glob also matches.
    for (const auto& profile : kProfiles) {
        SCOPED_TRACE(profile.name);
        EXPECT_EQ(&MatchProfile(profile.identity), &profile);  // the server is recognised
    }
    // FindProfile compares whole names without case. A prefix such as "TQ-DUAL" finds nothing.
    ASSERT_NE(FindProfile("tq-dual-2"), nullptr);
    EXPECT_EQ(FindProfile("tq-dual-2")->name, "TQ-DUAL-2");
    EXPECT_EQ(FindProfile("TQ-DUAL"), nullptr);
}

// A socket resource needs a TCPIP prefix, with any board number and in any case, a host, an
// optional port and SOCKET. Without a port it gets kDefaultPort. IPv6 hosts must be bracketed, and
// the brackets are removed while a zone suffix is kept. Ports must lie between 1 and 65535, so 0,
// 65536, "50x" and an empty port are refused. An unbracketed IPv6 host adds fields and is refused,
// as are hosts containing a blank or ';'.
TEST(ScpiSetup, SocketResources) {
    const struct {
        const char* resource;
        const char* host;  // nullptr: refused
        std::uint16_t port;
    } cases[] = {
        {"TCPIP0::192.0.2.5::5025::SOCKET", "192.0.2.5", 5025},
        {"TCPIP::bench-3.lab::SOCKET", "bench-3.lab", kDefaultPort},
        {"tcpip1::localhost::6000::socket", "localhost", 6000},
        {"TCPIP0::[::1]::5026::SOCKET", "::1", 5026},
        {"TCPIP0::[fe80::1%eth0]::SOCKET", "fe80::1%eth0", kDefaultPort},
        {"TCPIP0::192.0.2.5::inst0::INSTR", nullptr, 0},
        {"GPIB0::5::INSTR", nullptr, 0},
        {"TCPIP0::::5025::SOCKET", nullptr, 0},
        {"TCPIP0::host::0::SOCKET", nullptr, 0},
        {"TCPIP0::host::65536::SOCKET", nullptr, 0},
        {"TCPIP0::host::50x::SOCKET", nullptr, 0},
        {"TCPIP0::host::::SOCKET", nullptr, 0},
        {"TCPIP0::fe80::1::2::SOCKET", nullptr, 0},
        {"TCPIP0::host name::SOCKET", nullptr, 0},
        {"TCPIP0::host;*RST::SOCKET", nullptr, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource);
        std::string error;
        const auto address = ParseSocketResource(c.resource, error);
        ASSERT_EQ(address.has_value(), c.host != nullptr) << error;
        if (!address) {
            // Each refusal message quotes the resource it was given.
            EXPECT_THAT(error, HasSubstr(c.resource));
            continue;
        }
        EXPECT_EQ(address->host, c.host);
        EXPECT_EQ(address->port, c.port);
    }
}

// Every form, read back in its plain spelling; a refused one names its problem.
TEST(ScpiSetup, ResourcesOfEveryKind) {
    // Accepted forms read back normalised. Board numbers become 0, a missing port becomes 5025 and
    // a missing device becomes inst0. Decimal USB ids become hex, so 6833 is 0x1AB1 and 3601 is
    // 0x0E11. The serial port "asrl3" reads back as /dev/ttyS2, one below its number, which is why
    // ASRL0 is refused.
    const struct {
        const char* resource;
        const char* read;  // the form read back, or the problem of a refused one
        bool refused = false;
    } cases[] = {
        {"TCPIP::bench-3.lab::SOCKET", "TCPIP0::bench-3.lab::5025::SOCKET"},
        {"TCPIP0::192.0.2.5::inst0::INSTR", "TCPIP0::192.0.2.5::inst0::INSTR"},
        {"tcpip1::bench-3.lab::instr", "TCPIP0::bench-3.lab::inst0::INSTR"},
        {"TCPIP0::[fe80::1]::gpib0,5::INSTR", "TCPIP0::[fe80::1]::gpib0,5::INSTR"},
        {"USB0::0x1AB1::0x0E11::DP8C1234::INSTR", "USB0::0x1AB1::0x0E11::DP8C1234::INSTR"},
        {"usb::6833::3601::DP8C1234", "USB0::0x1AB1::0x0E11::DP8C1234::INSTR"},
        {"/dev/usbtmc0", "/dev/usbtmc0"},
        {"ASRL/dev/ttyUSB0::INSTR", "ASRL/dev/ttyUSB0::INSTR"},
        {"asrl3::instr", "ASRL/dev/ttyS2::INSTR"},
        {"TCPIP0::::inst0::INSTR", "no host", true},
        {"TCPIP0::host::::INSTR", "empty device name", true},
        {"TCPIP0::fe80::1::inst0::INSTR", "not a word like inst0", true},
        {"USB0::0x1AB1::0x0E11::INSTR", "a product id and a serial number", true},
        {"USB0::1::2::::INSTR", "no serial number", true},
        {"USB0::0x1AB1G::0x0E11::X::INSTR", "vendor id \"0x1AB1G\"", true},
        {"USB0::0x1AB1::0x10000::X::INSTR", "product id", true},
        {"USB0::1::2::X::0::INSTR", "after the serial number", true},
        {"ASRL0::INSTR", "port number from 1", true},
        {"ASRL/dev/ttyUSB0", "does not end with ::INSTR", true},
        {"ASRL/dev/tty USB0::INSTR", "blank or control", true},
        {"GPIB0::5::INSTR", "not a resource this driver takes", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.resource);
        std::string error;
        const auto parsed = ParseScpiResource(c.resource, error);
        ASSERT_EQ(parsed.has_value(), !c.refused) << error;
        if (parsed) {
            EXPECT_EQ(ResourceText(*parsed), c.read);
        } else {
            EXPECT_THAT(error, HasSubstr(c.read));
            EXPECT_THAT(error, HasSubstr("ASRL<n>::INSTR"));  // the forms taken
        }
    }
}

// Empty text gives the defaults. Otherwise options are key=value pairs split by ';', with keys and
// keywords in any case and blanks trimmed. A repeated key keeps its last value, so timeout 250
// then 300 gives 300, and errors=keep then clear gives false.
TEST(ScpiSetup, DriverOptions) {
    std::string error;
    auto options = ParseScpiOptions("", error);
    ASSERT_TRUE(options);
    EXPECT_EQ(options->timeout, kDefaultTimeout);
    EXPECT_EQ(options->profile, nullptr);
    EXPECT_FALSE(options->keepErrors);

    options =
        ParseScpiOptions(" Timeout = 250 ; PROFILE=tq-bench-3; timeout=300; errors=KEEP", error);
    ASSERT_TRUE(options) << error;
    EXPECT_EQ(options->timeout.count(), 300);
    EXPECT_EQ(options->profile, FindProfile("TQ-BENCH-3"));
    EXPECT_TRUE(options->keepErrors);
    options = ParseScpiOptions("errors=keep; errors=clear", error);
    ASSERT_TRUE(options) << error;
    EXPECT_FALSE(options->keepErrors);

    // A timeout of 0, a value with a unit and 600001 are all refused. An unknown profile's message
    // lists the known profile names.
    const struct {
        const char* text;
        const char* problem;
    } refused[] = {
        {"timeout=0", "\"timeout\""},
        {"timeout=2s", "\"timeout\""},
        {"timeout=600001", "\"timeout\""},
        {"profile=TQ-QUAD-4",
         "TQ-BENCH-3, TQ-DUAL-2, BB3, H24005, DP832, HMC8043, N5767A, generic"},
        {"port=5025", "unknown option \"port\""},
        {"timeout", "not key=value"},
        {"errors=drop", "option \"errors\": \"drop\" is not keep or clear"},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(ParseScpiOptions(c.text, error));
        EXPECT_THAT(error, HasSubstr(c.problem));
    }
}

TEST(ScpiProgram, CommandsOfALine) {
    // Splitting happens at ';' only outside quotes and parentheses, and each piece is trimmed.
    // Empty pieces from ";;" or a trailing ';' are dropped.
    const auto commands = SplitCommands(" VOLT 5,(@1;2);;*IDN? ; :SYST:ERR? ;\"a;b\"");
    EXPECT_THAT(commands,
                ::testing::ElementsAre("VOLT 5,(@1;2)", "*IDN?", ":SYST:ERR?", "\"a;b\""));

    ProgramCommand command;
    // A leading ':' marks the command absolute and a '?' marks it a query. The nodes drop both the
    // colon and the '?'. Parameters are split at top-level commas and trimmed, so "(@1:2)" stays
    // whole.
    ASSERT_EQ(ParseCommand(":SOUR:VOLT? MAX , (@1:2)", command), 0);
    EXPECT_TRUE(command.absolute);
    EXPECT_TRUE(command.query);
    EXPECT_FALSE(command.common);
    EXPECT_THAT(command.nodes, ::testing::ElementsAre("SOUR", "VOLT"));
    EXPECT_THAT(command.parameters, ::testing::ElementsAre("MAX", "(@1:2)"));

    // For a common command, '*' sets the flag and is dropped from the node, whose case is kept.
    ASSERT_EQ(ParseCommand("*rst", command), 0);
    EXPECT_TRUE(command.common);
    EXPECT_THAT(command.nodes, ::testing::ElementsAre("rst"));

    // Each of these gives -102. The faults are an empty node, an empty parameter, an unclosed
    // quote or parenthesis, a bare or digit-led header, a parameter not separated by a blank, and
    // a lone or trailing colon.
    for (const char* bad : {"VOLT::PROT 5", "VOLT 5,", "VOLT ,5", "VOLT \"open", "VOLT (@1",
                            "VOLT 5)", "*", "*1DN?", "1VOLT 5", "VOLT?5", ":", "VOLT:"}) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ParseCommand(bad, command), -102);
    }
}

}  // namespace
}  // namespace tqivi::scpi
