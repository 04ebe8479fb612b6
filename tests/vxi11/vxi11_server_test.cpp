// The served supply's VXI-11 face as a third party sees it: the portmapper's entry, calls it
// refuses, and what it takes from a client that claims more than it sends.
#include "serve/vxi11_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rpc/rpc.h>

#include <chrono>
#include <memory>
#include <string>

#include "driver/scpi/vxi11_client.h"
#include "driver/scpi_test_support.h"
#include "vxi11.h"

namespace tqivi::scpi {
namespace {

using ::testing::HasSubstr;
using namespace std::chrono_literals;

// Lets a unique_ptr own an RPC client handle, so clnt_destroy runs on every exit from a test,
// including a failed ASSERT.
struct ClientDeleter {
    void operator()(CLIENT* client) const { clnt_destroy(client); }
};
using RpcClient = std::unique_ptr<CLIENT, ClientDeleter>;

/// A device_write with END whose data length claims `claimed` bytes and whose record holds
/// `data`.
struct ClaimingWrite {
    Device_Link link = 0;
    // Sent on its own as the opaque data's length word, so it can differ from data.size(); the
    // server reads this claim before any of the bytes.
    u_int claimed = 0;
    std::string data;
};

// Writes the device_write arguments by hand in their wire order: link, two timeouts of 1000,
// flags, then the length word and the data. The length comes from `claimed` and the bytes from
// `data`, so a message can claim more than it carries.
bool_t EncodeClaimingWrite(XDR* xdrs, ClaimingWrite* write) {
    // The only flag set is the value the struct comment calls END.
    Device_Flags end = 8;
    u_long timeout = 1000;
    return xdr_Device_Link(xdrs, &write->link) && xdr_u_long(xdrs, &timeout) &&
           xdr_u_long(xdrs, &timeout) && xdr_Device_Flags(xdrs, &end) &&
           xdr_u_int(xdrs, &write->claimed) &&
           xdr_opaque(xdrs, write->data.data(), static_cast<u_int>(write->data.size()));
}

// Each test gets its own served supply with a started VXI-11 server in front of it.
class Vxi11ServerTest : public ::testing::Test {
protected:
    void SetUp() override { vxi11_.Start(); }

    /// A client of the core channel at its port. (Through the portmapper, clnt_create, the
    /// RPC library keeps a little of each lookup for good.)
    RpcClient Core() const {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Read after Start() in SetUp, so it names the port the server listens on.
        address.sin_port = htons(vxi11_.Port());
        // RPC_ANYSOCK has clnttcp_create open and connect the socket itself, and the zero buffer
        // sizes take the library defaults. A failure yields null, which each test checks with
        // ASSERT_TRUE.
        int socket = RPC_ANYSOCK;
        return RpcClient(clnttcp_create(&address, DEVICE_CORE, DEVICE_CORE_VERSION, &socket, 0, 0));
    }
    // Wraps clnt_call so typed XDR routines and argument structs need no casts at each call site;
    // every call waits at most five seconds.
    template <class Arguments, class Answer>
    static clnt_stat Call(CLIENT* client, rpcproc_t procedure, bool_t (*encode)(XDR*, Arguments*),
                          Arguments& arguments, bool_t (*decode)(XDR*, Answer*), Answer& answer) {
        const timeval wait{5, 0};  // a variable: clnt_call is a macro
        return clnt_call(client, procedure, reinterpret_cast<xdrproc_t>(encode),
                         reinterpret_cast<caddr_t>(&arguments), reinterpret_cast<xdrproc_t>(decode),
                         reinterpret_cast<caddr_t>(&answer), wait);
    }
    // Creates a link to `device`, asking for its lock if `lock` is set. A failed RPC is recorded,
    // but the zeroed answer is still returned.
    static Create_LinkResp Link(CLIENT* client, const char* device, bool lock = false) {
        Create_LinkParms asked{};
        asked.lockDevice = lock ? TRUE : FALSE;
        // Copied because the parameter's device field is a non-const char*; the copy lives until
        // the call returns.
        std::string name = device;
        asked.device = name.data();
        Create_LinkResp answer{};
        EXPECT_EQ(
            Call(client, create_link, &xdr_Create_LinkParms, asked, &xdr_Create_LinkResp, answer),
            RPC_SUCCESS);
        return answer;
    }

