// The served supply as a network instrument: command tree, error queue, dialects, clients.
#include "serve/scpi_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "driver/scpi/scpi_transport.h"
#include "driver/scpi_test_support.h"

namespace tqivi::scpi {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::chrono_literals;
using Result = ScpiTransport::Result;

// This fixture serves a supply on loopback and connects client_ to it. Calling Serve again
// replaces served_ with a new instrument and reconnects, so each loop case starts from fresh
// settings and an empty error queue.
class ScpiServerTest : public ::testing::Test {
protected:
    void Serve(std::string profile, std::string modelOptions = {}) {
        served_ = std::make_unique<test::ServedSupply>(std::move(profile), std::move(modelOptions));
        Connect(client_);
    }
    void Connect(ScpiTransport& client) {
        ASSERT_EQ(client.Connect("127.0.0.1", served_->Server().Port(), 5s), Result::Ok)
            << client.Problem();
    }
    std::string Ask(std::string_view line) { return Ask(client_, line); }
    // A failed query is recorded, with the line and the transport's problem, but is not fatal. The
    // caller still compares whatever reply it got.
    static std::string Ask(ScpiTransport& client, std::string_view line) {
        std::string reply;
        EXPECT_EQ(client.Query(line, reply), Result::Ok) << line << ": " << client.Problem();
        return reply;
    }
    // Send does not wait for a reply, so a command's errors show up only through a later SYST:ERR?
    // query.
    void Send(std::string_view line) { ASSERT_EQ(client_.Send(line), Result::Ok); }

    /// A command (or none) and the reply its query must get afterwards.
    struct Exchange {
        const char* command;  // "" for none
        const char* query;
        const char* reply;
    };
    // When a command is given, it goes out before its query. The span's order is therefore the
    // order the instrument sees, and each reply must match exactly.
    void ExpectReplies(std::span<const Exchange> exchanges) {
        for (const Exchange& e : exchanges) {
            SCOPED_TRACE(std::string(e.command) + " / " + e.query);
            if (*e.command != '\0') Send(e.command);
            EXPECT_EQ(Ask(e.query), e.reply);
        }
    }

