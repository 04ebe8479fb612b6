// ScpiIo: what one kind of connection to an instrument gives the line-by-line ScpiTransport
// above it: send bytes, receive what comes next, both bounded by a deadline. The sockets, USBTMC
// and serial ports each supply one; line buffering, the early-line check and the wording of
// timeouts stay in ScpiTransport, once for all of them.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace tqivi::scpi {

/// Longest reply line taken; a longer one is an error, so a reply that never ends cannot grow
/// without bound.
inline constexpr std::size_t kMaxReplyLength = std::size_t{64} * 1024;

/// How an exchange with an instrument ended.
enum class ScpiResult : unsigned char {
    Ok,
    ConnectFailed,
    Timeout,
    Closed,
    TooLong,
    Cancelled,
    Unasked,  ///< a reply that cannot be told from lines the instrument sent unasked
};

using ScpiDeadline = std::chrono::steady_clock::time_point;

/// What one Receive brought.
struct ScpiChunk {
    std::size_t bytes = 0;
    /// The bytes arrived before the last Send began: they answer nothing sent since.
    bool early = false;
    /// The instrument marked the end of its message (message-based connections): the reply
    /// ends here even without a line feed.
    bool end = false;
};

/// One open connection. Stream connections (socket, serial) carry bytes; message-based ones
/// (USBTMC, VXI-11) send each Send as one message and end each reply message with
/// ScpiChunk::end. Every call ends by its deadline and soon after CancelInstrumentWaits.
/// Timeout and Cancelled leave the connection usable; any other failure means it is lost, with
/// the reason in problem. The owner closes it by destroying it.
class ScpiIo {
public:
    ScpiIo() = default;
    virtual ~ScpiIo() = default;
    ScpiIo(const ScpiIo&) = delete;
    ScpiIo& operator=(const ScpiIo&) = delete;

    /// Sends bytes whole (one or more lines, each ending in "\n"). A send cut short by the
    /// deadline or a cancel cannot be taken back: every failure here loses the connection.
    virtual ScpiResult Send(std::string_view bytes, ScpiDeadline deadline,
                            std::string& problem) = 0;
    /// Appends to input what the instrument sends next, waiting until the deadline; input holds
    /// the bytes received and not yet read as lines, so that a loss can tell a cut reply.
    virtual ScpiResult Receive(std::string& input, ScpiDeadline deadline, ScpiChunk& chunk,
                               std::string& problem) = 0;
    /// Before a send: appends to input what has come and cannot otherwise be told from a reply
    /// to that send (none on connections that stamp arrivals or answer only when asked).
    virtual ScpiResult TakeInPending(std::string& /*input*/, std::string& /*problem*/) {
        return ScpiResult::Ok;
    }
    /// How problems name the instrument: "127.0.0.1:5025", "/dev/usbtmc0".
    virtual const std::string& Peer() const = 0;
};

/// A connection being opened: io when it opened; otherwise result and problem say why not.
struct ScpiOpening {
    std::unique_ptr<ScpiIo> io;
    ScpiResult result = ScpiResult::Ok;
    std::string peer;  ///< names the instrument in problems, also when opening failed
    std::string problem;
};

}  // namespace tqivi::scpi
