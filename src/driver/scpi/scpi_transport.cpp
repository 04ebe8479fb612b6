#include "driver/scpi/scpi_transport.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>

#include "driver/specific/instrument_waits.h"

namespace tqivi::scpi {

namespace {

using Clock = std::chrono::steady_clock;

std::string SystemText(int error) { return std::strerror(error); }

/// Milliseconds left until deadline for poll(), at least 0.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

}  // namespace

ScpiTransport::~ScpiTransport() { Close(); }

void ScpiTransport::Close() noexcept {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    input_.clear();
}

ScpiTransport::Result ScpiTransport::Fail(Result result, std::string problem) {
    Close();
    failure_ = result;
    problem_ = peer_ + ": " + std::move(problem);
    return result;
}

ScpiTransport::Result ScpiTransport::Interrupted(Wait wait, std::string_view what) {
    if (wait == Wait::Cancelled) {
        problem_ = peer_ + ": the wait was cancelled";
        return Result::Cancelled;
    }
    problem_ =
        peer_ + ": " + std::string(what) + " within " + std::to_string(timeout_.count()) + " ms";
    return Result::Timeout;
}

ScpiTransport::Wait ScpiTransport::WaitFor(short events, Clock::time_point deadline) {
    while (true) {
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
        if (error == 0) {
            const int on = 1;
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            return Result::Ok;
        }
        problem = SystemText(error);
        Close();
    }
    return Fail(Result::ConnectFailed, problem);
}

ScpiTransport::Result ScpiTransport::Send(std::string_view line) {
    output_.assign(line).push_back('\n');
    return Transmit();
}

ScpiTransport::Result ScpiTransport::Send(std::span<const std::string> lines) {
    output_.clear();
    for (const auto& line : lines) output_.append(line).push_back('\n');
    return Transmit();
}

ScpiTransport::Result ScpiTransport::Transmit() {
    if (failure_ != Result::Ok) return failure_;
    if (fd_ < 0) return Fail(Result::Closed, "not connected");

    const auto deadline = Clock::now() + timeout_;
    std::size_t sent = 0;
    while (sent < output_.size()) {
        const ssize_t n = ::send(fd_, output_.data() + sent, output_.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Part of a line may be out: the connection cannot be brought back in step.
            const Wait wait = WaitFor(POLLOUT, deadline);
            if (wait == Wait::Cancelled) return Fail(Result::Cancelled, "the wait was cancelled");
            if (wait == Wait::TimedOut)
                return Fail(Result::Timeout,
                            "could not send within " + std::to_string(timeout_.count()) + " ms");
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return Fail(Result::Closed, "the connection was lost while sending (" +
                                            SystemText(n < 0 ? errno : EPIPE) + ")");
        }
    }
    return Result::Ok;
}

ScpiTransport::Result ScpiTransport::ReadLine(std::string& line) {
    line.clear();
    if (failure_ != Result::Ok) return failure_;
    if (fd_ < 0) return Fail(Result::Closed, "not connected");

    const auto deadline = Clock::now() + timeout_;
    std::size_t searched = 0;
    while (true) {
        const auto end = input_.find('\n', searched);
        if (end != std::string::npos) {
            const std::size_t length = end > 0 && input_[end - 1] == '\r' ? end - 1 : end;
            if (length > kMaxReplyLength) break;
            line.assign(input_, 0, length);
            input_.erase(0, end + 1);
            return Result::Ok;
        }
        searched = input_.size();
        if (input_.size() > kMaxReplyLength + 1) break;  // +1: room for a "\r" before the "\n"

        std::array<char, 4096> buffer;
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
        if (n > 0) {
            input_.append(buffer.data(), static_cast<std::size_t>(n));
        } else if (n == 0) {
            return Fail(Result::Closed, input_.empty()
                                            ? "the instrument closed the connection"
                                            : "the instrument closed the connection in the "
                                              "middle of a reply");
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            const Wait wait = WaitFor(POLLIN, deadline);
            if (wait != Wait::Ready)
                return Interrupted(wait, input_.empty() ? "no reply" : "no end of the reply");
        } else if (errno != EINTR) {
            return Fail(Result::Closed, "the connection was lost (" + SystemText(errno) + ")");
        }
    }
    return Fail(Result::TooLong, "a reply of more than " + std::to_string(kMaxReplyLength) +
                                     " characters without an end of line");
}

bool ScpiTransport::DropPending() {
    input_.clear();
    if (fd_ < 0) return false;
    std::array<char, 4096> buffer;
    // An instrument that never stops talking is dropped a bounded amount at a time; the
    // exchange that follows then finds what it does not expect and brings the link in step.
    for (std::size_t dropped = 0; dropped < kMaxReplyLength * 16;) {
        const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n > 0) {
            dropped += static_cast<std::size_t>(n);
            continue;
        }
        if (n == 0) {
            Fail(Result::Closed, "the instrument closed the connection");
            return false;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        Fail(Result::Closed, "the connection was lost (" + SystemText(errno) + ")");
        return false;
    }
    return true;
}

ScpiTransport::Result ScpiTransport::Query(std::string_view line, std::string& reply) {
    if (const Result sent = Send(line); sent != Result::Ok) {
        reply.clear();
        return sent;
    }
    return ReadLine(reply);
}

ScpiTransport::Result ScpiTransport::Query(std::span<const std::string> lines, std::string& reply) {
    if (const Result sent = Send(lines); sent != Result::Ok) {
        reply.clear();
        return sent;
    }
    return ReadLine(reply);
}

}  // namespace tqivi::scpi