    std::unique_ptr<test::ServedSupply> served_;
    ScpiTransport client_;
};

TEST_F(ScpiServerTest, AnswersEveryFormOfTheCommandTree) {
    // This test covers headers in short and long form and in any case, optional nodes such as
    // LEVel:IMMediate:AMPLitude, and MAX, MIN and DEF values. On a compound line, "STAT ON" after
    // "VOLT:PROT:LEV 31" resolves under VOLT:PROT, and query replies are joined with ';'. VOLT MAX
    // gives 30 V, shown as "3E+01".
    Serve("generic");
    const Exchange cases[] = {
        {"SOUR:VOLT 5", "VOLT?", "5E+00"},
        {"source:voltage:level:immediate:amplitude 2.5", "SOUR:VOLT:LEV:IMM:AMPL?", "2.5E+00"},
        {"VOLT MAX", "VOLTAGE?", "3E+01"},
        {"VOLT:PROT:LEV 31;STAT ON", "VOLT:PROT?;PROT:STAT?", "3.1E+01;1"},
        {"CURR:PROT:STAT 1", "SOUR:CURR:PROT:STAT?", "1"},
        {"OUTP ON", "OUTP:STAT?", "1"},
        {"OUTPUT 0", "OUTP?", "0"},
        {"TRIG:SOUR BUS", "TRIG:SEQ:SOUR?", "BUS"},
        {"TRIGGER:SOURCE immediate", "TRIG:SOUR?", "IMM"},
        {"VOLT:TRIG 7", "VOLT:LEV:TRIG:AMPL?", "7E+00"},
        {"CURR:TRIG MIN", "CURR:TRIG?", "0E+00"},
        {"VOLT:RANG 20", "VOLT:RANG?", "3E+01"},
        {"", "CURR? MAX", "3E+00"},
        {"", "SYST:VERS?", "1999.0"},
        {"", "*IDN?", "TQIVI,TQ-SCPI-1,SIM0001,1.0"},
        {"*CLS;*WAI", "*OPC?", "1"},
        {"", ":syst:err:next?", "0,\"No error\""},
    };
    ExpectReplies(cases);
    // A final empty queue shows that none of the forms above queued an error.
    EXPECT_EQ(Ask("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(ScpiServerTest, BadCommandsGoToTheErrorQueueNeverIntoTheReplies) {
    const struct {
        const char* profile;
        const char* line;
        const char* error;
    } cases[] = {
        {"generic", "FOO:BAR 1", "-113,\"Undefined header;FOO:BAR\""},
        {"generic", "FOO;*IDN?", "-113,"},  // the rest of the line does not run
        {"generic", "VOLT 99", "-222,\"Data out of range;voltage level 99 outside 0 to 30\""},
        {"generic", "VOLT abc", "-104,"},
        {"generic", "VOLT", "-109,"},
        {"generic", "VOLT 1,2", "-108,"},
        {"generic", "OUTP MAYBE", "-224,"},
        {"generic", "TRIG:SOUR NOW", "-224,"},
        {"generic", "VOLT 5,(@1)", "-108,"},
        {"generic", "INST:NSEL 1", "-113,"},
        {"generic", "*TRG", "-211,\"Trigger ignored;"},
        {"generic", "VOLT \"5", "-102,"},
        {"generic", "MEAS:VOLT", "-113,"},
        {"generic", "ABOR?", "-113,"},
        {"generic", "*IDN", "-113,"},
        {"generic", "*RST 1", "-108,"},
        {"generic", "VOLT? 5", "-224,"},
        {"generic", "VOLT\x01 5", "-102,\"Syntax error;VOLT? 5\""},
        {"TQ-BENCH-3", "VOLT:RANG 5", "-113,"},
        {"TQ-BENCH-3", "INIT", "-113,"},
        {"TQ-BENCH-3", "*TRG", "-113,"},
        {"TQ-BENCH-3", "INST:NSEL 4", "-222,"},
        {"TQ-BENCH-3", "INST:NSEL 1.5", "-104,"},
        {"TQ-BENCH-3", "VOLT 5,(@1)", "-108,"},
        {"TQ-DUAL-2", "VOLT 5,(@3)", "-222,\"Data out of range;channel 3 (1 to 2)\""},
        {"TQ-DUAL-2", "VOLT 5,(@0)", "-222,"},
        {"TQ-DUAL-2", "VOLT? (@1:3)", "-222,"},
        {"TQ-DUAL-2", "VOLT 5,(@x)", "-102,"},
        {"TQ-DUAL-2", "MEAS:VOLT? (@1", "-102,"},
        {"TQ-DUAL-2", "INST:NSEL 1", "-113,"},
        {"TQ-DUAL-2", "*CLS (@1)", "-108,"},
        {"TQ-DUAL-2", "SYST:ERR? (@1)", "-108,"},
    };
    // For each case, *OPC? answering "1" proves the bad line put nothing on the wire. The first
    // error must then begin with the expected code, and the empty queue after it shows the line
    // queued exactly one error. The control byte in "VOLT\x01 5" appears as '?' in the error text.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + ": " + c.line);
        Serve(c.profile);
        Send(c.line);
        // The next reply answers the next query: the bad line sent nothing back.
        EXPECT_EQ(Ask("*OPC?"), "1");
        EXPECT_THAT(Ask("SYST:ERR?"), StartsWith(c.error));
        EXPECT_EQ(Ask("SYST:ERR?"), "0,\"No error\"");
    }
}

// Forty errors go into a queue of kErrorQueueSize entries. Reading back gives kErrorQueueSize - 1
// undefined-header entries, then -350 in the last slot, standing for everything that did not fit,
// and then an empty queue.
TEST_F(ScpiServerTest, ErrorQueueHoldsThirtyTwoAndMarksTheOverflow) {
    Serve("generic");
    for (int i = 0; i < 40; ++i) Send("FOO");
    for (std::size_t i = 1; i < kErrorQueueSize; ++i)
        EXPECT_THAT(Ask("SYST:ERR?"), StartsWith("-113,"));
    EXPECT_EQ(Ask("SYST:ERR?"), "-350,\"Queue overflow\"");
    EXPECT_EQ(Ask("SYST:ERR?"), "0,\"No error\"");

    Send("FOO;*CLS");  // *CLS after an error on the same line does not run
    // The error from the first line is still queued. Only this separate *CLS clears it, which the
    // empty reply below confirms.
    Send("*CLS");
    EXPECT_EQ(Ask("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(ScpiServerTest, ResetRestoresThePowerOnState) {
    // *RST restores 0 V, 3 A (the generic maximum that CURR? MAX reports), output off and
    // immediate triggering. The single reply line checks all four.
    Serve("generic");
    Send("VOLT 5;CURR 1;OUTP ON;:TRIG:SOUR BUS");
    Send("*RST");
    EXPECT_EQ(Ask("VOLT?;CURR?;OUTP?;:TRIG:SOUR?"), "0E+00;3E+00;0;IMM");
}

TEST_F(ScpiServerTest, ChannelListsAddressTheModelsOutputs) {
    // With 10 ohm on each output, output 2 at 5 V draws 0.5 A, below its 1 A limit, so it holds
    // its voltage. Output 1 stays off and measures 0 V.
    Serve("TQ-DUAL-2", "load=10");
    Send("VOLT 5,(@1:2);CURR 1,(@1,2);OUTP ON,(@2)");
    EXPECT_EQ(Ask("MEAS:VOLT? (@1,2)"), "0E+00,5E+00");
    EXPECT_EQ(Ask("MEASure:SCALar:CURRent:DC? (@2)"), "5E-01");
    EXPECT_EQ(Ask("STAT:QUES:COND? (@2)"), "256");  // constant voltage

    // The 10 ohm load would now need 0.5 A against a 0.1 A limit, and current protection is on, so
    // output 2 trips.
    Send("CURR 0.1,(@2);CURR:PROT:STAT ON,(@2)");
    EXPECT_EQ(Ask("STAT:QUES:COND? (@1:2)"), "0,2");  // output 2 tripped on over-current
    Send("CURR 1,(@2)");
    EXPECT_EQ(Ask("STAT:QUES:COND? (@2)"), "2");  // a trip holds until cleared
    Send("OUTP:PROT:CLE (@2)");
    EXPECT_EQ(Ask("STAT:QUES:COND? (@2)"), "256");
    EXPECT_EQ(Ask("SYST:ERR?"), "0,\"No error\"");
}

TEST_F(ScpiServerTest, EachConnectionSelectsItsOwnOutput) {
    // The output selected by INST:NSEL belongs to the connection, but the settings belong to the
    // one instrument. The other client still has output 1 selected and reads 0 V, and reads 12 V
    // once it selects output 2.
    Serve("TQ-BENCH-3");
    ScpiTransport other;
    Connect(other);
    Send("INST:NSEL 2;:VOLT 12");
    EXPECT_EQ(Ask(other, "INST:NSEL?;:VOLT?"), "1;0E+00");
    EXPECT_EQ(Ask(other, "INST:NSEL 2;:VOLT?"), "1.2E+01");  // one instrument behind both
    EXPECT_EQ(Ask("INST:NSEL?"), "2");
}

TEST_F(ScpiServerTest, SurvivesClientsThatLeaveInTheMiddleOfTheirReplies) {
    // Each round opens a raw socket, sends 20000 identity queries and closes without reading.
    // MSG_NOSIGNAL keeps a failed send from raising SIGPIPE in the test. The server must still
    // answer client_ afterwards.
    Serve("generic");
    std::string burst;
    for (int i = 0; i < 20000; ++i) burst += "*IDN?\n";
    for (int round = 0; round < 3; ++round) {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(served_->Server().Port());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_GT(::send(fd, burst.data(), burst.size(), MSG_NOSIGNAL), 0);
        ::close(fd);  // unread replies: the server's sends fail
    }
    EXPECT_EQ(Ask("*IDN?"), "TQIVI,TQ-SCPI-1,SIM0001,1.0");
}

TEST_F(ScpiServerTest, ServesManyClientsFairlyAndSaysWhenItIsFull) {
    constexpr std::size_t kClients = 64;
    // With the limit set to kClients, the 64 connections in the loop fill it. The next one
    // receives one error line naming the limit, and then its connection is closed.
    served_ = std::make_unique<test::ServedSupply>(
        "generic", "", [](ScpiServerOptions& options) { options.maxClients = kClients; });
    std::vector<std::unique_ptr<ScpiTransport>> clients;
    for (std::size_t i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<ScpiTransport>());
        Connect(*clients.back());
    }
    // One client floods the instrument with queries it never reads; the others still get
    // their answers at once.
    const std::string flood(64 * 1024, 'x');
    // The flood goes out before any other client asks anything, so the prompt answers below show
    // that its pending input holds no one else up.
    ASSERT_EQ(clients.front()->Send(flood), Result::Ok);
    for (std::size_t i = 1; i < kClients; ++i) EXPECT_EQ(Ask(*clients[i], "*OPC?"), "1");

    ScpiTransport refused;
    Connect(refused);
    std::string line;
    ASSERT_EQ(refused.ReadLine(line), Result::Ok);
    EXPECT_EQ(line,
              "ERROR: this instrument serves 64 connections at once and all are taken; "
              "try again later");
    EXPECT_EQ(refused.ReadLine(line), Result::Closed);
}

TEST_F(ScpiServerTest, ClosesAConnectionIdlePastTheTimeout) {
    // With a 300 ms idle limit, client_ stays silent while busy asks every 200 ms. Only client_ is
    // closed, which it sees as Closed on its next read.
    served_ = std::make_unique<test::ServedSupply>(
        "generic", "", [](ScpiServerOptions& options) { options.idleTimeout = 300ms; });
    Connect(client_);
    ScpiTransport busy;
    Connect(busy);
    for (int i = 0; i < 8; ++i) {  // about 1.6 s of answers to the busy one
        EXPECT_EQ(Ask(busy, "*OPC?"), "1");
        std::this_thread::sleep_for(200ms);
    }
    std::string line;
    EXPECT_EQ(client_.ReadLine(line), Result::Closed);
}

TEST_F(ScpiServerTest, TakesWhatClientsOfRealInstrumentsSend) {
    Serve("generic");
    // Suffixes scale values, so 2500 mV gives 2.5 V and 100 MA, read as milli, gives 0.1 A. A volt
    // value with unit A queues -131, which sets bit 5 of *ESR. With *ESE 32, *STB? shows 36, that
    // is 32 + 4. Reading *ESR? clears it, and *OPC then sets bit 0.
    const Exchange cases[] = {
        // Unit suffixes with their multipliers, DEF.
        {":VOLT 5.5 V", "VOLT?", "5.5E+00"},
        {"VOLT 2500mV", "VOLT?", "2.5E+00"},
        {"CURR 100 MA", "CURR?", "1E-01"},
        {"VOLT DEF", "VOLT?", "0E+00"},
        // IEEE 488.2 status: a command error sets bit 5 of *ESR, read once.
        {"VOLT 5 A", "SYST:ERR:COUN?", "1"},
        {"*ESE 32", "*ESE?", "32"},
        {"", "*STB?", "36"},  // error available, event summary
        {"", "*ESR?", "32"},
        {"", "*ESR?", "0"},
        {"", "SYST:ERR?", "-131,\"Invalid suffix;VOLT\""},
        {"*SRE 4", "*SRE?", "4"},
        {"*OPC", "*ESR?", "1"},
        {"SYST:REM;:SYST:BEEP;:SYST:LOC", "*TST?", "0"},
        {"", "SYST:ERR:COUN?", "0"},
    };
    ExpectReplies(cases);
}

TEST_F(ScpiServerTest, EndsLinesAtCarriageReturnsAndKeepsErrorTextsAscii) {
    Serve("generic");
    // A lone carriage return and a CR LF pair both end a line. The four commands give three
    // replies in order, and VOLT 3 gives none.
    ASSERT_EQ(client_.Send("VOLT 3\r*OPC?\r\nVOLT?\rSYST:ERR?"), Result::Ok);
    std::string line;
    ASSERT_EQ(client_.ReadLine(line), Result::Ok);
    EXPECT_EQ(line, "1");
    ASSERT_EQ(client_.ReadLine(line), Result::Ok);
    EXPECT_EQ(line, "3E+00");
    ASSERT_EQ(client_.ReadLine(line), Result::Ok);
    EXPECT_EQ(line, "0,\"No error\"");
    Send("VOLT \xC3\xA9");
    EXPECT_EQ(Ask("SYST:ERR?"), "-104,\"Data type error;VOLT\"");
    Send("VOLT:\xC3\xA9 1");
    EXPECT_EQ(Ask("SYST:ERR?"), "-102,\"Syntax error;VOLT:?? 1\"");
}

TEST_F(ScpiServerTest, TheEezPersonasAnnounceEachErrorInBand) {
    // BB3 writes an "**ERROR [...]" line at once for each error. The error also stays in the
    // queue, with the refused command added to its text.
    Serve("BB3");
    Send("INIT");  // refused while no output is in step mode
    std::string line;
    ASSERT_EQ(client_.ReadLine(line), Result::Ok);
    EXPECT_THAT(line, StartsWith("**ERROR ["));
    EXPECT_THAT(line, ::testing::EndsWith("]: 309,\"Cannot initiate while in fixed mode\""));
    EXPECT_EQ(Ask("SYST:ERR?"), "309,\"Cannot initiate while in fixed mode;INIT\"");
    // A refused query gets the line instead of its reply.
    EXPECT_THAT(Ask("FOO:BAR?"), StartsWith("**ERROR ["));
    EXPECT_EQ(Ask("SYST:ERR?"), "-113,\"Undefined header;FOO:BAR?\"");
}

// In the DP832 case, 5 V is set against a 0.1 A limit. The output runs in constant current, and a
// power of 0.1 W at 0.1 A means 1 V across the load. An OVP limit of 4 V below the 5 V setting
// trips over-voltage and not over-current. The identity option then replaces the persona's *IDN?
// reply.
TEST_F(ScpiServerTest, EachPersonaAnswersItsFamilysQueries) {
    const struct {
        const char* profile;
        const char* commands;
        const char* query;
        const char* reply;
    } cases[] = {
        {"BB3", "INST:NSEL 2;:CURR 1;:VOLT 5;:OUTP ON", "OUTP:MODE?;:TRIG:SOUR?", "\"CV\";\"IMM\""},
        {"BB3", "", "SYST:CHAN:COUN?;:VOLT? MAX", "6;4E+01"},
        {"BB3", "VOLT:MODE STEP;:INIT", "SYST:ERR?", "0,\"No error\""},
        {"DP832", ":INST:NSEL 3;:SOUR:CURR 0.1;:SOUR:VOLT 5;:OUTP ON", ":OUTP:MODE?;:MEAS:POWE?",
         "CC;1E-01"},
        {"DP832", ":OUTP:OVP:VAL 4;:OUTP:OVP ON;:SOUR:VOLT 5;:OUTP ON",
         ":OUTP:OVP:QUES?;:OUTP:OCP:QUES?", "YES;NO"},
        {"HMC8043", "INST:NSEL 2;:VOLT 5;:CURR 1;:OUTP ON",
         "STAT:QUES:INST:ISUM2:COND?;:STAT:QUES:INST:ISUM1:COND?", "2;0"},
        {"N5767A", "VOLT 5 V;CURR 1;OUTP 1", "STAT:OPER:COND?;:STAT:QUES:COND?", "256;0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + ": " + c.commands);
        Serve(c.profile);
        if (*c.commands != '\0') Send(c.commands);
        EXPECT_EQ(Ask(c.query), c.reply);
    }
    served_ = std::make_unique<test::ServedSupply>(
        "DP832", "", [](ScpiServerOptions& options) { options.identity = "ACME,PS-3,7,2.0"; });
    Connect(client_);
    EXPECT_EQ(Ask("*IDN?"), "ACME,PS-3,7,2.0");
}

TEST_F(ScpiServerTest, DropsTheRestOfAnOverlongLine) {
    Serve("generic");
    // The whole overlong line is dropped, including its trailing *IDN?, so nothing is answered.
    // -363 is queued instead.
    Send(std::string(kMaxCommandLength + 5000, 'A') + ";*IDN?");
    EXPECT_EQ(Ask("*OPC?"), "1");
    EXPECT_EQ(Ask("SYST:ERR?"), "-363,\"Input buffer overrun\"");
}

TEST_F(ScpiServerTest, ModelOptionsReshapeTheProfilesOutputs) {
    // vmax gives each output its own maximum, 20 and 60, so 30 V is refused on output 1. With
    // load=open no current flows, so output 2 measures 0 A.
    Serve("TQ-DUAL-2", "vmax=20,60; load=open");
    Send("VOLT 30,(@1)");
    EXPECT_THAT(Ask("SYST:ERR?"), StartsWith("-222,"));
    Send("VOLT 30,(@2);OUTP ON,(@2)");
    EXPECT_EQ(Ask("VOLT? MAX,(@1:2);:MEAS:CURR? (@2)"), "2E+01,6E+01;0E+00");
}

TEST_F(ScpiServerTest, RefusesWhatItCannotServe) {
    const struct {
        const char* profile;
        const char* model;
        const char* problem;
    } cases[] = {
        {"TQ-QUAD-4", "",
         "known: TQ-LAB-4, TQ-BENCH-3, TQ-DUAL-2, BB3, H24005, DP832, "
         "HMC8043, N5767A, generic"},
        {"generic", "groups=none", "option \"groups\" does not apply to a served instrument"},
        {"generic", "vmax=-1", "vmax"},
        {"TQ-DUAL-2", "load=1,2,3", "3 values for 2 outputs"},
    };
    // Each invalid profile or model option makes the constructor throw ScpiServerError with the
    // problem in its message. Binding happens only in Start, so the unusable address is
    // constructed without error and throws on Start.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.profile + std::string(" ") + c.model);
        ScpiServerOptions options;
        options.profile = c.profile;
        options.modelOptions = c.model;
        try {
            ScpiServer server(options);
            ADD_FAILURE() << "accepted";
        } catch (const ScpiServerError& e) {
            EXPECT_THAT(e.what(), HasSubstr(c.problem));
        }
    }
    ScpiServerOptions options;
    options.bindAddress = "192.0.2.1";  // a documentation address no host has
    ScpiServer server(options);
    EXPECT_THROW(server.Start(), ScpiServerError);
}

TEST_F(ScpiServerTest, StartsAgainOnTheSamePortWithTheSameInstrument) {
    Serve("generic");
    Send("VOLT 4");
    EXPECT_EQ(Ask("*OPC?"), "1");
    const auto port = served_->Server().Port();
    // Stopping closes client connections. Starting the same server object again binds the same
    // port and keeps the instrument's 4 V setting.
    served_->Server().Stop();
    std::string line;
    EXPECT_EQ(client_.ReadLine(line), Result::Closed);

    EXPECT_EQ(served_->Server().Start(), port);
    Connect(client_);
    EXPECT_EQ(Ask("VOLT?"), "4E+00");
}

TEST_F(ScpiServerTest, RunsInTheForegroundUntilAskedToStop) {
    ScpiServer server(ScpiServerOptions{});
    // Listen binds and returns the port before serving starts, so the client can connect while the
    // thread is still starting. RunForeground serves until stop is set, then closes connections,
    // which the final read sees as Closed.
    const auto port = server.Listen();
    std::atomic<bool> stop{false};
    std::thread serving([&] { server.RunForeground(stop); });
    ScpiTransport client;
    ASSERT_EQ(client.Connect("127.0.0.1", port, 5s), Result::Ok);
    EXPECT_EQ(Ask(client, "*IDN?"), "TQIVI,TQ-SCPI-1,SIM0001,1.0");
    stop = true;
    serving.join();
    std::string line;
    EXPECT_EQ(client.ReadLine(line), Result::Closed);
}

}  // namespace
}  // namespace tqivi::scpi
