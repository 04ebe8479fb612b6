#include "driver/scpi/scpi_transport.h"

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

#include "driver/specific/instrument_waits.h"

namespace tqivi::scpi {

namespace {

using Clock = std::chrono::steady_clock;

/// How long a blocking send or receive waits before the wait goes on in poll, which also
/// watches the cancel switch. Most replies come sooner, in one system call.
constexpr std::chrono::milliseconds kBlockingSlice{20};

std::string SystemText(int error) { return std::strerror(error); }

/// Milliseconds left until deadline for poll(), at least 0.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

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

}  // namespace

ScpiTransport::~ScpiTransport() { Close(); }

void ScpiTransport::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    input_.clear();
    earlyBytes_ = 0;
}

ScpiTransport::Result ScpiTransport::Fail(Result result, std::string problem) {
    Close();
    failure_ = result;
    problem_ = peer_ + ": " + std::move(problem);
    return result;
}

ScpiTransport::Result ScpiTransport::Report(Result result, std::string_view problem) {
    problem_ = peer_ + ": " + std::string(problem);
    return result;
}

ScpiTransport::Result ScpiTransport::Interrupted(Wait wait, std::string_view what) {
    if (wait == Wait::Cancelled) return Report(Result::Cancelled, "the wait was cancelled");
    return Report(Result::Timeout,
                  std::string(what) + " within " + std::to_string(timeout_.count()) + " ms");
}

ScpiTransport::Wait ScpiTransport::WaitFor(short events, Clock::time_point deadline) {
    while (true) {
        if (InstrumentWaitsCancelled()) return Wait::Cancelled;
        std::array<pollfd, 2> entries{pollfd{fd_, events, 0},
                                      pollfd{InstrumentWaitCancelDescriptor(), POLLIN, 0}};
        const nfds_t count = entries[1].fd >= 0 ? 2 : 1;
        const int ready = ::poll(entries.data(), count, MillisecondsUntil(deadline));
        if (ready > 0 && count == 2 && entries[1].revents != 0) return Wait::Cancelled;
        if (ready > 0) return Wait::Ready;
        if (ready == 0) return Wait::TimedOut;
        if (errno != EINTR) return Wait::Ready;  // the following call reports the socket's error
    }
}

ScpiTransport::Result ScpiTransport::Connect(const std::string& host, std::uint16_t port,
                                             std::chrono::milliseconds timeout) {
    Close();
    timeout_ = timeout;
    failure_ = Result::Ok;
    problem_.clear();
    peer_ = (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
            std::to_string(port);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* found = nullptr;
    const int lookup = ::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (lookup != 0) return Fail(Result::ConnectFailed, gai_strerror(lookup));
    const std::unique_ptr<addrinfo, AddrInfoDeleter> addresses(found);

    const auto deadline = Clock::now() + timeout;
    std::string problem = "no address";
    for (const addrinfo* a = addresses.get(); a != nullptr; a = a->ai_next) {
        fd_ = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd_ < 0) {
            problem = SystemText(errno);
            continue;
        }
        // Asked before any byte can come; until stamped data has come, sends take in first.
        const int on = 1;
        ::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
        stamped_ = false;
        int error = 0;
        if (::connect(fd_, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                const Wait wait = WaitFor(POLLOUT, deadline);
                if (wait == Wait::Cancelled)
                    return Fail(Result::Cancelled, "the wait was cancelled");
                if (wait == Wait::TimedOut)
                    return Fail(Result::ConnectFailed,
                                "no connection within " + std::to_string(timeout.count()) + " ms");
                socklen_t length = sizeof error;
                if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0) error = errno;
            }
        }
        if (error == 0 && !BlockBySlices(fd_)) error = errno;
        if (error == 0) {
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return Result::Ok;
        }
        problem = SystemText(error);
        Close();
    }
    return Fail(Result::ConnectFailed, problem);
}

ScpiTransport::Result ScpiTransport::Send(std::string_view line, Deadline deadline) {
    output_.assign(line).push_back('\n');
    return Transmit(deadline);
}

ScpiTransport::Result ScpiTransport::Send(std::span<const std::string> lines, Deadline deadline) {
    output_.clear();
    for (const auto& line : lines) output_.append(line).push_back('\n');
    return Transmit(deadline);
}

