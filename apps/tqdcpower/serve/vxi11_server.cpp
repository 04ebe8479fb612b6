/*
 * Serves the VXI-11 core channel through the ONC RPC library. Start claims the process-wide
 * gServing slot, opens a TCP listener, registers its port with the local portmapper and starts a
 * thread. That thread polls a wake pipe together with the library's descriptors and hands the
 * ready ones to svc_getreq_poll. The library then calls Calls::Dispatch, which decodes the
 * arguments through Respond, runs the matching Calls member against links_ and sends the answer.
 * Each link buffers writes until END, runs the lines on the shared instrument through
 * ScpiServer::RunShared and keeps the replies for device_read. Stop wakes and joins the thread,
 * unregisters, and ends every connection and link.
 */
#include "serve/vxi11_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <rpc/rpc.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

#include "driver/scpi/vxi11_replies.h"
#include "vxi11.h"

namespace tqivi::scpi {

namespace {

/// The RPC library keeps its server side in process-wide tables: the server they call.
std::atomic<Vxi11Server*> gServing{nullptr};

// Device_Error codes put in answer.error; 0 is success in every answer built here.
constexpr std::int32_t kNotSupported = 8;
constexpr std::int32_t kOutOfResources = 9;
constexpr std::int32_t kDeviceNotAccessible = 3;
/// device_read's flag: termChar ends a read too.
constexpr std::int32_t kFlagTermChar = 128;

std::string SystemText(int error) { return std::strerror(error); }

/// The loopback address of the portmapper on this host.
sockaddr_in LocalPortmapper() {
    // Port and address are in network byte order; Answers reuses this address with only the port
    // changed.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(PMAPPORT);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/// Whether something accepts connections on this host's port.
bool Answers(std::uint16_t port) {
    // No socket, a refused connect or any other connect failure all count as nobody answering, and
    // the socket is closed either way; Register uses this to tell a live registration from one
    // left by a killed process.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = LocalPortmapper();
    address.sin_port = htons(port);
    const bool answers =
        fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0) ::close(fd);
    return answers;
}

/// The longest device name create_link takes.
constexpr u_int kMaxDeviceName = 64;

// The generated routines take a string or data of any length a client claims (up to 4 GiB,
// allocated before it is read); these take what a served instrument can use, no more.
bool_t DecodeCreateLink(XDR* xdrs, Create_LinkParms* asked) {
    // Same field order as the generated decoder, but the device name is capped, so a longer name
    // fails to decode and Respond answers with a decode error.
    return xdr_long(xdrs, &asked->clientId) && xdr_bool(xdrs, &asked->lockDevice) &&
           xdr_u_long(xdrs, &asked->lock_timeout) &&
           xdr_string(xdrs, &asked->device, kMaxDeviceName);
}

bool_t DecodeWrite(XDR* xdrs, Device_WriteParms* asked) {
    // Data over kMaxCommandLength fails to decode; Write applies the same cap again to the message
    // built up from several writes.
    return xdr_Device_Link(xdrs, &asked->lid) && xdr_u_long(xdrs, &asked->io_timeout) &&
           xdr_u_long(xdrs, &asked->lock_timeout) && xdr_Device_Flags(xdrs, &asked->flags) &&
           xdr_bytes(xdrs, &asked->data.data_val, &asked->data.data_len,
                     static_cast<u_int>(kMaxCommandLength));
}

/// Decodes a call's arguments, runs it and sends its answer.
template <class Arguments, class Answer, class Run>
void Respond(SVCXPRT* transport, bool_t (*decode)(XDR*, Arguments*),
             bool_t (*encode)(XDR*, Answer*), Run run) {
    // Value-initialised so pointer fields start null, which lets the XDR decoders allocate the
    // strings and data that svc_freeargs frees later.
    Arguments arguments{};
    const auto decoder = reinterpret_cast<xdrproc_t>(decode);
    // On a decode failure nothing runs and the client gets the decode error instead of an answer.
    if (!svc_getargs(transport, decoder, reinterpret_cast<caddr_t>(&arguments))) {
        svcerr_decode(transport);
        return;
    }
    // run is reached only with fully decoded arguments; the answer may point into storage the
    // caller keeps (Read's chunk), which must outlive svc_sendreply.
    Answer answer = run(arguments);
    svc_sendreply(transport, reinterpret_cast<xdrproc_t>(encode),
                  reinterpret_cast<caddr_t>(&answer));
    // Frees what decoding allocated, such as the device name or the write data, once the reply is
    // out.
    svc_freeargs(transport, decoder, reinterpret_cast<caddr_t>(&arguments));
}

}  // namespace

// Static members of a nested struct, so they reach Vxi11Server's private state while Dispatch
// still has the plain function signature svc_register wants.
struct Vxi11Server::Calls {
    static void Dispatch(svc_req* request, SVCXPRT* transport);
    static Create_LinkResp CreateLink(Vxi11Server& server, const Create_LinkParms& asked, int fd);
    static Device_WriteResp Write(Vxi11Server& server, const Device_WriteParms& asked);
    /// Leaves in chunk the data the answer points to.
    static Device_ReadResp Read(Vxi11Server& server, const Device_ReadParms& asked,
                                std::string& chunk);
    static Device_ReadStbResp ReadStatusByte(Vxi11Server& server, Device_Link link);
    static Device_Error Trigger(Vxi11Server& server, Device_Link link);
    static Device_Error Clear(Vxi11Server& server, Device_Link link);
    static Device_Error DestroyLink(Vxi11Server& server, Device_Link link);
    static Link* Find(Vxi11Server& server, Device_Link link);
};

// The pointer stays valid across later inserts into the std::map, until that link is erased.
Vxi11Server::Link* Vxi11Server::Calls::Find(Vxi11Server& server, Device_Link link) {
    const auto found = server.links_.find(static_cast<std::int32_t>(link));
    return found == server.links_.end() ? nullptr : &found->second;
}

Create_LinkResp Vxi11Server::Calls::CreateLink(Vxi11Server& server, const Create_LinkParms& asked,
                                               int fd) {
    Create_LinkResp answer{};
    // Sent even with an error, so every answer tells the largest single write.
    answer.maxRecvSize = kVxi11MaxWrite;
    // Drops links whose connection is already closed before counting, so vanished clients do not
    // keep slots toward kMaxVxi11Links.
    server.ForgetClosedLinks();
    // Checked in this order: a wrong name such as "inst1" is refused as not accessible even when
    // it also asks for a lock.
    if (asked.device == nullptr || kVxi11Device != asked.device)
        answer.error = kDeviceNotAccessible;
    else if (asked.lockDevice)
        answer.error = kNotSupported;
    else if (server.links_.size() >= kMaxVxi11Links)
        answer.error = kOutOfResources;
    if (answer.error != 0) return answer;
    answer.lid = server.nextLink_;
    // Ids run from 1 and wrap from INT32_MAX back to 1, so 0 and negative ids are never handed
    // out.
    server.nextLink_ = server.nextLink_ == INT32_MAX ? 1 : server.nextLink_ + 1;
    // Remembers the descriptor of the connection that asked, which ForgetClosedLinks later matches
    // against the library's open descriptors.
    server.links_[static_cast<std::int32_t>(answer.lid)].fd = fd;
    return answer;
}

Device_WriteResp Vxi11Server::Calls::Write(Vxi11Server& server, const Device_WriteParms& asked) {
    Device_WriteResp answer{};
    Link* link = Find(server, asked.lid);
    if (link == nullptr) {
        answer.error = kVxi11InvalidLink;
        return answer;
    }
    // The check covers the whole buffered message, not just this write: 65000 bytes held plus a
    // 600-byte write exceeds 65536, so everything held is discarded and the client has to send the
    // message again.
    if (link->input.size() + asked.data.data_len > kMaxCommandLength) {
        link->input.clear();  // the message is dropped whole
        answer.error = kOutOfResources;
        return answer;
    }
    link->input.append(asked.data.data_val, asked.data.data_len);
    answer.size = asked.data.data_len;
    // Without END the data only waits in input; the lines run when a later write carries END.
    if ((asked.flags & kVxi11FlagEnd) == 0) return answer;
    // The message's lines run in turn, as they would on a TCP connection.
    std::string_view message = link->input;
    // Splits on either line end and skips empty pieces: "VOLT 5\r\nMEAS?" finds '\r' at 6 and runs
    // "VOLT 5", then finds '\n' at 0 and skips the empty line, then runs "MEAS?" with no end at
    // all.
    while (!message.empty()) {
        const std::size_t end = message.find_first_of("\r\n");
        const std::string_view line = message.substr(0, end);
        // Replies collect in output until device_read takes them.
        if (!line.empty()) link->output += server.instrument_.RunShared(line, link->connection);
        message.remove_prefix(end == std::string_view::npos ? message.size() : end + 1);
    }
    // Cleared only after the loop, because message is a view into input.
    link->input.clear();
    return answer;
}

Device_ReadResp Vxi11Server::Calls::Read(Vxi11Server& server, const Device_ReadParms& asked,
                                         std::string& chunk) {
    Device_ReadResp answer{};
    Link* link = Find(server, asked.lid);
    if (link == nullptr) {
        answer.error = kVxi11InvalidLink;
        return answer;
    }
    // With nothing to return, this waits on the wake pipe for min(io_timeout, 10 s) and then
    // answers I/O timeout anyway; a byte from Stop ends the wait early. While it waits, the single
    // serving thread serves no other connection.
    if (link->output.empty()) {
        // Nothing can come meanwhile: a link's replies come from its own writes.
        pollfd wake{server.wakeRead_, POLLIN, 0};
        const auto wait =
            std::min<std::chrono::milliseconds::rep>(asked.io_timeout, kMaxVxi11ReadWait.count());
        ::poll(&wake, 1, static_cast<int>(wait));
        answer.error = kVxi11IoTimeout;
        return answer;
    }
    // requestSize caps the chunk, and whatever is left stays for the next read.
    std::size_t size = std::min<std::size_t>(link->output.size(), asked.requestSize);
    bool atTermChar = false;
    // With the term-char flag, the chunk ends just after termChar when it falls inside the cap:
    // output "1.0\n2.0\n", requestSize 100 and termChar '\n' give term 3 and size 4, so "1.0\n" is
    // returned with TERMCHAR and without END.
    if ((asked.flags & kFlagTermChar) != 0) {
        const std::size_t term = link->output.find(asked.termChar);
        atTermChar = term < size;
        if (atTermChar) size = term + 1;
    }
    chunk.assign(link->output, 0, size);
    link->output.erase(0, size);
    // END is set only when the chunk empties output; REQCNT is set when the chunk filled
    // requestSize exactly.
    answer.reason = (link->output.empty() ? kVxi11ReasonEnd : 0) |
                    (atTermChar ? kVxi11ReasonTermChar : 0) |
                    (size == asked.requestSize ? kVxi11ReasonRequestCount : 0);
    answer.data.data_len = static_cast<u_int>(chunk.size());
    // Points into chunk, which Dispatch keeps alive until Respond has sent the reply.
    answer.data.data_val = chunk.data();
    return answer;
}

Device_ReadStbResp Vxi11Server::Calls::ReadStatusByte(Vxi11Server& server, Device_Link link) {
    Device_ReadStbResp answer{};
    const Link* found = Find(server, link);
    if (found == nullptr) {
        answer.error = kVxi11InvalidLink;
        return answer;
    }
    constexpr std::uint8_t kMessageAvailable = 0x10;
    // The instrument's shared status byte, with the message-available bit added when this link
    // still holds unread replies.
    answer.stb = static_cast<u_char>(server.instrument_.StatusByte() |
                                     (found->output.empty() ? 0 : kMessageAvailable));
    return answer;
}

Device_Error Vxi11Server::Calls::Trigger(Vxi11Server& server, Device_Link link) {
    Link* found = Find(server, link);
    if (found == nullptr) return Device_Error{kVxi11InvalidLink};
    // The reply to *TRG, if there is one, queues on this link like the reply to a written line.
    found->output += server.instrument_.RunShared("*TRG", found->connection);
    return Device_Error{0};
}

Device_Error Vxi11Server::Calls::Clear(Vxi11Server& server, Device_Link link) {
    Link* found = Find(server, link);
    if (found == nullptr) return Device_Error{kVxi11InvalidLink};
    // Touches only this link's buffers: a message that was never ended and the replies that were
    // never read.
    found->input.clear();
    found->output.clear();
    return Device_Error{0};
}

Device_Error Vxi11Server::Calls::DestroyLink(Vxi11Server& server, Device_Link link) {
    // erase returns how many links it removed, so 1 means the id existed.
    return Device_Error{
        server.links_.erase(static_cast<std::int32_t>(link)) == 1 ? 0 : kVxi11InvalidLink};
}

void Vxi11Server::Calls::Dispatch(svc_req* request, SVCXPRT* transport) {
    // The library calls a plain function with no context, so the serving object comes from
    // gServing; after Stop it is null and callers get a system error.
    Vxi11Server* server = gServing.load();
    if (server == nullptr) {
        svcerr_systemerr(transport);
        return;
    }
    Vxi11Server& s = *server;
    switch (request->rq_proc) {
        // The null procedure is the usual RPC ping: an empty reply with no arguments.
        case NULLPROC:
            // xdr_void takes no arguments; through void(*)() the cast is a plain one.
            svc_sendreply(transport,
                          reinterpret_cast<xdrproc_t>(reinterpret_cast<void (*)()>(&xdr_void)),
                          nullptr);
            return;
        case create_link:
            return Respond(
                transport, &DecodeCreateLink, &xdr_Create_LinkResp,
                [&](const Create_LinkParms& a) { return CreateLink(s, a, transport->xp_fd); });
        case device_write:
            return Respond(transport, &DecodeWrite, &xdr_Device_WriteResp,
                           [&](const Device_WriteParms& a) { return Write(s, a); });
        case device_read: {
            // Declared outside the lambda so the read data stays alive until Respond has sent it.
            std::string chunk;
            return Respond(transport, &xdr_Device_ReadParms, &xdr_Device_ReadResp,
                           [&](const Device_ReadParms& a) { return Read(s, a, chunk); });
        }
        case device_readstb:
            return Respond(transport, &xdr_Device_GenericParms, &xdr_Device_ReadStbResp,
                           [&](const Device_GenericParms& a) { return ReadStatusByte(s, a.lid); });
        case device_trigger:
            return Respond(transport, &xdr_Device_GenericParms, &xdr_Device_Error,
                           [&](const Device_GenericParms& a) { return Trigger(s, a.lid); });
        case device_clear:
            return Respond(transport, &xdr_Device_GenericParms, &xdr_Device_Error,
                           [&](const Device_GenericParms& a) { return Clear(s, a.lid); });
        case destroy_link:
            return Respond(transport, &xdr_Device_Link, &xdr_Device_Error,
                           [&](const Device_Link& a) { return DestroyLink(s, a); });
        default:
            // Any procedure not listed, such as device_lock or device_docmd, is answered as
            // unknown.
            svcerr_noproc(transport);
    }
}

Vxi11Server::Vxi11Server(ScpiServer& instrument, std::string bindAddress)
    : instrument_(instrument), bindAddress_(std::move(bindAddress)) {
    int fds[2];
    // Non-blocking so Serve's drain loop stops once the pipe is empty and Stop's write never
    // blocks.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Vxi11ServerError("cannot create a pipe: " + SystemText(errno));
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
}

Vxi11Server::~Vxi11Server() {
    // Stopping first guarantees the serving thread no longer polls the pipe being closed.
    Stop();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

void Vxi11Server::ForgetClosedLinks() {
    std::set<int> open;
    // svc_pollfd lists the connections the library still watches; a link whose descriptor is not
    // among them belongs to a closed connection.
    for (int i = 0; i < svc_max_pollfd; ++i)
        if (svc_pollfd[i].fd >= 0) open.insert(svc_pollfd[i].fd);
    std::erase_if(links_, [&](const auto& link) { return open.count(link.second.fd) == 0; });
}

std::uint16_t Vxi11Server::Start() {
    // While already serving, it just returns the current port.
    if (thread_.joinable()) return port_;
    Vxi11Server* none = nullptr;
    // The atomic swap lets only one server claim the library's process-wide tables at a time.
    if (!gServing.compare_exchange_strong(none, this))
        throw Vxi11ServerError("this process serves VXI-11 already");
    try {
        Listen();
        Register();
    } catch (...) {
        // The rollback releases the transport and the claim, so a later Start can try again.
        Unlisten();
        gServing = nullptr;
        throw;
    }
    // Reset because an earlier Stop left it set.
    stopping_ = false;
    thread_ = std::thread([this] { Serve(); });
    return port_;
}

void Vxi11Server::Listen() {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Only a dotted IPv4 address parses; the port left at 0 makes bind choose a free one, which
    // getsockname then reads back.
    if (::inet_pton(AF_INET, bindAddress_.c_str(), &address.sin_addr) != 1)
        throw Vxi11ServerError("cannot serve VXI-11 on " + bindAddress_ +
                               ": not an IPv4 address (the portmapper knows IPv4 only)");
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        const int error = errno;
        if (fd >= 0) ::close(fd);
        throw Vxi11ServerError("cannot serve VXI-11 on " + bindAddress_ + ": " + SystemText(error));
    }
    socklen_t length = sizeof address;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    // A failed transport leaves the descriptor to this code, which closes it before throwing.
    SVCXPRT* listener = svc_vc_create(fd, 0, 0);
    if (listener == nullptr) {
        ::close(fd);
        throw Vxi11ServerError("the RPC library cannot serve on port " + std::to_string(port_));
    }
    listener->xp_port = port_;  // what svc_register tells the portmapper; the library leaves -1
    listener_ = listener;
}

void Vxi11Server::Register() {
    sockaddr_in portmapper = LocalPortmapper();
    const u_short registered =
        pmap_getport(&portmapper, DEVICE_CORE, DEVICE_CORE_VERSION, IPPROTO_TCP);
    // A zero port with RPC_PROGNOTREGISTERED just means nothing is registered; a zero port with
    // any other status means no portmapper could be asked.
    if (registered == 0 && rpc_createerr.cf_stat != RPC_PROGNOTREGISTERED)
        throw Vxi11ServerError(
            "no portmapper answers on this host (port 111): start rpcbind to serve VXI-11");
    // What a server that was killed left behind goes; a live one keeps its place.
    if (registered != 0 && Answers(registered))
        throw Vxi11ServerError(
            "another VXI-11 instrument is registered with this host's portmapper (port " +
            std::to_string(registered) + ")");
    // Reached only when the registered port no longer answers, so the registration left behind is
    // dropped.
    if (registered != 0) rpcb_unset(DEVICE_CORE, DEVICE_CORE_VERSION, nullptr);
    // The dispatcher is known to the library alone (protocol 0); the portmapper learns the
    // port from rpcb_set, which, unlike svc_register's own registration, frees what it takes.
    auto* listener = static_cast<SVCXPRT*>(listener_);
    // Protocol 0 keeps svc_register from contacting the portmapper itself.
    if (!svc_register(listener, DEVICE_CORE, DEVICE_CORE_VERSION, &Calls::Dispatch, 0))
        throw Vxi11ServerError("the RPC library refused the VXI-11 core channel");
    netconfig* tcp = getnetconfigent("tcp");
    sockaddr_in address = LocalPortmapper();
    // Registered under the wildcard address, together with this server's port.
    address.sin_addr.s_addr = htonl(INADDR_ANY);
    address.sin_port = htons(port_);
    netbuf where{sizeof address, sizeof address, &address};
    const bool set = tcp != nullptr && rpcb_set(DEVICE_CORE, DEVICE_CORE_VERSION, tcp, &where);
    if (tcp != nullptr) freenetconfigent(tcp);
    if (!set) {
        // Undoes svc_register, so a failed Start leaves the library as it found it.
        svc_unregister(DEVICE_CORE, DEVICE_CORE_VERSION);
        throw Vxi11ServerError("the portmapper refused to register the VXI-11 core channel");
    }
}

void Vxi11Server::Unlisten() {
    if (listener_ != nullptr) svc_destroy(static_cast<SVCXPRT*>(listener_));
    listener_ = nullptr;
}

void Vxi11Server::Stop() {
    if (!thread_.joinable()) return;
    stopping_ = true;
    const char wake = 1;
    // A failed write here can only mean the pipe is full, and then a wake byte is already waiting.
    [[maybe_unused]] const auto written = ::write(wakeWrite_, &wake, 1);
    thread_.join();
    // Unregistering comes after the join, so the library tables are not changed while the thread
    // is inside them.
    svc_unregister(DEVICE_CORE, DEVICE_CORE_VERSION);
    Unlisten();
    // The connections end: each reads the end of its stream once more and is dropped.
    std::vector<pollfd> fds(svc_pollfd, svc_pollfd + svc_max_pollfd);
    int open = 0;
    for (auto& entry : fds) {
        if (entry.fd < 0) continue;
        ::shutdown(entry.fd, SHUT_RDWR);
        entry.revents = POLLIN;
        ++open;
    }
    if (open > 0) svc_getreq_poll(fds.data(), open);
    links_.clear();
    // Released last, so another Vxi11Server can Start once this one is fully down.
    gServing = nullptr;
}

void Vxi11Server::Serve() {
    std::vector<pollfd> fds;
    while (!stopping_) {
        // Rebuilt on every turn because the library's descriptor list changes as connections come
        // and go; slot 0 is always the wake pipe.
        fds.assign(1, pollfd{wakeRead_, POLLIN, 0});
        fds.insert(fds.end(), svc_pollfd, svc_pollfd + svc_max_pollfd);
        // No timeout: only the wake pipe or RPC traffic ends the wait.
        int ready = ::poll(fds.data(), fds.size(), -1);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        if (fds[0].revents != 0) {
            std::array<char, 64> drain;
            // Reads the pipe until it is empty, so it does not stay readable and spin the loop;
            // the decrement leaves ready counting library entries only.
            while (::read(wakeRead_, drain.data(), drain.size()) > 0) {
            }
            --ready;
        }
        // Once stopping, pending calls are left unhandled, and Stop then ends their connections.
        if (ready > 0 && !stopping_) svc_getreq_poll(fds.data() + 1, ready);
    }
}

}  // namespace tqivi::scpi
