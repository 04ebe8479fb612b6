/*
 * Talks to USBTMC instruments through the kernel's usbtmc device files, or through a Unix
 * sequenced-packet socket that works the same way, sending one message per write and receiving one
 * per read. UsbtmcIo owns the descriptor. Before each write or read, Prepare checks for a cancel
 * and then either polls the socket or sets the kernel's timeout to what is left of the deadline.
 * ListUsbtmcDevices reads vendor, product and serial from sysfs, FindUsbtmcDevice picks a device
 * path from them, and OpenUsbtmc opens that path into a ScpiOpening.
 */
#include "driver/scpi/scpi_usbtmc.h"

#include <fcntl.h>
#include <linux/usb/tmc.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <fstream>
#include <memory>

#include "driver/scpi/scpi_wait.h"
#include "driver/specific/instrument_waits.h"

namespace tqivi::scpi {

namespace {

namespace fs = std::filesystem;

/// The shortest read timeout the kernel's usbtmc driver takes.
constexpr unsigned kMinKernelTimeoutMs = 100;

std::string FirstLine(const fs::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

// The first line is read as hexadecimal; a missing file or text that is not hexadecimal leaves 0.
std::uint16_t HexAttribute(const fs::path& file) {
    const std::string text = FirstLine(file);
    std::uint16_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value, 16);
    return value;
}

class UsbtmcIo final : public ScpiIo {
public:
    UsbtmcIo(int fd, std::string peer, bool socket)
        : fd_(fd), peer_(std::move(peer)), socket_(socket), buffer_(kMaxReplyLength + 2, '\0') {}
    ~UsbtmcIo() override { ::close(fd_); }
    UsbtmcIo(const UsbtmcIo&) = delete;
    UsbtmcIo& operator=(const UsbtmcIo&) = delete;

    ScpiResult Send(std::string_view bytes, ScpiDeadline deadline, std::string& problem) override;
    ScpiResult Receive(std::string& input, ScpiDeadline deadline, ScpiChunk& chunk,
                       std::string& problem) override;
    const std::string& Peer() const override { return peer_; }

private:
    /// Before a blocking call: on the device, the kernel's timeout is what is left until the
    /// deadline, within kBlockingSlice; on the socket, the wait is in poll.
    ScpiResult Prepare(short events, ScpiDeadline deadline);

    int fd_;
    std::string peer_;
    bool socket_;
    std::string buffer_;          ///< one whole message: a message socket drops what a read leaves
    unsigned kernelTimeout_ = 0;  ///< the device's read and write timeout last set, in ms
};

ScpiResult UsbtmcIo::Prepare(short events, ScpiDeadline deadline) {
    if (InstrumentWaitsCancelled()) return ScpiResult::Cancelled;
    if (socket_) {
        const ScpiWait wait = WaitForDescriptor(fd_, events, deadline);
        if (wait == ScpiWait::Cancelled) return ScpiResult::Cancelled;
        return wait == ScpiWait::TimedOut ? ScpiResult::Timeout : ScpiResult::Ok;
    }
    // On the device the wait happens inside the kernel's read or write, so what is left of the
    // deadline becomes the kernel's timeout.
    const int left = MillisecondsUntil(deadline);
    if (left <= 0) return ScpiResult::Timeout;
    // Set again only when what is left has moved away from what is set: most calls of an
    // exchange need no call more.
    const auto timeout = std::max(kMinKernelTimeoutMs, static_cast<unsigned>(left));
    if (timeout > kernelTimeout_ + kBlockingSlice.count() ||
        timeout + kBlockingSlice.count() < kernelTimeout_) {
        // A failed ioctl leaves kernelTimeout_ as it was, so the next Prepare tries again.
        if (::ioctl(fd_, USBTMC_IOCTL_SET_TIMEOUT, &timeout) == 0) kernelTimeout_ = timeout;
    }
    return ScpiResult::Ok;
}

ScpiResult UsbtmcIo::Send(std::string_view bytes, ScpiDeadline deadline, std::string& problem) {
    while (true) {
        if (const ScpiResult r = Prepare(POLLOUT, deadline); r != ScpiResult::Ok) return r;
        const ssize_t n = socket_ ? ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)
                                  : ::write(fd_, bytes.data(), bytes.size());
        // Only a whole write counts; a write that took only part of the bytes is reported as a
        // lost device with EIO, since one message cannot be sent in parts.
        if (n == static_cast<ssize_t>(bytes.size())) return ScpiResult::Ok;
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // ETIMEDOUT means the kernel's own timeout, set by Prepare, has run out.
        if (n < 0 && errno == ETIMEDOUT) return ScpiResult::Timeout;
        problem = "the device was lost while sending (" + SystemText(n < 0 ? errno : EIO) + ")";
        return ScpiResult::Closed;
    }
}

ScpiResult UsbtmcIo::Receive(std::string& input, ScpiDeadline deadline, ScpiChunk& chunk,
                             std::string& problem) {
    while (true) {
        if (const ScpiResult r = Prepare(POLLIN, deadline); r != ScpiResult::Ok) return r;
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            input.append(buffer_.data(), static_cast<std::size_t>(n));
            chunk.bytes = static_cast<std::size_t>(n);
            // A read that fills the buffer may have more to come, so only a shorter read marks the
            // end of the message.
            chunk.end = chunk.bytes < buffer_.size();
            return ScpiResult::Ok;
        }
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n < 0 && errno == ETIMEDOUT) return ScpiResult::Timeout;
        // A read of 0 bytes means the device or the socket was closed at the other end.
        problem =
            n == 0 ? "the device was closed" : "the device was lost (" + SystemText(errno) + ")";
        return ScpiResult::Closed;
    }
}

