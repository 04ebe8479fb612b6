/*
 * Speaks the VXI-11 core channel over ONC RPC. Connect asks the host's portmapper for the core
 * channel's TCP port, connects a blocking socket to it and creates a link, whose id and largest
 * write size later calls use. Write, Read, ReadStatusByte and Clear each build their procedure's
 * arguments and go through Call, which checks the kept failure, the cancel switch and the time
 * left before one clnt_call. Fail drops the RPC client and keeps the failure, so every later Call
 * returns it at once until Connect; Report only records the text and leaves the link usable. Each
 * problem text is also stored prefixed by peer_.
 */
#include "driver/scpi/vxi11_client.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <rpc/rpc.h>
// After rpc.h, which it needs.
#include <rpc/pmap_prot.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

#include "driver/scpi/scpi_wait.h"
#include "driver/scpi/vxi11_replies.h"
#include "driver/specific/instrument_waits.h"
#include "vxi11.h"

namespace tqivi::scpi {

namespace {

using Clock = std::chrono::steady_clock;

/// The portmapper's port, where every VXI-11 host tells where its core channel is.
constexpr std::uint16_t kPortmapperPort = 111;
/// The least a device takes in one device_write, whatever it says.
constexpr std::uint32_t kMinWriteSize = 1024;
/// Of the time left, what the device's own I/O timeout leaves for its answer to come back.
constexpr std::chrono::milliseconds kAnswerMargin{250};
/// How long Close waits for the device to destroy the link.
constexpr std::chrono::milliseconds kCloseWait{500};

// The header keeps rpc_ untyped, so each use goes through this cast back to CLIENT*.
CLIENT* AsClient(void* rpc) { return static_cast<CLIENT*>(rpc); }

// Time to the deadline rounded up to whole milliseconds, so 0.3 ms left counts as 1 ms and only a
// passed deadline gives 0.
std::chrono::milliseconds Left(Clock::time_point deadline) {
    return std::max(std::chrono::milliseconds{0},
                    std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()));
}

/// The io_timeout and lock_timeout of a call: the time left, less a margin for the answer.
u_long DeviceTimeout(Clock::time_point deadline) {
    // A quarter of the time left is kept back as margin, at most 250 ms: 2000 ms left gives 1750,
    // 400 ms gives 300, and 0 gives 0.
    const auto left = Left(deadline);
    return static_cast<u_long>((left - std::min(left / 4, kAnswerMargin)).count());
}

// Splits milliseconds into the RPC library's form: 2500 ms becomes 2 s and 500000 µs.
timeval AsTimeval(std::chrono::milliseconds time) {
    return timeval{static_cast<time_t>(time.count() / 1000),
                   static_cast<suseconds_t>(time.count() % 1000 * 1000)};
}

/// A TCP connection to address, blocking once made, or -1 and the problem.
int ConnectTcp(const sockaddr_in& address, Clock::time_point deadline, std::string& problem) {
    // Non-blocking so that the connect below can be bounded by the deadline and the cancel switch.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        problem = SystemText(errno);
        return -1;
    }
    int error = 0;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        error = errno;
        // EINPROGRESS means the connect goes on in the background; writability marks its end and
        // SO_ERROR then holds its outcome.
        if (error == EINPROGRESS) {
            const ScpiWait wait = WaitForDescriptor(fd, POLLOUT, deadline);
            socklen_t length = sizeof error;
            // A failing getsockopt replaces the error with its own errno, so the socket is closed
            // below.
            if (wait == ScpiWait::Ready &&
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
                error = errno;
            // Timed out or cancelled: no errno describes these, so the text is chosen here.
            if (wait != ScpiWait::Ready) {
                ::close(fd);
                problem = wait == ScpiWait::Cancelled ? "the wait was cancelled" : "no connection";
                return -1;
            }
        }
    }
    const int flags = ::fcntl(fd, F_GETFL);
    // Only after a successful connect is the socket made blocking again; a failing F_GETFL skips
    // F_SETFL and reports its own errno, and an earlier connect error skips both and is reported
    // below.
    if (error == 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
    if (error != 0) {
        ::close(fd);
        problem = SystemText(error);
        return -1;
    }
    // Small RPC records go out at once instead of waiting on Nagle's algorithm.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return fd;
}

/// An RPC client on a connected socket, which it closes when destroyed; nullptr and the
/// problem when the library refuses.
CLIENT* RpcOn(int fd, sockaddr_in& address, rpcprog_t program, rpcvers_t version,
              std::string& problem) {
    // The server address, as maxlen, len and buf, for the connection-oriented RPC client.
    netbuf server{sizeof address, sizeof address, &address};
    // Buffer sizes of 0 let the library choose its defaults.
    CLIENT* client = ::clnt_vc_create(fd, &server, program, version, 0, 0);
    if (client == nullptr) {
        // The fd is closed here on failure, so after RpcOn the caller never owns it: either the
        // client holds it or it is gone.
        problem = ::clnt_spcreateerror("");
        ::close(fd);
        return nullptr;
    }
    // Makes clnt_destroy close the socket, so destroying the client is the only clean-up needed.
    clnt_control(client, CLSET_FD_CLOSE, nullptr);
    return client;
}

// Lets FindCorePort's unique_ptr destroy the portmapper client, and through CLSET_FD_CLOSE its
// socket, on every return.
struct ClientDeleter {
    void operator()(CLIENT* client) const { clnt_destroy(client); }
};

}  // namespace

