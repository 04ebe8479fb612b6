/*
 * Serves the instrument over TCP, an optional Unix seqpacket socket and an optional
 * pseudo-terminal, all from one poll loop. The constructor checks the profile, the outputs, the
 * client count and the identity, then makes the wake pipe. Listen binds the TCP port and then
 * opens the local ports; Start runs Serve on a thread, while RunForeground runs it on the
 * caller's. Serve reads bytes into lines, runs each line on the one instrument under
 * instrumentMutex_, and queues the replies until the client can take them. RunShared and
 * StatusByte take the same mutex, and Stop wakes the loop through the pipe.
 */
#include "serve/scpi_server.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <utility>

namespace tqivi::scpi {

namespace {

/// Reply bytes kept for a client that does not read them; beyond, it is dropped.
constexpr std::size_t kMaxPendingOutput = std::size_t{1024} * 1024;
// Poll timeout in foreground mode, so a set stop flag is seen within 200 ms.
constexpr int kForegroundCheckMs = 200;
/// The longest poll wait, so that idle connections are closed in time.
constexpr int kIdleCheckMs = 1000;

using Clock = std::chrono::steady_clock;
/// Descriptors the server keeps beyond its clients' (listener, wake pipe, stdio, a log).
constexpr rlim_t kReservedDescriptors = 16;
/// How long the listener is left alone when accept finds no descriptor free.
constexpr std::chrono::milliseconds kAcceptPause{100};

std::string SystemText(int error) { return std::strerror(error); }

// Lets Listen free the getaddrinfo list on every way out, the throw included.
struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

}  // namespace

// One connection. input gathers the current line and output the bytes not yet sent; kind chooses
// read or recv and whether a drop closes the descriptor; lastHeard drives the idle timeout.
struct ScpiServer::Client {
    enum class Kind : unsigned char { Stream, Message, Terminal };
    int fd = -1;
    Kind kind = Kind::Stream;
    std::string input;
    std::string output;
    bool overrun = false;      ///< dropping the rest of a line that was too long
    bool afterReturn = false;  ///< the last byte was "\r": a "\n" now ends no second line
    ScpiInstrument::Connection connection;
    Clock::time_point lastHeard = Clock::now();
};

ScpiServer::ScpiServer(ScpiServerOptions options) : options_(std::move(options)) {
    const ScpiProfile* profile = FindProfile(options_.profile);
    if (profile == nullptr)
        throw ScpiServerError("\"" + options_.profile +
                              "\" is not a profile (known: " + ProfileNames() + ")");
    std::string problem;
    auto outputs = ServedOutputs(*profile, options_.modelOptions, problem);
    if (!outputs) throw ScpiServerError(problem);
    if (options_.maxClients == 0) throw ScpiServerError("the server must take at least 1 client");
    // Each client takes a descriptor; beyond the limit accept fails while the listener stays
    // ready, and the server would spin. A few are kept for the listener, the pipe and stdio.
    rlimit limit{};
    // With a limit of 1024 descriptors and 16 kept back, up to 1008 clients are accepted and 1009
    // throws.
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        options_.maxClients + kReservedDescriptors > limit.rlim_cur)
        throw ScpiServerError(
            "the server cannot take " + std::to_string(options_.maxClients) +
            " clients at once: the process may open " + std::to_string(limit.rlim_cur) +
            " descriptors (ulimit -n), so at most " +
            std::to_string(
                limit.rlim_cur > kReservedDescriptors ? limit.rlim_cur - kReservedDescriptors : 0) +
            " clients");
    for (const char c : options_.identity)
        if (static_cast<unsigned char>(c) < 0x20 || static_cast<unsigned char>(c) >= 0x7F ||
            c == ';')
            throw ScpiServerError("the identity must be printable ASCII without \";\"");
    instrument_ =
        std::make_unique<ScpiInstrument>(*profile, std::move(*outputs), options_.identity);

    // Non-blocking, so Stop's write never blocks and Serve's drain loop stops once the pipe is
    // empty; it is made last, so an earlier throw leaves no descriptor open.
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        throw ScpiServerError("cannot create a pipe: " + SystemText(errno));
    wakeRead_ = fds[0];
    wakeWrite_ = fds[1];
}

ScpiServer::~ScpiServer() {
    Stop();
    CloseListener();
    ::close(wakeRead_);
    ::close(wakeWrite_);
}

