// ScpiTransport: one TCP connection to an instrument, line by line, each wait bounded by a
// deadline and by CancelInstrumentWaits.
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

/// Sends command lines and reads reply lines. Every call ends by its deadline whatever the
/// instrument sends meanwhile, and soon after CancelInstrumentWaits (at once when the waiting
/// thread takes the signal that cancels, within a fiftieth of a second otherwise). A timeout or
/// a cancelled wait leaves the connection open (a late reply may still come: the caller must
/// bring it back in step); any other failure closes it and is kept: every later call returns it
/// at once, without touching the network, until Connect is called again.
///
/// A query costs two system calls where the system stamps received data with its arrival time
/// (Linux does): the send, and the receive that brings the reply. Data received before a send
/// is told apart by its stamp (LastLineEarly); elsewhere whatever is readable is taken in
/// before each send, one receive more.
class ScpiTransport {
public:
    enum class Result : unsigned char {
        Ok,
        ConnectFailed,
        Timeout,
        Closed,
        TooLong,
        Cancelled,
        Unasked,  ///< a reply that cannot be told from lines the instrument sent unasked
    };
    using Deadline = std::chrono::steady_clock::time_point;

    ScpiTransport() = default;
    ~ScpiTransport();
    ScpiTransport(const ScpiTransport&) = delete;
    ScpiTransport& operator=(const ScpiTransport&) = delete;

    /// Connects (closing any earlier connection) with TCP_NODELAY set.
    Result Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    /// One I/O timeout from now: the deadline of a call that starts now.
    Deadline NextDeadline() const { return std::chrono::steady_clock::now() + timeout_; }

    /// Sends line followed by "\n" in one send (the line must not hold a line feed).
    Result Send(std::string_view line) { return Send(line, NextDeadline()); }
    Result Send(std::string_view line, Deadline deadline);
    /// Sends the lines, each followed by "\n", together in one send (none may hold a line feed),
    /// so that a command group and the query after it wake the instrument once.
    Result Send(std::span<const std::string> lines) { return Send(lines, NextDeadline()); }
    Result Send(std::span<const std::string> lines, Deadline deadline);
    /// The next line the instrument sends, without its "\n" or "\r\n".
    Result ReadLine(std::string& line) { return ReadLine(line, NextDeadline()); }
    Result ReadLine(std::string& line, Deadline deadline);
    /// Drops what has been received and not yet read, a piece of a line included.
    void DropReceived() {
        input_.clear();
        earlyBytes_ = 0;
    }
    /// The next line if it has been received whole already; no system call.
    bool TakeReceivedLine(std::string& line);
    /// Whether the line ReadLine or TakeReceivedLine gave last began before the last send: no
    /// answer to anything sent since.
    bool LastLineEarly() const { return lastLineEarly_; }
    /// Send, then ReadLine, with one deadline.
    Result Query(std::string_view line, std::string& reply);
    Result Query(std::span<const std::string> lines, std::string& reply);
    void Close() noexcept;

    bool IsConnected() const { return fd_ >= 0; }
    /// The failure the connection ended with; Ok while it is healthy or before the first Connect.
    Result Failure() const { return failure_; }
    /// What went wrong last, naming the peer: "127.0.0.1:5025: no reply within 2000 ms".
    const std::string& Problem() const { return problem_; }
    /// Records a problem found above the transport (the connection stays) and returns result.
    Result Report(Result result, std::string_view problem);

private:
    enum class Wait : unsigned char { Ready, TimedOut, Cancelled };

    /// Closes the connection and keeps the failure.
    Result Fail(Result result, std::string problem);
    /// A timeout or a cancelled wait: the connection stays.
    Result Interrupted(Wait wait, std::string_view what);
    /// Waits until fd_ is ready for events, the deadline passes or waits are cancelled.
    Wait WaitFor(short events, Deadline deadline);
    /// Sends output_ whole.
    Result Transmit(Deadline deadline);
    /// Receives what comes next into input_, waiting until the deadline.
    Result Receive(Deadline deadline, std::string_view what);
    /// One receive into input_; returns its byte count, 0 at the end of the stream or -1 with
    /// errno set. dontWait: return at once when nothing is there.
    long ReceiveOnce(bool dontWait);
    /// Takes in whatever is readable now, without waiting (where data carries no stamp).
    Result TakeInPending();
    /// Cuts the first line out of input_; false when none is complete.
    bool CutLine(std::string& line);

    int fd_ = -1;
    std::chrono::milliseconds timeout_{0};
    std::string peer_;
    std::string input_;   ///< received bytes not yet returned as a line
    std::string output_;  ///< the bytes of the send under way; kept to reuse its storage
    /// Leading bytes of input_ received before the last send began.
    std::size_t earlyBytes_ = 0;
    bool lastLineEarly_ = false;
    /// The data received last carried its arrival time (SO_TIMESTAMPNS), in nanoseconds of the
    /// system clock; sentAt_ is when the last send began on the same clock.
    bool stamped_ = false;
    std::int64_t sentAt_ = 0;
    Result failure_ = Result::Ok;
    std::string problem_;
};

}  // namespace tqivi::scpi