    test::ServedSupply served_{"generic"};
    // Declared after served_ so it is built from a supply that already exists and is destroyed
    // before it.
    Vxi11Server vxi11_{served_.Server(), "127.0.0.1"};
};

TEST_F(Vxi11ServerTest, ThePortmapperNamesTheCoreChannel) {
    sockaddr_in local{};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The portmapper on the loopback address must answer with the very port the server listens on.
    EXPECT_EQ(pmap_getport(&local, DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP), vxi11_.Port());

    // A second instrument may not take the first one's place.
    ScpiServer other(ScpiServerOptions{});
    Vxi11Server second(other, "127.0.0.1");
    // Start must throw Vxi11ServerError; a start without an exception counts as a failure.
    try {
        second.Start();
        ADD_FAILURE() << "a second VXI-11 server started";
    } catch (const Vxi11ServerError& error) {
        EXPECT_THAT(error.what(), HasSubstr("this process serves VXI-11 already"));
    }
    // Stopping must withdraw the registration, so the same lookup then yields 0.
    vxi11_.Stop();
    EXPECT_EQ(pmap_getport(&local, DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP), 0)
        << "stopping leaves no registration behind";
}

TEST_F(Vxi11ServerTest, LinksAreRefusedWhereTheServedSupplyCannotKeepThem) {
    const RpcClient core = Core();
    ASSERT_TRUE(core) << clnt_spcreateerror("127.0.0.1");
    struct Case {
        const char* device;
        bool lock;
        long error;
    };
    // Only inst0 without a lock is kept. Another instrument name, a GPIB-style address and a
    // locked inst0 each get the nonzero error listed.
    for (const Case& c : {Case{"inst0", false, 0}, Case{"inst1", false, 3},
                          Case{"gpib0,5", false, 3}, Case{"inst0", true, 8}}) {
        SCOPED_TRACE(std::string(c.device) + (c.lock ? " locked" : ""));
        const Create_LinkResp answer = Link(core.get(), c.device, c.lock);
        EXPECT_EQ(answer.error, c.error);
        if (answer.error == 0) {
            // A kept link reports the largest write it accepts.
            EXPECT_EQ(answer.maxRecvSize, kVxi11MaxWrite);
        }
    }
    // No link of this id was created, so destroy_link must answer with an error while the RPC
    // itself succeeds.
    Device_Link unknown = 999;
    Device_Error answer{};
    EXPECT_EQ(Call(core.get(), destroy_link, &xdr_Device_Link, unknown, &xdr_Device_Error, answer),
              RPC_SUCCESS);
    EXPECT_EQ(answer.error, 4) << "invalid link identifier";
}

TEST_F(Vxi11ServerTest, AWriteOfMoreThanAMessageIsRefusedUnread) {
    const RpcClient core = Core();
    ASSERT_TRUE(core) << clnt_spcreateerror("127.0.0.1");
    const Device_Link link = Link(core.get(), "inst0").lid;
    // One byte beyond the longest command the supply takes.
    const auto tooLong = static_cast<u_int>(kMaxCommandLength + 1);
    // Sent whole, and claimed without being sent (nothing is set aside for it).
    for (ClaimingWrite write : {ClaimingWrite{link, tooLong, std::string(tooLong, ' ')},
                                ClaimingWrite{link, 0x7FFFFFFF, "*IDN"}}) {
        SCOPED_TRACE(write.claimed);
        Device_WriteResp answer{};
        EXPECT_EQ(Call(core.get(), device_write, &EncodeClaimingWrite, write, &xdr_Device_WriteResp,
                       answer),
                  RPC_CANTDECODEARGS);
    }

    // The instrument goes on serving.
    Vxi11Client client;
    // A fresh client on the normal path proves the refused writes left the server able to link,
    // write and read.
    ASSERT_EQ(client.Connect("127.0.0.1", "inst0", 5s), Vxi11Client::Result::Ok)
        << client.Problem();
    ASSERT_EQ(client.Write("*IDN?\n", client.NextDeadline()), Vxi11Client::Result::Ok);
    std::string reply;
    EXPECT_EQ(client.Read(reply, client.NextDeadline()), Vxi11Client::Result::Ok);
    EXPECT_EQ(reply, served_.Server().Identity() + "\n");
}

}  // namespace
}  // namespace tqivi::scpi
