#include "driver/scpi/scpi_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <memory>

#include "driver/scpi/scpi_wait.h"
#include "driver/specific/instrument_waits.h"

namespace tqivi::scpi {

namespace {

using Clock = std::chrono::steady_clock;

std::int64_t Nanoseconds(const timespec& time) {
    return static_cast<std::int64_t>(time.tv_sec) * 1'000'000'000 + time.tv_nsec;
}

/// The system clock, which received data is stamped by.
std::int64_t SystemNow() {
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    return Nanoseconds(now);
}

/// Puts the connected socket in blocking mode with kBlockingSlice as its send and receive
/// timeouts.
bool BlockBySlices(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    const timeval slice{0, static_cast<suseconds_t>(kBlockingSlice.count() * 1000)};
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) == 0 &&
           ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &slice, sizeof slice) == 0;
}

bool WouldBlock(int error) { return error == EAGAIN || error == EWOULDBLOCK; }

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

class SocketIo final : public ScpiIo {
public:
    SocketIo(int fd, std::string peer) : fd_(fd), peer_(std::move(peer)) {}
    ~SocketIo() override { ::close(fd_); }
    SocketIo(const SocketIo&) = delete;
    SocketIo& operator=(const SocketIo&) = delete;

    ScpiResult Send(std::string_view bytes, ScpiDeadline deadline, std::string& problem) override;
    ScpiResult Receive(std::string& input, ScpiDeadline deadline, ScpiChunk& chunk,
                       std::string& problem) override;
    ScpiResult TakeInPending(std::string& input, std::string& problem) override;
    const std::string& Peer() const override { return peer_; }

private:
    /// One receive appended to input; returns its byte count, 0 at the end of the stream or -1
    /// with errno set. dontWait: return at once when nothing is there.
    long ReceiveOnce(std::string& input, bool dontWait, bool& early);

    int fd_;
    std::string peer_;
    /// The data received last carried its arrival time (SO_TIMESTAMPNS), in nanoseconds of the
    /// system clock; sentAt_ is when the last send began on the same clock.
    bool stamped_ = false;
    std::int64_t sentAt_ = 0;
};

ScpiResult SocketIo::Send(std::string_view bytes, ScpiDeadline deadline, std::string& problem) {
    sentAt_ = SystemNow();
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // An instrument that takes the bytes slowly holds the send no longer than the deadline.
        if (sent > 0 && InstrumentWaitsCancelled()) return ScpiResult::Cancelled;
        if (sent > 0 && Clock::now() >= deadline) return ScpiResult::Timeout;
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (WouldBlock(errno) || errno == EINTR)) {
            const ScpiWait wait = WaitForDescriptor(fd_, POLLOUT, deadline);
            if (wait == ScpiWait::Cancelled) return ScpiResult::Cancelled;
            if (wait == ScpiWait::TimedOut) return ScpiResult::Timeout;
        } else {
            problem =
                "the connection was lost while sending (" + SystemText(n < 0 ? errno : EPIPE) + ")";
            return ScpiResult::Closed;
        }
    }
    return ScpiResult::Ok;
}

long SocketIo::ReceiveOnce(std::string& input, bool dontWait, bool& early) {
    std::array<char, 4096> buffer;
    iovec part{buffer.data(), buffer.size()};
    alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control;
    msghdr message{};
    message.msg_iov = &part;
    message.msg_iovlen = 1;
    message.msg_control = control.data();
    message.msg_controllen = control.size();
    const ssize_t n = ::recvmsg(fd_, &message, dontWait ? MSG_DONTWAIT : 0);
    if (n <= 0) return n;
    early = false;
    bool stamp = false;
    for (cmsghdr* c = CMSG_FIRSTHDR(&message); c != nullptr; c = CMSG_NXTHDR(&message, c)) {
        if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_TIMESTAMPNS) continue;
        timespec arrived{};
        std::memcpy(&arrived, CMSG_DATA(c), sizeof arrived);
        stamp = true;
        early = Nanoseconds(arrived) < sentAt_;
    }
    // The system may start stamping a moment after it was asked to; until data comes stamped,
    // what is pending is taken in before each send.
    stamped_ = stamp;
    input.append(buffer.data(), static_cast<std::size_t>(n));
    return n;
}

