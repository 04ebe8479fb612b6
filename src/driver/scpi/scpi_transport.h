// ScpiTransport: one blocking TCP connection to an instrument, line by line, with an I/O timeout.
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tqivi::scpi {

/// Longest reply line taken; a longer one is an error, so a reply that never ends cannot grow
/// without bound.
inline constexpr std::size_t kMaxReplyLength = std::size_t{64} * 1024;

/// Sends command lines and reads reply lines. Every call waits at most the timeout (poll) per
/// line, and no longer than until CancelInstrumentWaits. A timeout or a cancelled wait leaves the
/// connection open (a late reply may still come: the caller must bring it back in step); any
/// other failure closes it and is kept: every later call returns it at once, without touching
/// the network, until Connect is called again.
class ScpiTransport {
public:
    enum class Result : unsigned char { Ok, ConnectFailed, Timeout, Closed, TooLong, Cancelled };

    ScpiTransport() = default;
    ~ScpiTransport();
    ScpiTransport(const ScpiTransport&) = delete;
    ScpiTransport& operator=(const ScpiTransport&) = delete;

    /// Connects (closing any earlier connection) with TCP_NODELAY set.
    Result Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    /// Sends line followed by "\n" in one send (the line must not hold a line feed).
    Result Send(std::string_view line);
    /// Sends the lines, each followed by "\n", together in one send (none may hold a line feed),
    /// so that a command group and the query after it wake the instrument once.
    Result Send(std::span<const std::string> lines);
    /// The next line the instrument sends, without its "\n" or "\r\n".
    Result ReadLine(std::string& line);
    /// Drops what the instrument sent and nobody asked for: buffered lines and whatever is
    /// readable now. Returns false when the connection failed meanwhile.
    bool DropPending();
    /// Send, then ReadLine.
    Result Query(std::string_view line, std::string& reply);
    Result Query(std::span<const std::string> lines, std::string& reply);
    void Close() noexcept;

    bool IsConnected() const { return fd_ >= 0; }
    /// The failure the connection ended with; Ok while it is healthy or before the first Connect.
    Result Failure() const { return failure_; }
    /// What went wrong last, naming the peer: "127.0.0.1:5025: no reply within 2000 ms".
    const std::string& Problem() const { return problem_; }

private:
    enum class Wait : unsigned char { Ready, TimedOut, Cancelled };

    /// Closes the connection and keeps the failure.
    Result Fail(Result result, std::string problem);
    /// A timeout or a cancelled wait: the connection stays.
    Result Interrupted(Wait wait, std::string_view what);
    /// Waits until fd_ is ready for events, the deadline passes or waits are cancelled.
    Wait WaitFor(short events, std::chrono::steady_clock::time_point deadline);
    /// Sends output_ whole.
    Result Transmit();

    int fd_ = -1;
    std::chrono::milliseconds timeout_{0};
    std::string peer_;
    std::string input_;   ///< received bytes not yet returned as a line
    std::string output_;  ///< the bytes of the send under way; kept to reuse its storage
    Result failure_ = Result::Ok;
    std::string problem_;
};

}  // namespace tqivi::scpi