/// Connects to the message socket at path; -1 with errno set when it cannot.
int ConnectMessageSocket(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path must hold the path and its terminating null, so a path as long as sun_path is
    // refused.
    if (path.size() >= sizeof address.sun_path) {
        errno = ENAMETOOLONG;
        return -1;
    }
    std::copy(path.begin(), path.end(), address.sun_path);
    // SOCK_SEQPACKET keeps message boundaries, which matches the device's one message per read.
    const int fd = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    }
    return fd;
}

}  // namespace

std::vector<UsbtmcDevice> ListUsbtmcDevices(const fs::path& sysRoot) {
    std::vector<UsbtmcDevice> devices;
    std::error_code error;
    const fs::path classDir = sysRoot / "class" / "usbmisc";
    for (const auto& entry : fs::directory_iterator(classDir, error)) {
        const std::string name = entry.path().filename().string();
        if (!name.starts_with("usbtmc")) continue;
        // device is the USB interface; the attributes belong to the device above it.
        const fs::path usb = fs::canonical(entry.path() / "device", error).parent_path();
        // An entry whose device link cannot be resolved is skipped; a missing class directory
        // leaves the loop empty, because the error-code overload does not throw.
        if (error) continue;
        devices.push_back(UsbtmcDevice{"/dev/" + name, HexAttribute(usb / "idVendor"),
                                       HexAttribute(usb / "idProduct"), FirstLine(usb / "serial")});
    }
    // Names sort as strings, so "/dev/usbtmc10" comes before "/dev/usbtmc2".
    std::ranges::sort(devices, {}, &UsbtmcDevice::path);
    return devices;
}

std::string FindUsbtmcDevice(const UsbtmcAddress& address, const fs::path& sysRoot,
                             std::string& problem) {
    // An explicit path is returned as it is, without checking that it exists; otherwise the first
    // device in path order with equal vendor, product and serial is chosen.
    if (!address.path.empty()) return address.path;
    for (const auto& device : ListUsbtmcDevices(sysRoot)) {
        if (device.vendor == address.vendor && device.product == address.product &&
            device.serial == address.serial)
            return device.path;
    }
    problem = "no such USBTMC device is connected (tqdcpower list --scan lists those that are)";
    return {};
}

ScpiOpening OpenUsbtmc(const std::string& path) {
    ScpiOpening opening;
    opening.peer = path;
    opening.result = ScpiResult::ConnectFailed;
    struct stat status {};
    // A path whose stat fails is treated as a device file, so open reports the error.
    const bool socket = ::stat(path.c_str(), &status) == 0 && S_ISSOCK(status.st_mode);
    const int fd = socket ? ConnectMessageSocket(path) : ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            opening.problem = "no such device";
        else if (error == EACCES)
            opening.problem =
                "permission denied: the user may not open the device (a udev rule "
                "gives access, see docs/scpi-supplies.md)";
        else
            opening.problem = SystemText(error);
        return opening;
    }
    opening.io = std::make_unique<UsbtmcIo>(fd, path, socket);
    opening.result = ScpiResult::Ok;
    return opening;
}

}  // namespace tqivi::scpi
