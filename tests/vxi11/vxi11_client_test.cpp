// The VXI-11 client against the served supply's VXI-11 face, found through a portmapper:
// messages, status byte, clear, refusals, cancelled waits and an instrument that goes away.
// Runs inside tests/interop/rpc_sandbox.py, which gives the process a portmapper of its own.
#include "driver/scpi/vxi11_client.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "driver/scpi/scpi_transport.h"
#include "driver/scpi/vxi11_transport.h"
#include "driver/scpi_test_support.h"
#include "serve/vxi11_server.h"
#include "tqivi/instrument_waits.h"

namespace tqivi::scpi {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;
using Result = Vxi11Client::Result;

// Each test serves a new "generic" supply over VXI-11 on loopback and links the client to its
// device "inst0", allowing 5 s to connect.
class Vxi11ClientTest : public ::testing::Test {
protected:
    void SetUp() override {
        vxi11_.Start();
        ASSERT_EQ(client_.Connect("127.0.0.1", "inst0", 5s), Result::Ok) << client_.Problem();
    }

    Result Write(std::string_view message) {
        return client_.Write(message, client_.NextDeadline());
    }
    // Failures are reported with EXPECT rather than ASSERT, so the caller still compares whatever
    // reply came back.
    std::string Ask(std::string_view message) {
        EXPECT_EQ(Write(message), Result::Ok) << client_.Problem();
        std::string reply;
        EXPECT_EQ(client_.Read(reply, client_.NextDeadline()), Result::Ok) << client_.Problem();
        return reply;
    }