ScpiResult SocketIo::TakeInPending(std::string& input, std::string& problem) {
    if (stamped_) return ScpiResult::Ok;
    // An instrument that never stops talking is taken in a bounded amount at a time; the
    // exchange that follows finds the lines early and stops there.
    bool early = false;
    for (std::size_t taken = 0; taken < kMaxReplyLength;) {
        const long n = ReceiveOnce(input, true, early);
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            problem = "the instrument closed the connection";
            return ScpiResult::Closed;
        }
        if (WouldBlock(errno)) return ScpiResult::Ok;
        if (errno != EINTR) {
            problem = "the connection was lost (" + SystemText(errno) + ")";
            return ScpiResult::Closed;
        }
    }
    return ScpiResult::Ok;
}

ScpiResult SocketIo::Receive(std::string& input, ScpiDeadline deadline, ScpiChunk& chunk,
                             std::string& problem) {
    bool sliceSpent = false;
    while (true) {
        if (InstrumentWaitsCancelled()) return ScpiResult::Cancelled;
        const auto left = deadline - Clock::now();
        if (left <= Clock::duration::zero()) return ScpiResult::Timeout;
        // The first wait blocks in the receive itself; a longer one goes on in poll, which sees
        // the cancel switch at once.
        if (sliceSpent || left < kBlockingSlice) {
            const ScpiWait wait = WaitForDescriptor(fd_, POLLIN, deadline);
            if (wait == ScpiWait::Cancelled) return ScpiResult::Cancelled;
            if (wait == ScpiWait::TimedOut) return ScpiResult::Timeout;
        }
        const bool cut = !input.empty();
        const long n = ReceiveOnce(input, false, chunk.early);
        if (n > 0) {
            chunk.bytes = static_cast<std::size_t>(n);
            return ScpiResult::Ok;
        }
        if (n == 0) {
            problem = cut ? "the instrument closed the connection in the middle of a reply"
                          : "the instrument closed the connection";
            return ScpiResult::Closed;
        }
        if (WouldBlock(errno)) {
            sliceSpent = true;
        } else if (errno != EINTR) {
            problem = "the connection was lost (" + SystemText(errno) + ")";
            return ScpiResult::Closed;
        }
    }
}

/// Connects one socket of address within the deadline; fills problem when it cannot.
ScpiResult ConnectOne(int fd, const addrinfo& address, ScpiDeadline deadline,
                      std::chrono::milliseconds timeout, std::string& problem) {
    int error = 0;
    if (::connect(fd, address.ai_addr, address.ai_addrlen) != 0) {
        error = errno;
        if (error == EINPROGRESS) {
            const ScpiWait wait = WaitForDescriptor(fd, POLLOUT, deadline);
            if (wait == ScpiWait::Cancelled) {
                problem = "the wait was cancelled";
                return ScpiResult::Cancelled;
            }
            if (wait == ScpiWait::TimedOut) {
                problem = "no connection within " + std::to_string(timeout.count()) + " ms";
                return ScpiResult::Timeout;
            }
            socklen_t length = sizeof error;
            if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
        }
    }
    if (error == 0 && !BlockBySlices(fd)) error = errno;
    if (error == 0) {
        const int on = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return ScpiResult::Ok;
    }
    problem = SystemText(error);
    return ScpiResult::ConnectFailed;
}

}  // namespace

ScpiOpening ConnectSocket(const std::string& host, std::uint16_t port,
                          std::chrono::milliseconds timeout) {
    ScpiOpening opening;
    opening.peer = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                   std::to_string(port);
    opening.result = ScpiResult::ConnectFailed;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) {
        opening.problem = gai_strerror(lookup);
        return opening;
    }
    const std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);

    const auto deadline = Clock::now() + timeout;
    opening.problem = "no address";
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        const int fd =
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) {
            opening.problem = SystemText(errno);
            continue;
        }
        // Asked before any byte can come; until stamped data has come, sends take in first.
        const int on = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        const ScpiResult result = ConnectOne(fd, *a, deadline, timeout, opening.problem);
        if (result == ScpiResult::Ok) {
            opening.io = std::make_unique<SocketIo>(fd, opening.peer);
            opening.result = ScpiResult::Ok;
            opening.problem.clear();
            return opening;
        }
        ::close(fd);
        if (result != ScpiResult::ConnectFailed) {
            // A connect that timed out fails to connect; a cancelled one says so.
            opening.result = result == ScpiResult::Cancelled ? result : ScpiResult::ConnectFailed;
            return opening;
        }
    }
    return opening;
}

}  // namespace tqivi::scpi