// Every descriptor is set to -1 after closing, so a second call does nothing; the destructor calls
// it after Serve has already done so.
void ScpiServer::CloseListener() noexcept {
    // The socket file is this server's once bound: a file it could not bind stays.
    if (messageFd_ >= 0) ::unlink(options_.usbtmcPath.c_str());
    // The terminal's master is closed here, since Serve's client cleanup skips the terminal.
    for (int* fd : {&listenFd_, &messageFd_, &ptyMaster_, &ptySlave_}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    ptyPath_.clear();
}

// Runs after the TCP listener is open; on failure CloseListener also closes that listener, so the
// throw from Listen leaves nothing open.
void ScpiServer::OpenLocalPorts() {
    if (!options_.usbtmcPath.empty()) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const auto& path = options_.usbtmcPath;
        // sun_path must also hold the terminating zero, which the zeroed address supplies.
        if (path.size() >= sizeof address.sun_path)
            throw ScpiServerError("the path " + path + " is too long for a socket");
        std::copy(path.begin(), path.end(), address.sun_path);
        const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const bool bound =
            fd >= 0 && ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        // Recorded as soon as bind succeeds, so CloseListener unlinks the socket file even when
        // listen then fails.
        if (bound) messageFd_ = fd;
        if (!bound || ::listen(fd, 16) != 0) {
            const std::string problem = SystemText(errno);
            // A bound descriptor is closed by CloseListener through messageFd_, so only an unbound
            // one is closed here.
            if (!bound && fd >= 0) ::close(fd);
            CloseListener();
            throw ScpiServerError("cannot serve a usbtmc device at " + path + ": " + problem);
        }
    }
    if (options_.pseudoTerminal) {
        ptyMaster_ = ::posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        // If any step fails, name stays null and ptySlave_ stays -1, which the check below reports
        // with the last errno.
        const char* name =
            ptyMaster_ >= 0 && ::grantpt(ptyMaster_) == 0 && ::unlockpt(ptyMaster_) == 0
                ? ::ptsname(ptyMaster_)
                : nullptr;
        if (name != nullptr) {
            ptyPath_ = name;
            // The server holds the slave open itself, which keeps the master from seeing a hangup
            // when a terminal user closes it.
            ptySlave_ = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
        termios mode{};
        if (ptySlave_ < 0 || ::tcgetattr(ptySlave_, &mode) != 0) {
            const std::string problem = SystemText(errno);
            CloseListener();
            throw ScpiServerError("cannot open a pseudo-terminal: " + problem);
        }
        ::cfmakeraw(&mode);  // no echo, no line end translation: a port's bare bytes
        ::tcsetattr(ptySlave_, TCSANOW, &mode);
    }
}

std::uint16_t ScpiServer::Listen() {
    // Already listening: the same port is returned. Serve ends with CloseListener, so a later
    // Start binds again.
    if (listenFd_ >= 0) return port_;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // AI_NUMERICSERV takes the port as digits, with no service lookup.
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const std::string where = options_.bindAddress + " port " + std::to_string(options_.port);
    const int lookup = ::getaddrinfo(options_.bindAddress.c_str(),
                                     std::to_string(options_.port).c_str(), &hints, &found);
    if (lookup != 0)
        throw ScpiServerError("cannot listen on " + where + ": " + gai_strerror(lookup));
    const std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);

    std::string problem = "no address";
    // Each resolved address is tried in turn and the first that binds and listens wins; problem
    // keeps the last failure for the message.
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            problem = SystemText(errno);
            continue;
        }
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);  // restart on the same port
        if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 16) != 0) {
            problem = SystemText(errno);
            ::close(fd);
            continue;
        }
        sockaddr_storage bound{};
        socklen_t length = sizeof bound;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &length);
        // Port 0 asks the kernel for a free port, so the real port is read back from the socket.
        port_ = ntohs(bound.ss_family == AF_INET6
                          ? reinterpret_cast<const sockaddr_in6&>(bound).sin6_port
                          : reinterpret_cast<const sockaddr_in&>(bound).sin_port);
        options_.port = port_;  // a restart serves on the same port
        listenFd_ = fd;
        OpenLocalPorts();
        return port_;
    }
    throw ScpiServerError("cannot listen on " + where + ": " + problem);
}

std::uint16_t ScpiServer::Start() {
    if (thread_.joinable()) throw ScpiServerError("the server is already serving");
    // Listen runs on the caller's thread, so bind errors reach the caller of Start as exceptions.
    const std::uint16_t port = Listen();
    // Cleared because a previous Stop left it set.
    stopping_ = false;
    thread_ = std::thread([this] { Serve(nullptr); });
    return port;
}