    // served_ must be declared before vxi11_, whose initialiser takes served_.Server().
    test::ServedSupply served_{"generic"};
    Vxi11Server vxi11_{served_.Server(), "127.0.0.1"};
    Vxi11Client client_;
};

TEST_F(Vxi11ClientTest, MessagesReachTheInstrumentItsTcpClientsShare) {
    EXPECT_EQ(Ask("*IDN?\n"), served_.Server().Identity() + "\n");
    ASSERT_EQ(Write("SOUR:VOLT 4.5\n"), Result::Ok);
    EXPECT_EQ(Ask("SOUR:VOLT?\n"), "4.5E+00\n");
    // Two queries of one message answer in one message.
    EXPECT_EQ(Ask("SOUR:VOLT?\nSYST:ERR?\n"), "4.5E+00\n0,\"No error\"\n");
    // TakeLines empties the supply's record, so the following check sees only the line "OUTP?".
    served_.TakeLines();
    EXPECT_EQ(Ask("OUTP?"), "0\n");  // END alone ends the message
    EXPECT_EQ(served_.TakeLines(), std::vector<std::string>{"OUTP?"});
}

TEST_F(Vxi11ClientTest, StatusByteAndClearBringTheLinkBackInStep) {
    ASSERT_EQ(Write("*IDN?\n"), Result::Ok);
    std::uint8_t status = 0;
    ASSERT_EQ(client_.ReadStatusByte(status, client_.NextDeadline()), Result::Ok);
    // Bit 0x10 of the status byte is set while a reply waits unread; Clear throws the reply away
    // and the bit drops.
    EXPECT_EQ(status & 0x10, 0x10) << "a reply waits: message available";
    ASSERT_EQ(client_.Clear(client_.NextDeadline()), Result::Ok) << client_.Problem();
    ASSERT_EQ(client_.ReadStatusByte(status, client_.NextDeadline()), Result::Ok);
    EXPECT_EQ(status & 0x10, 0);

    // Nothing to read: the wait ends at the deadline and the link stays.
    std::string reply;
    EXPECT_EQ(client_.Read(reply, std::chrono::steady_clock::now() + 150ms), Result::Timeout);
    EXPECT_THAT(client_.Problem(), HasSubstr("127.0.0.1 (VXI-11 inst0): no reply within"));
    EXPECT_TRUE(client_.IsConnected());
    EXPECT_EQ(Ask("*IDN?\n"), served_.Server().Identity() + "\n");
}

TEST_F(Vxi11ClientTest, ALongMessageGoesInPiecesAndAnOverlongOneIsRefused) {
    // Blanks before the query: more than the device takes in one write, under its limit.
    ASSERT_EQ(client_.MaxWriteSize(), kVxi11MaxWrite);
    // One and a half times the device's write size needs at least two writes. The device still
    // answers the single query as one message.
    EXPECT_EQ(Ask(std::string(kVxi11MaxWrite * 3 / 2, ' ') + "*IDN?\n"),
              served_.Server().Identity() + "\n");

    // One byte over kMaxCommandLength is refused with VXI-11 error 9, yet the link stays usable.
    EXPECT_EQ(Write(std::string(kMaxCommandLength + 1, ' ')), Result::Refused);
    EXPECT_THAT(client_.Problem(), HasSubstr("\"out of resources\" (VXI-11 error 9)"));
    EXPECT_TRUE(client_.IsConnected());
    EXPECT_EQ(Ask("*IDN?\n"), served_.Server().Identity() + "\n");
}

TEST_F(Vxi11ClientTest, ConnectNamesTheHostAndWhatWentWrong) {
    Vxi11Client other;
    EXPECT_EQ(other.Connect("127.0.0.1", "inst7", 2s), Result::ConnectFailed);
    EXPECT_THAT(other.Problem(), HasSubstr("127.0.0.1 (VXI-11 inst7): the instrument refused a "
                                           "link to its device \"inst7\": device not "
                                           "accessible"));
    // Names under .invalid never resolve, so the connect fails before any link is attempted.
    EXPECT_EQ(other.Connect("no-such-host.invalid", "inst0", 2s), Result::ConnectFailed);
    EXPECT_THAT(other.Problem(), HasSubstr("no-such-host.invalid (VXI-11 inst0): "));

    // With the server stopped, the portmapper has no registration, and the problem text says so.
    vxi11_.Stop();
    EXPECT_EQ(other.Connect("127.0.0.1", "inst0", 2s), Result::ConnectFailed);
    EXPECT_THAT(other.Problem(),
                HasSubstr("no VXI-11 instrument is registered with the portmapper"));
}

TEST_F(Vxi11ClientTest, AnInstrumentThatGoesAwayEndsTheLinkForGood) {
    // Stopping the server under a linked client makes the next Write return Closed and drop the
    // link. Every later call also returns Closed until a new Connect succeeds.
    vxi11_.Stop();
    EXPECT_EQ(Write("*IDN?\n"), Result::Closed);
    EXPECT_THAT(client_.Problem(), HasSubstr("127.0.0.1 (VXI-11 inst0): the connection failed"));
    EXPECT_FALSE(client_.IsConnected());
    std::uint8_t status = 0;
    EXPECT_EQ(client_.ReadStatusByte(status, client_.NextDeadline()), Result::Closed);

    // The server starts again, registered anew; a new Connect links again.
    vxi11_.Start();
    ASSERT_EQ(client_.Connect("127.0.0.1", "inst0", 5s), Result::Ok) << client_.Problem();
    EXPECT_EQ(Ask("*IDN?\n"), served_.Server().Identity() + "\n");
}

TEST_F(Vxi11ClientTest, ACancelledWaitEndsLongBeforeItsDeadline) {
    // Another thread cancels the waits after 100 ms while the read waits with a 60 s deadline. The
    // read ends with Cancelled and the link stays.
    std::thread canceller([] {
        std::this_thread::sleep_for(100ms);
        CancelInstrumentWaits();
    });
    std::string reply;
    const Result result = client_.Read(reply, std::chrono::steady_clock::now() + 60s);
    canceller.join();
    // Waits are resumed only after join, so the cancel cannot land later; the Ask below needs
    // waits working again.
    ResumeInstrumentWaits();
    EXPECT_EQ(result, Result::Cancelled) << client_.Problem();
    EXPECT_TRUE(client_.IsConnected());
    EXPECT_EQ(Ask("*IDN?\n"), served_.Server().Identity() + "\n");
}

TEST_F(Vxi11ClientTest, TheSessionsTransportTakesItsLinesOverALink) {
    // The transport hands back replies without their trailing newline. A list of lines is sent
    // together, and only the query among them gives the reply. Its problem text names the host and
    // the device without the client's "(VXI-11 …)" form.
    ScpiTransport transport;
    ASSERT_EQ(transport.Open(ConnectVxi11({"127.0.0.1", "inst0"}, 5s), 5s), ScpiResult::Ok)
        << transport.Problem();
    std::string reply;
    EXPECT_EQ(transport.Query("*IDN?", reply), ScpiResult::Ok) << transport.Problem();
    EXPECT_EQ(reply, served_.Server().Identity());
    const std::vector<std::string> lines{"SOUR:VOLT 2", "SOUR:VOLT?"};
    EXPECT_EQ(transport.Query(lines, reply), ScpiResult::Ok) << transport.Problem();
    EXPECT_EQ(reply, "2E+00");

    EXPECT_EQ(transport.Open(ConnectVxi11({"127.0.0.1", "inst7"}, 5s), 5s),
              ScpiResult::ConnectFailed);
    EXPECT_EQ(transport.Problem(),
              "127.0.0.1 inst7: the instrument refused a link to its device \"inst7\": device "
              "not accessible");
}

}  // namespace
}  // namespace tqivi::scpi