// Everything Call needs for one clnt_call: the procedure number, the XDR routines that encode the
// arguments and decode the result, and the text used when no answer comes.
struct Vxi11Client::CallParts {
    rpcproc_t procedure;
    xdrproc_t encode;
    const void* arguments;
    xdrproc_t decode;
    void* result;
    std::string_view what;  ///< what is waited for: "no reply", "no answer to the write"
};

// Destruction first tries to destroy the link on the device, bounded by Close's wait.
Vxi11Client::~Vxi11Client() { Close(); }

// Ends the connection without destroy_link and makes result sticky: Call returns failure_
// unchanged until Connect resets it.
Vxi11Client::Result Vxi11Client::Fail(Result result, std::string problem) {
    if (rpc_ != nullptr) clnt_destroy(AsClient(rpc_));
    rpc_ = nullptr;
    failure_ = result;
    detail_ = std::move(problem);
    problem_ = peer_ + ": " + detail_;
    return result;
}

// Records the text only; rpc_, the link and failure_ stay, so the next call proceeds normally.
Vxi11Client::Result Vxi11Client::Report(Result result, std::string_view problem) {
    detail_ = problem;
    problem_ = peer_ + ": " + detail_;
    return result;
}

void Vxi11Client::Close() noexcept {
    // Nothing to do when never connected, or after Fail has already dropped the client.
    if (rpc_ == nullptr) return;
    // Copied because clnt_call takes non-const argument pointers.
    Device_Link link = link_;
    Device_Error answer{};
    // The device's answer is not examined; with a timeout_ of 2000 ms this waits at most 500 ms,
    // and with 100 ms at most 100 ms.
    clnt_call(AsClient(rpc_), destroy_link, reinterpret_cast<xdrproc_t>(&xdr_Device_Link),
              reinterpret_cast<caddr_t>(&link), reinterpret_cast<xdrproc_t>(&xdr_Device_Error),
              reinterpret_cast<caddr_t>(&answer), AsTimeval(std::min(timeout_, kCloseWait)));
    clnt_destroy(AsClient(rpc_));
    rpc_ = nullptr;
}

Vxi11Client::Result Vxi11Client::Connect(const std::string& host, const std::string& device,
                                         std::chrono::milliseconds timeout) {
    // Any earlier link is destroyed first, and the earlier connection's state, including a kept
    // failure, is reset.
    Close();
    timeout_ = timeout;
    failure_ = Result::Ok;
    detail_.clear();
    problem_.clear();
    peer_ = host + " (VXI-11 " + device + ")";
    // One deadline spans the portmapper query, the connect and the link creation.
    const auto deadline = Clock::now() + timeout;

    addrinfo hints{};
    hints.ai_family = AF_INET;  // the portmapper's protocol (version 2) knows IPv4 only
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int lookup = ::getaddrinfo(host.c_str(), nullptr, &hints, &found); lookup != 0)
        return Fail(Result::ConnectFailed, gai_strerror(lookup));
    sockaddr_in address{};
    // Only the first address found is used; with AF_INET its ai_addr holds a sockaddr_in.
    std::memcpy(&address, found->ai_addr, sizeof address);
    ::freeaddrinfo(found);

    std::uint16_t port = 0;
    // FindCorePort has already recorded its failure through Fail.
    if (const Result r = FindCorePort(&address, port, deadline); r != Result::Ok) return r;
    address.sin_port = htons(port);
    std::string problem;
    const int fd = ConnectTcp(address, deadline, problem);
    // The cancel switch tells a cancelled wait from an unreachable port, since ConnectTcp reports
    // both as -1.
    if (fd < 0)
        return Fail(
            InstrumentWaitsCancelled() ? Result::Cancelled : Result::ConnectFailed,
            "cannot connect to the core channel (port " + std::to_string(port) + "): " + problem);
    // RpcOn has already closed fd if it fails.
    rpc_ = RpcOn(fd, address, DEVICE_CORE, DEVICE_CORE_VERSION, problem);
    if (rpc_ == nullptr) return Fail(Result::ConnectFailed, problem);
    return CreateLink(device, deadline);
}