void ScpiServer::Stop() {
    stopping_ = true;
    const char wake = 1;
    [[maybe_unused]] const auto written =
        ::write(wakeWrite_, &wake, 1);  // full pipe: awake already
    // Stop can be called with no thread running; the destructor relies on this.
    if (thread_.joinable()) thread_.join();
}

void ScpiServer::RunForeground(const std::atomic<bool>& stop) {
    Listen();
    stopping_ = false;
    Serve(&stop);
}

void ScpiServer::Serve(const std::atomic<bool>* stop) {
    std::vector<Client> clients;
    if (ptyMaster_ >= 0) {
        clients.push_back(Client{});
        clients.back().fd = ptyMaster_;
        clients.back().kind = Client::Kind::Terminal;
    }
    std::vector<pollfd> fds;
    // fds holds the pipe, the TCP listener and the message listener first, then client i at i +
    // kListeners; poll ignores the -1 entry when no message socket is open.
    constexpr std::size_t kListeners = 3;
    while (!stopping_ && !(stop != nullptr && *stop)) {
        fds.clear();
        fds.push_back({wakeRead_, POLLIN, 0});
        // After EMFILE or ENFILE, the listeners ask for no events until acceptAgain_, so a waiting
        // connection cannot wake poll over and over.
        const short accepting = Clock::now() < acceptAgain_ ? short{0} : short{POLLIN};
        fds.push_back({listenFd_, accepting, 0});
        fds.push_back({messageFd_, accepting, 0});
        for (const auto& client : clients)
            fds.push_back(
                {client.fd, static_cast<short>(client.output.empty() ? POLLIN : POLLOUT), 0});
        const int ready =
            ::poll(fds.data(), fds.size(), stop != nullptr ? kForegroundCheckMs : kIdleCheckMs);
        // EINTR gives ready == -1 and falls into the idle check below.
        if (ready < 0 && errno != EINTR) break;
        const auto now = Clock::now();
        if (ready <= 0) {
            std::vector<bool> alive(clients.size());
            for (std::size_t i = 0; i < clients.size(); ++i)
                alive[i] = now - clients[i].lastHeard < options_.idleTimeout;
            Drop(clients, alive);
            continue;
        }

        if (fds[0].revents != 0) {
            // The pipe is drained fully, or it would stay readable and poll would never wait.
            std::array<char, 64> drain;
            while (::read(wakeRead_, drain.data(), drain.size()) > 0) {
            }
        }
        std::vector<bool> alive(clients.size(), true);
        for (std::size_t i = 0; i < clients.size(); ++i) {
            const short events = fds[i + kListeners].revents;
            if (events == 0) {
                alive[i] = now - clients[i].lastHeard < options_.idleTimeout;
                continue;
            }
            // Any event, writability included, counts as activity for the idle timeout.
            clients[i].lastHeard = now;
            if ((events & POLLOUT) != 0)
                alive[i] = Flush(clients[i]);
            else if ((events & (POLLIN | POLLHUP | POLLERR)) != 0)
                alive[i] = Receive(clients[i]);
            else
                alive[i] = false;  // POLLNVAL
        }
        // Dropping first frees slots before Accept checks maxClients; Accept only appends, so fds
        // is not used after this.
        Drop(clients, alive);
        if (fds[1].revents != 0) Accept(listenFd_, clients);
        if (fds[2].revents != 0) Accept(messageFd_, clients);
    }
    for (const auto& client : clients)
        if (client.kind != Client::Kind::Terminal) ::close(client.fd);
    CloseListener();
}

