// ScpiTransport: one connection to an instrument, line by line, each wait bounded by a deadline
// and by CancelInstrumentWaits, over any ScpiIo (socket, USBTMC, serial port, VXI-11).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "driver/scpi/scpi_io.h"

namespace tqivi::scpi {

/// Sends command lines and reads reply lines. Every call ends by its deadline whatever the
/// instrument sends meanwhile, and soon after CancelInstrumentWaits. A timeout or a cancelled
/// wait leaves the connection open (a late reply may still come: the caller must bring it back
/// in step); any other failure closes it and is kept: every later call returns it at once,
/// without touching the instrument, until Connect or Open is called again.
///
/// The lines of one Send go out together in one send (one message on a message-based
/// connection); a reply costs the receives its connection needs, on a socket one (see
/// ConnectSocket). The end of a message ends a reply line even without a line feed.
class ScpiTransport {
public:
    using Result = ScpiResult;
    using Deadline = ScpiDeadline;

    ScpiTransport() = default;
    ~ScpiTransport();
    ScpiTransport(const ScpiTransport&) = delete;
    ScpiTransport& operator=(const ScpiTransport&) = delete;

    /// Connects to a raw socket (closing any earlier connection); see ConnectSocket.
    Result Connect(const std::string& host, std::uint16_t port, std::chrono::milliseconds timeout);
    /// Takes a connection being opened (closing any earlier one); timeout bounds each call
    /// that follows. Returns the opening's result.
    Result Open(ScpiOpening opening, std::chrono::milliseconds timeout);
    /// One I/O timeout from now: the deadline of a call that starts now.
    Deadline NextDeadline() const { return std::chrono::steady_clock::now() + timeout_; }

    /// Sends line followed by "\n" (the line must not hold a line feed).
    Result Send(std::string_view line) { return Send(line, NextDeadline()); }
    Result Send(std::string_view line, Deadline deadline);
    /// Sends the lines, each followed by "\n", together (none may hold a line feed), so that a
    /// command group and the query after it wake the instrument once.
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

    bool IsConnected() const { return io_ != nullptr; }
    /// The failure the connection ended with; Ok while it is healthy or before the first Connect.
    Result Failure() const { return failure_; }
    /// What went wrong last, naming the peer: "127.0.0.1:5025: no reply within 2000 ms".
    const std::string& Problem() const { return problem_; }
    /// Records a problem found above the transport (the connection stays) and returns result.
    Result Report(Result result, std::string_view problem);

private:
    /// Closes the connection and keeps the failure.
    Result Fail(Result result, std::string problem);
    /// A failure of the connection: a timeout or a cancelled wait while receiving keeps it.
    Result Failed(Result result, std::string& problem, std::string_view what);
    /// Sends output_ whole.
    Result Transmit(Deadline deadline);
    /// Cuts the first line out of input_; false when none is complete.
    bool CutLine(std::string& line);

    std::unique_ptr<ScpiIo> io_;
    std::chrono::milliseconds timeout_{0};
    std::string peer_;
    std::string input_;   ///< received bytes not yet returned as a line
    std::string output_;  ///< the bytes of the send under way; kept to reuse its storage
    /// Leading bytes of input_ received before the last send began.
    std::size_t earlyBytes_ = 0;
    bool lastLineEarly_ = false;
    Result failure_ = Result::Ok;
    std::string problem_;
};

}  // namespace tqivi::scpi