Vxi11Client::Result Vxi11Client::FindCorePort(const void* where, std::uint16_t& port,
                                              Deadline deadline) {
    // A copy, so the caller's address keeps its own port.
    sockaddr_in address = *static_cast<const sockaddr_in*>(where);
    address.sin_port = htons(kPortmapperPort);
    std::string problem;
    const int fd = ConnectTcp(address, deadline, problem);
    if (fd < 0)
        return Fail(InstrumentWaitsCancelled() ? Result::Cancelled : Result::ConnectFailed,
                    "no portmapper answers on port 111 (" + problem + ")");
    const std::unique_ptr<CLIENT, ClientDeleter> portmapper(
        RpcOn(fd, address, PMAPPROG, PMAPVERS, problem));
    if (!portmapper) return Fail(Result::ConnectFailed, problem);

    // Asks for the TCP port of the core program and its version; the port field is left 0 in the
    // question.
    pmap wanted{DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP, 0};
    u_long found = 0;
    const clnt_stat status =
        clnt_call(portmapper.get(), PMAPPROC_GETPORT, reinterpret_cast<xdrproc_t>(&xdr_pmap),
                  reinterpret_cast<caddr_t>(&wanted), reinterpret_cast<xdrproc_t>(&xdr_u_long),
                  reinterpret_cast<caddr_t>(&found), AsTimeval(Left(deadline)));
    // The text names the whole connect timeout, not the part of it that was left for this query.
    if (status == RPC_TIMEDOUT)
        return Fail(Result::ConnectFailed, "the portmapper gave no answer within " +
                                               std::to_string(timeout_.count()) + " ms");
    if (status != RPC_SUCCESS)
        return Fail(Result::ConnectFailed,
                    std::string("the portmapper failed: ") + ::clnt_sperrno(status));
    // 0 is the portmapper's answer when nothing is registered, and anything above 65535 cannot be
    // a TCP port.
    if (found == 0 || found > 0xFFFF)
        return Fail(Result::ConnectFailed,
                    "no VXI-11 instrument is registered with the portmapper on port 111");
    port = static_cast<std::uint16_t>(found);
    return Result::Ok;
}

Vxi11Client::Result Vxi11Client::CreateLink(const std::string& device, Deadline deadline) {
    Create_LinkParms asked{};
    // The process id identifies this client to the device; no lock is asked for, though
    // lock_timeout still gets the deadline's device timeout.
    asked.clientId = ::getpid();
    asked.lockDevice = FALSE;
    asked.lock_timeout = DeviceTimeout(deadline);
    // Copied because Create_LinkParms holds a non-const char*.
    std::string name = device;
    asked.device = name.data();
    Create_LinkResp answer{};
    const Result r =
        Call({create_link, reinterpret_cast<xdrproc_t>(&xdr_Create_LinkParms), &asked,
              reinterpret_cast<xdrproc_t>(&xdr_Create_LinkResp), &answer, "no link to the device"},
             deadline);
    // A link that did not come in time counts as a failed connect, and Fail drops the channel that
    // Call's Report would have left open; detail_ already holds Call's text.
    if (r != Result::Ok) return Fail(r == Result::Timeout ? Result::ConnectFailed : r, detail_);
    if (answer.error != 0)
        return Fail(Result::ConnectFailed,
                    "the instrument refused a link to its device \"" + device + "\": " +
                        std::string(Vxi11ErrorText(static_cast<std::int32_t>(answer.error))));
    link_ = static_cast<std::int32_t>(answer.lid);
    // A device announcing less than 1024 bytes, 0 included, is still sent pieces of 1024 bytes.
    maxWriteSize_ = std::max(kMinWriteSize, static_cast<std::uint32_t>(answer.maxRecvSize));
    return Result::Ok;
}