ScpiTransport::Result ScpiTransport::Transmit(Deadline deadline) {
    if (failure_ != Result::Ok) return failure_;
    if (fd_ < 0) return Fail(Result::Closed, "not connected");
    if (!stamped_) {
        if (const Result r = TakeInPending(); r != Result::Ok) return r;
    }
    // Whatever has come so far answers nothing sent from now on.
    earlyBytes_ = input_.size();
    sentAt_ = SystemNow();

    std::size_t sent = 0;
    while (sent < output_.size()) {
        // An instrument that takes the bytes slowly holds the send no longer than the deadline.
        if (sent > 0 && InstrumentWaitsCancelled())
            return Fail(Result::Cancelled, "the wait was cancelled");
        if (sent > 0 && Clock::now() >= deadline)
            return Fail(Result::Timeout,
                        "could not send within " + std::to_string(timeout_.count()) + " ms");
        const ssize_t n = ::send(fd_, output_.data() + sent, output_.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (WouldBlock(errno) || errno == EINTR)) {
            // Part of a line may be out: the connection cannot be brought back in step.
            const Wait wait = WaitFor(POLLOUT, deadline);
            if (wait == Wait::Cancelled) return Fail(Result::Cancelled, "the wait was cancelled");
            if (wait == Wait::TimedOut)
                return Fail(Result::Timeout,
                            "could not send within " + std::to_string(timeout_.count()) + " ms");
        } else {
            return Fail(Result::Closed, "the connection was lost while sending (" +
                                            SystemText(n < 0 ? errno : EPIPE) + ")");
        }
    }
    return Result::Ok;
}

long ScpiTransport::ReceiveOnce(bool dontWait) {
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
    bool early = false;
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
    if (early && earlyBytes_ == input_.size()) earlyBytes_ += static_cast<std::size_t>(n);
    input_.append(buffer.data(), static_cast<std::size_t>(n));
    return n;
}

ScpiTransport::Result ScpiTransport::TakeInPending() {
    // An instrument that never stops talking is taken in a bounded amount at a time; the
    // exchange that follows finds the lines early and stops there.
    for (std::size_t taken = 0; taken < kMaxReplyLength;) {
        const long n = ReceiveOnce(true);
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) return Fail(Result::Closed, "the instrument closed the connection");
        if (WouldBlock(errno)) return Result::Ok;
        if (errno != EINTR)
            return Fail(Result::Closed, "the connection was lost (" + SystemText(errno) + ")");
    }
    return Result::Ok;
}

ScpiTransport::Result ScpiTransport::Receive(Deadline deadline, std::string_view what) {
    bool sliceSpent = false;
    while (true) {
        if (InstrumentWaitsCancelled()) return Interrupted(Wait::Cancelled, what);
        if (Clock::now() >= deadline) return Interrupted(Wait::TimedOut, what);
        // The first wait blocks in the receive itself; a longer one goes on in poll, which sees
        // the cancel switch at once.
        if (sliceSpent || deadline - Clock::now() < kBlockingSlice) {
            if (const Wait wait = WaitFor(POLLIN, deadline); wait != Wait::Ready)
                return Interrupted(wait, what);
        }
        const long n = ReceiveOnce(false);
        if (n > 0) return Result::Ok;
        if (n == 0)
            return Fail(Result::Closed, input_.empty() ? "the instrument closed the connection"
                                                       : "the instrument closed the connection "
                                                         "in the middle of a reply");
        if (WouldBlock(errno)) {
            sliceSpent = true;
        } else if (errno != EINTR) {
            return Fail(Result::Closed, "the connection was lost (" + SystemText(errno) + ")");
        }
    }
}

bool ScpiTransport::CutLine(std::string& line) {
    const auto end = input_.find('\n');
    if (end == std::string::npos) return false;
    const std::size_t length = end > 0 && input_[end - 1] == '\r' ? end - 1 : end;
    line.assign(input_, 0, length);
    input_.erase(0, end + 1);
    lastLineEarly_ = earlyBytes_ > 0;
    earlyBytes_ -= std::min(earlyBytes_, end + 1);
    return true;
}

bool ScpiTransport::TakeReceivedLine(std::string& line) {
    line.clear();
    if (input_.find('\n') > kMaxReplyLength + 1) return false;
    return CutLine(line);
}

ScpiTransport::Result ScpiTransport::ReadLine(std::string& line, Deadline deadline) {
    line.clear();
    if (failure_ != Result::Ok) return failure_;
    if (fd_ < 0) return Fail(Result::Closed, "not connected");

    while (input_.find('\n') > kMaxReplyLength + 1) {  // +1: room for a "\r" before the "\n"
        if (input_.size() > kMaxReplyLength + 1) {
            return Fail(Result::TooLong, "a reply of more than " + std::to_string(kMaxReplyLength) +
                                             " characters without an end of line");
        }
        if (const Result r = Receive(deadline, input_.empty() ? "no reply" : "no end of the reply");
            r != Result::Ok)
            return r;
    }
    CutLine(line);
    return Result::Ok;
}

ScpiTransport::Result ScpiTransport::Query(std::string_view line, std::string& reply) {
    const Deadline deadline = NextDeadline();
    if (const Result sent = Send(line, deadline); sent != Result::Ok) {
        reply.clear();
        return sent;
    }
    return ReadLine(reply, deadline);
}

ScpiTransport::Result ScpiTransport::Query(std::span<const std::string> lines, std::string& reply) {
    const Deadline deadline = NextDeadline();
    if (const Result sent = Send(lines, deadline); sent != Result::Ok) {
        reply.clear();
        return sent;
    }
    return ReadLine(reply, deadline);
}

}  // namespace tqivi::scpi
