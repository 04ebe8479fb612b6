// Vxi11Client: a link to a device of a VXI-11 network instrument ("inst0"), message by
// message over ONC RPC, each call bounded by a deadline and by CancelInstrumentWaits.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "driver/scpi/scpi_io.h"

namespace tqivi::scpi {

/// Longest message Read takes, a longest reply line and its line end; a longer one is an error.
inline constexpr std::size_t kMaxVxi11Message = kMaxReplyLength + 2;

/// Finds the instrument's core channel through the portmapper of its host (port 111), connects
/// to it and creates a link to one of its devices. Write sends a message with END on its last
/// piece; Read reads until END. Each call's deadline becomes the protocol's io_timeout and
/// lock_timeout (a little less, so that the device's own "I/O timeout" answer comes first) and
/// the RPC's timeout (the whole time left). A read waits in slices of kVxi11WaitSlice at the
/// device, so a cancelled wait ends within a slice; a device that keeps the slice ends its wait
/// at the deadline. A timeout or a cancelled wait leaves the link open (the device may still
/// answer: Clear brings it back in step); any other failure closes it and is kept, and every
/// later call returns it at once until Connect is called again.
class Vxi11Client {
public:
    enum class Result : unsigned char {
        Ok,
        ConnectFailed,
        Timeout,
        Closed,
        TooLong,
        Cancelled,
        Refused,  ///< the device answered with an error; the link stays (see Problem)
    };
    using Deadline = std::chrono::steady_clock::time_point;

    Vxi11Client() = default;
    ~Vxi11Client();
    Vxi11Client(const Vxi11Client&) = delete;
    Vxi11Client& operator=(const Vxi11Client&) = delete;

    /// Links to device on host (closing any earlier link), everything within timeout, which is
    /// also each later call's default time (NextDeadline).
    Result Connect(const std::string& host, const std::string& device,
                   std::chrono::milliseconds timeout);
    Deadline NextDeadline() const { return std::chrono::steady_clock::now() + timeout_; }

    /// Sends message as one message: in pieces the device takes, END on the last.
    Result Write(std::string_view message, Deadline deadline);
    /// The next message the device sends, whole, as sent (line end included).
    Result Read(std::string& message, Deadline deadline);
    /// The status byte, read through the core channel (device_readstb).
    Result ReadStatusByte(std::uint8_t& status, Deadline deadline);
    /// Device clear: the device drops its input and its pending output.
    Result Clear(Deadline deadline);
    /// Destroys the link (waiting a moment at most) and closes the connection.
    void Close() noexcept;

    bool IsConnected() const { return rpc_ != nullptr; }
    Result Failure() const { return failure_; }
    /// What went wrong last, naming the instrument: "192.0.2.7 (VXI-11 inst0): no reply within
    /// 2000 ms".
    const std::string& Problem() const { return problem_; }
    /// The same without the instrument's name.
    const std::string& Detail() const { return detail_; }
    /// The largest piece the device takes in one device_write.
    std::uint32_t MaxWriteSize() const { return maxWriteSize_; }

private:
    struct CallParts;

    Result Fail(Result result, std::string problem);
    Result Report(Result result, std::string_view problem);
    /// One RPC on the core channel, by the deadline.
    Result Call(const CallParts& call, Deadline deadline);
    /// The port of the core channel, from the portmapper at address.
    Result FindCorePort(const void* address, std::uint16_t& port, Deadline deadline);
    /// What a device error on a link that stays means for the caller.
    Result DeviceError(std::int32_t code, std::string_view what);
    Result CreateLink(const std::string& device, Deadline deadline);
    Result ReadOnce(std::string& message, std::int32_t& reason, Deadline deadline);

    void* rpc_ = nullptr;  ///< the RPC client (CLIENT*) of the core channel
    std::int32_t link_ = 0;
    std::uint32_t maxWriteSize_ = 0;
    std::chrono::milliseconds timeout_{0};
    std::string peer_;
    Result failure_ = Result::Ok;
    std::string detail_;  ///< the problem without the instrument's name
    std::string problem_;
};

/// How long one device_read waits at the device before the client looks at the cancel switch.
inline constexpr std::chrono::milliseconds kVxi11WaitSlice{20};

}  // namespace tqivi::scpi