Vxi11Client::Result Vxi11Client::Call(const CallParts& call, Deadline deadline) {
    // A kept failure returns before anything is sent.
    if (failure_ != Result::Ok) return failure_;
    if (rpc_ == nullptr) return Fail(Result::Closed, "not connected");
    // Cancellation is checked before each call; because reads wait at most kVxi11WaitSlice at the
    // device, a cancelled Read ends within about one slice.
    if (InstrumentWaitsCancelled()) return Report(Result::Cancelled, "the wait was cancelled");
    const auto left = Left(deadline);
    const std::string within = " within " + std::to_string(timeout_.count()) + " ms";
    // With nothing left, this returns Timeout without sending anything and leaves the link
    // untouched.
    if (left.count() == 0) return Report(Result::Timeout, std::string(call.what) + within);
    const clnt_stat status =
        clnt_call(AsClient(rpc_), call.procedure, call.encode,
                  reinterpret_cast<caddr_t>(const_cast<void*>(call.arguments)), call.decode,
                  reinterpret_cast<caddr_t>(call.result), AsTimeval(left));
    if (status == RPC_SUCCESS) return Result::Ok;
    // A late answer is told from the next call's by its transaction number and dropped.
    if (status == RPC_TIMEDOUT) return Report(Result::Timeout, std::string(call.what) + within);
    // This includes a read reply carrying more data than its limit, which DecodeVxi11ReadReply
    // rejects.
    if (status == RPC_CANTDECODERES)
        return Fail(Result::Closed, "an answer the VXI-11 protocol does not allow");
    // Any other RPC error leaves the channel's state unknown, so the channel is dropped.
    return Fail(Result::Closed,
                std::string("the connection failed (") + ::clnt_sperrno(status) + ")");
}

Vxi11Client::Result Vxi11Client::DeviceError(std::int32_t code, std::string_view what) {
    // The device's own I/O timeout keeps the link and is worded like an RPC timeout.
    if (code == kVxi11IoTimeout)
        return Report(Result::Timeout,
                      std::string(what) + " within " + std::to_string(timeout_.count()) + " ms");
    if (code == kVxi11Aborted) return Report(Result::Cancelled, "the device aborted the call");
    // Only an unknown link ends the connection; other codes are the device's answers on a link
    // that stays.
    if (code == kVxi11InvalidLink)
        return Fail(Result::Closed, "the instrument no longer knows the link");
    return Report(Result::Refused, "the device answered \"" + std::string(Vxi11ErrorText(code)) +
                                       "\" (VXI-11 error " + std::to_string(code) + ")");
}

Vxi11Client::Result Vxi11Client::Write(std::string_view message, Deadline deadline) {
    std::size_t sent = 0;
    // A do-while, so an empty message still sends one device_write of 0 bytes with END.
    do {
        // For example, 3000 bytes with maxWriteSize_ 1024 go as 1024, 1024 and 952, with END only
        // on the 952; if the device takes 500 of the first piece, the next piece starts at byte
        // 500.
        const std::size_t piece = std::min<std::size_t>(message.size() - sent, maxWriteSize_);
        const bool last = sent + piece == message.size();
        Device_WriteParms asked{};
        asked.lid = link_;
        // Recomputed for each piece from the shared deadline, so later pieces get less time.
        asked.io_timeout = DeviceTimeout(deadline);
        asked.lock_timeout = asked.io_timeout;
        asked.flags = last ? kVxi11FlagEnd : 0;
        asked.data.data_len = static_cast<u_int>(piece);
        asked.data.data_val = const_cast<char*>(message.data() + sent);
        Device_WriteResp answer{};
        Result r =
            Call({device_write, reinterpret_cast<xdrproc_t>(&xdr_Device_WriteParms), &asked,
                  reinterpret_cast<xdrproc_t>(&xdr_Device_WriteResp), &answer, "could not send"},
                 deadline);
        // A device that reports taking more than it was sent, or nothing of a non-empty piece, is
        // out of step, and the connection ends.
        if (r == Result::Ok && answer.error != 0)
            r = DeviceError(static_cast<std::int32_t>(answer.error), "could not send");
        else if (r == Result::Ok && (answer.size > piece || (answer.size == 0 && piece > 0)))
            return Fail(Result::Closed, "the device took " + std::to_string(answer.size) +
                                            " bytes of " + std::to_string(piece));
        // Part of a message out and no word of the rest: only a clear brings the device back
        // in step. A refusal is the device's word: the link stays.
        if ((r == Result::Timeout || r == Result::Cancelled) && sent > 0) return Fail(r, detail_);
        // On the first piece nothing has gone out yet, so a timeout, a cancel or a refusal leaves
        // the link as it was.
        if (r != Result::Ok) return r;
        sent += answer.size;
    } while (sent < message.size());
    return Result::Ok;
}