void ScpiServer::Drop(std::vector<Client>& clients, const std::vector<bool>& alive) {
    // Runs backwards, so erasing a client does not shift the indices still to be checked.
    for (std::size_t i = clients.size(); i-- > 0;) {
        if (alive[i]) continue;
        if (clients[i].kind == Client::Kind::Terminal) {
            // The terminal stays; only what its last user left is dropped.
            clients[i].input.clear();
            clients[i].output.clear();
            continue;
        }
        ::close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void ScpiServer::Accept(int listener, std::vector<Client>& clients) {
    // The listener is non-blocking, so accepting repeats until none are left (EAGAIN).
    while (true) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        // EAGAIN: none left; out of descriptors (other programs' too): the connection waits
        // while the listener is not polled for a moment; other errors concern that client only.
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE) acceptAgain_ = Clock::now() + kAcceptPause;
            return;
        }
        if (clients.size() >= options_.maxClients) {
            const std::string busy = "ERROR: this instrument serves " +
                                     std::to_string(options_.maxClients) +
                                     " connections at once and all are taken; try again later\n";
            ::send(fd, busy.data(), busy.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        const int on = 1;
        const bool message = listener == messageFd_;
        // TCP_NODELAY sends each short reply without waiting for more data; the Unix message
        // socket has no such option.
        if (!message) ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        clients.push_back(Client{});
        clients.back().fd = fd;
        clients.back().kind = message ? Client::Kind::Message : Client::Kind::Stream;
    }
}

bool ScpiServer::Receive(Client& client) {
    // A message is read whole: a message socket drops what a read leaves of it.
    auto& buffer = receiveBuffer_;
    const std::size_t size = client.kind == Client::Kind::Message ? buffer.size() : 4096;
    const ssize_t n = client.kind == Client::Kind::Terminal
                          ? ::read(client.fd, buffer.data(), size)
                          : ::recv(client.fd, buffer.data(), size, 0);
    if (n == 0) return false;
    // 0 means the peer closed. EAGAIN and EINTR keep the client; any other error drops it.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;

    const std::lock_guard lock(instrumentMutex_);
    for (const char c : std::string_view(buffer.data(), static_cast<std::size_t>(n))) {
        // "\r\n" ends one line, and "\r" or "\n" alone also ends one, so "A\r\nB\n" runs "A" and
        // then "B". afterReturn carries across reads, so a pair split between two reads still ends
        // only one line.
        const bool afterReturn = std::exchange(client.afterReturn, c == '\r');
        if (c == '\n' && afterReturn) continue;  // the "\n" of "\r\n"
        if (c == '\n' || c == '\r') {
            RunLine(client);
            continue;
        }
        if (client.overrun) continue;
        client.input.push_back(c);
        // Error -363 is queued and its notices are sent; the rest of the line is skipped until its
        // end, and RunLine then clears overrun without running anything.
        if (client.input.size() > kMaxCommandLength) {
            instrument_->PushError(-363);
            client.output += instrument_->TakeNotices();
            client.input.clear();
            client.overrun = true;
        }
    }
    // More than 1 MiB unsent drops the client; otherwise the new output is written at once instead
    // of waiting for the next poll.
    if (client.output.size() > kMaxPendingOutput) return false;
    return client.output.empty() || Flush(client);
}

void ScpiServer::RunLine(Client& client) {
    if (!client.overrun && !client.input.empty()) {
        // onLine sees the line before it runs. Notices go ahead of the reply, and a reply gets its
        // "\n" here.
        if (options_.onLine) options_.onLine(client.input);
        const auto reply = instrument_->Execute(client.input, client.connection);
        client.output += instrument_->TakeNotices();
        if (reply) client.output.append(*reply).push_back('\n');
    }
    client.input.clear();
    client.overrun = false;
}

// Does the same as RunLine for a caller outside the loop, using the caller's connection, and
// returns the text instead of queueing it.
std::string ScpiServer::RunShared(std::string_view line, ScpiInstrument::Connection& connection) {
    const std::lock_guard lock(instrumentMutex_);
    if (options_.onLine) options_.onLine(line);
    const auto reply = instrument_->Execute(line, connection);
    std::string output = instrument_->TakeNotices();
    if (reply) output.append(*reply).push_back('\n');
    return output;
}

// Runs "*STB?" on a fresh connection; no reply, or one that does not parse, gives 0.
std::uint8_t ScpiServer::StatusByte() {
    const std::lock_guard lock(instrumentMutex_);
    ScpiInstrument::Connection connection;
    const auto reply = instrument_->Execute("*STB?", connection);
    const auto status = reply ? ParseRegisterReply(*reply) : std::nullopt;
    return status ? static_cast<std::uint8_t>(*status) : 0;
}

bool ScpiServer::Flush(Client& client) {
    const ssize_t n = client.kind == Client::Kind::Terminal
                          ? ::write(client.fd, client.output.data(), client.output.size())
                          : ::send(client.fd, client.output.data(), client.output.size(),
                                   MSG_NOSIGNAL | MSG_DONTWAIT);
    // A partial write keeps the unsent rest for the next POLLOUT. MSG_NOSIGNAL turns a closed peer
    // into an error instead of SIGPIPE.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
    client.output.erase(0, static_cast<std::size_t>(n));
    return true;
}

}  // namespace tqivi::scpi