Vxi11Client::Result Vxi11Client::ReadOnce(std::string& message, std::int32_t& reason,
                                          Deadline deadline) {
    Device_ReadParms asked{};
    asked.lid = link_;
    // Asks for one byte beyond kMaxVxi11Message in total, so that Read can recognise a message
    // that is too long: with 10 bytes already held, the request is kMaxVxi11Message minus 9.
    asked.requestSize = static_cast<u_long>(kMaxVxi11Message + 1 - message.size());
    // At most one slice at the device, so Call's cancel check runs between slices.
    asked.io_timeout = std::min<u_long>(DeviceTimeout(deadline), kVxi11WaitSlice.count());
    asked.lock_timeout = asked.io_timeout;
    // The decoder appends straight into message and refuses more than requestSize bytes.
    Vxi11ReadReply answer{0, 0, &message, asked.requestSize};
    // The text depends on whether any of the reply has arrived yet.
    const std::string_view what = message.empty() ? "no reply" : "no end of the reply";
    const Result r = Call({device_read, reinterpret_cast<xdrproc_t>(&xdr_Device_ReadParms), &asked,
                           Vxi11ReadReplyDecoder(), &answer, what},
                          deadline);
    if (r != Result::Ok) return r;
    reason = answer.reason;
    // A slice ended at the device before our deadline: reason is cleared so that Read asks again.
    if (answer.error == kVxi11IoTimeout && Clock::now() < deadline) {
        reason = 0;  // a slice spent: the wait goes on
        return Result::Ok;
    }
    // The same I/O timeout after the deadline has passed becomes Timeout through DeviceError.
    if (answer.error != 0) return DeviceError(answer.error, what);
    return Result::Ok;
}

Vxi11Client::Result Vxi11Client::Read(std::string& message, Deadline deadline) {
    // Each piece ReadOnce takes is appended to message.
    message.clear();
    while (true) {
        std::int32_t reason = 0;
        if (const Result r = ReadOnce(message, reason, deadline); r != Result::Ok) return r;
        // Reasons other than END, such as a term character or a full request count, keep the loop
        // reading.
        if ((reason & kVxi11ReasonEnd) != 0) return Result::Ok;
        // Without END, more than kMaxVxi11Message bytes ends the connection; the decoder's limit
        // keeps the total at most one byte beyond that.
        if (message.size() > kMaxVxi11Message)
            return Fail(Result::TooLong, "a message of more than " +
                                             std::to_string(kMaxVxi11Message) +
                                             " bytes without an end");
    }
}

Vxi11Client::Result Vxi11Client::ReadStatusByte(std::uint8_t& status, Deadline deadline) {
    // lid, flags 0, then lock_timeout and io_timeout, both from the deadline.
    Device_GenericParms asked{link_, 0, DeviceTimeout(deadline), DeviceTimeout(deadline)};
    Device_ReadStbResp answer{};
    Result r =
        Call({device_readstb, reinterpret_cast<xdrproc_t>(&xdr_Device_GenericParms), &asked,
              reinterpret_cast<xdrproc_t>(&xdr_Device_ReadStbResp), &answer, "no status byte"},
             deadline);
    if (r == Result::Ok && answer.error != 0)
        r = DeviceError(static_cast<std::int32_t>(answer.error), "no status byte");
    // 0 on any failure, so status is never left stale.
    status = r == Result::Ok ? answer.stb : 0;
    return r;
}

Vxi11Client::Result Vxi11Client::Clear(Deadline deadline) {
    // The same arguments as ReadStatusByte; a device error is mapped by DeviceError, which keeps
    // the link unless the link is unknown.
    Device_GenericParms asked{link_, 0, DeviceTimeout(deadline), DeviceTimeout(deadline)};
    Device_Error answer{};
    const Result r =
        Call({device_clear, reinterpret_cast<xdrproc_t>(&xdr_Device_GenericParms), &asked,
              reinterpret_cast<xdrproc_t>(&xdr_Device_Error), &answer, "no answer to the clear"},
             deadline);
    if (r == Result::Ok && answer.error != 0)
        return DeviceError(static_cast<std::int32_t>(answer.error), "no answer to the clear");
    return r;
}

}  // namespace tqivi::scpi
