/*
 * Opens a terminal device as a SCPI link and carries bytes over it. OpenSerial opens the port
 * nonblocking, takes it with a nonblocking flock and TIOCEXCL, and sets it raw through Configure
 * before handing the descriptor to SerialIo, which owns it from then on. SerialIo converts line
 * ends both ways: Send turns each "\n" into the configured end, and ReadOnce turns "\r" into "\n"
 * when the end is "\r" alone. Send and Receive wait in poll until the deadline, while
 * TakeInPending only reads what has already come.
 */
#include "driver/scpi/scpi_serial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <memory>

#include "driver/scpi/scpi_wait.h"
#include "driver/specific/instrument_waits.h"

namespace tqivi::scpi {

namespace {

// Bauds outside the listed cases fall to B9600, which is how 9600 itself is set.
speed_t Speed(unsigned baud) {
    switch (baud) {
        case 1200:
            return B1200;
        case 2400:
            return B2400;
        case 4800:
            return B4800;
        case 19200:
            return B19200;
        case 38400:
            return B38400;
        case 57600:
            return B57600;
        case 115200:
            return B115200;
        case 230400:
            return B230400;
        case 460800:
            return B460800;
        default:
            return B9600;
    }
}

// Any other count, 8 included, gives CS8.
tcflag_t CharacterSize(unsigned bits) {
    switch (bits) {
        case 5:
            return CS5;
        case 6:
            return CS6;
        case 7:
            return CS7;
        default:
            return CS8;
    }
}

/// Raw mode with settings; false with errno set when the port refuses.
bool Configure(int fd, const SerialSettings& settings) {
    // Starting from the port's current attributes keeps the fields that cfmakeraw and the masks
    // below leave alone.
    termios mode{};
    if (::tcgetattr(fd, &mode) != 0) return false;
    ::cfmakeraw(&mode);
    // The size, parity, stop-bit and hardware-flow bits are cleared first so that only what
    // settings asks for is set; CLOCAL ignores the modem lines and CREAD turns the receiver on.
    mode.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS);
    mode.c_cflag |= CLOCAL | CREAD | CharacterSize(settings.dataBits);
    if (settings.parity != SerialSettings::Parity::None) mode.c_cflag |= PARENB;
    if (settings.parity == SerialSettings::Parity::Odd) mode.c_cflag |= PARODD;
    if (settings.stopBits == 2) mode.c_cflag |= CSTOPB;
    mode.c_iflag &= ~(IXON | IXOFF | IXANY);
    if (settings.flow == SerialSettings::Flow::RtsCts) mode.c_cflag |= CRTSCTS;
    if (settings.flow == SerialSettings::Flow::XonXoff) mode.c_iflag |= IXON | IXOFF;
    // With VMIN and VTIME at 0, read returns at once with whatever is there; all waiting is done
    // in poll.
    mode.c_cc[VMIN] = 0;
    mode.c_cc[VTIME] = 0;
    if (::cfsetispeed(&mode, Speed(settings.baud)) != 0 ||
        ::cfsetospeed(&mode, Speed(settings.baud)) != 0)
        return false;
    if (::tcsetattr(fd, TCSANOW, &mode) != 0) return false;
    // What the port held before the session answers nothing it asks.
    ::tcflush(fd, TCIOFLUSH);
    return true;
}

// Owns fd from construction and releases the exclusive hold before closing it.
class SerialIo final : public ScpiIo {
public:
    SerialIo(int fd, std::string peer, std::string lineEnd)
        : fd_(fd), peer_(std::move(peer)), lineEnd_(std::move(lineEnd)) {}
    ~SerialIo() override {
        ::ioctl(fd_, TIOCNXCL);
        ::close(fd_);
    }
    SerialIo(const SerialIo&) = delete;
    SerialIo& operator=(const SerialIo&) = delete;

    ScpiResult Send(std::string_view bytes, ScpiDeadline deadline, std::string& problem) override;
    ScpiResult Receive(std::string& input, ScpiDeadline deadline, ScpiChunk& chunk,
                       std::string& problem) override;
    ScpiResult TakeInPending(std::string& input, std::string& problem) override;
    const std::string& Peer() const override { return peer_; }

private:
    /// One read appended to input, replies' line ends made "\n"; as read() returns.
    long ReadOnce(std::string& input);
    ScpiResult Lost(std::string& problem, int error) {
        problem = "the port was lost (" + SystemText(error) + ")";
        return ScpiResult::Closed;
    }

    int fd_;
    std::string peer_;
    std::string lineEnd_;
    std::string output_;  ///< the bytes of a send with its line ends; kept to reuse its storage
};

ScpiResult SerialIo::Send(std::string_view bytes, ScpiDeadline deadline, std::string& problem) {
    // With lineEnd "\r\n", "*IDN?\n" goes out as "*IDN?\r\n"; bytes then views output_, so output_
    // must stay untouched until the loop below ends.
    if (lineEnd_ != "\n") {
        output_.clear();
        for (const char c : bytes) {
            if (c == '\n')
                output_.append(lineEnd_);
            else
                output_.push_back(c);
        }
        bytes = output_;
    }
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::write(fd_, bytes.data() + sent, bytes.size() - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        // A short write, EAGAIN or EINTR waits for the port to take more; any other error means
        // the port is gone.
        if (n < 0 && errno != EAGAIN && errno != EINTR) return Lost(problem, errno);
        const ScpiWait wait = WaitForDescriptor(fd_, POLLOUT, deadline);
        if (wait == ScpiWait::Cancelled) return ScpiResult::Cancelled;
        if (wait == ScpiWait::TimedOut) return ScpiResult::Timeout;
    }
    return ScpiResult::Ok;
}

// Returns read()'s count; for 0 or -1 input is untouched and errno is what read set.
long SerialIo::ReadOnce(std::string& input) {
    std::array<char, 4096> buffer;
    const ssize_t n = ::read(fd_, buffer.data(), buffer.size());
    if (n <= 0) return n;
    const std::size_t from = input.size();
    input.append(buffer.data(), static_cast<std::size_t>(n));
    // Only the bytes just appended are rewritten, so "1.5\r" becomes "1.5\n"; with "\r\n" the
    // reply is left as read.
    if (lineEnd_ == "\r")
        std::replace(input.begin() + static_cast<std::ptrdiff_t>(from), input.end(), '\r', '\n');
    return n;
}

ScpiResult SerialIo::TakeInPending(std::string& input, std::string& problem) {
    // The total is bounded by kMaxReplyLength, so an instrument that keeps talking cannot hold the
    // send; a read of 0 counts as nothing pending here, not as a hang-up.
    for (std::size_t taken = 0; taken < kMaxReplyLength;) {
        const long n = ReadOnce(input);
        if (n > 0) {
            taken += static_cast<std::size_t>(n);
        } else if (n == 0 || errno == EAGAIN) {
            return ScpiResult::Ok;
        } else if (errno != EINTR) {
            return Lost(problem, errno);
        }
    }
    return ScpiResult::Ok;
}

ScpiResult SerialIo::Receive(std::string& input, ScpiDeadline deadline, ScpiChunk& chunk,
                             std::string& problem) {
    // EAGAIN and EINTR go back to poll with the same deadline; one successful read ends the call,
    // with its count in chunk.bytes.
    while (true) {
        const ScpiWait wait = WaitForDescriptor(fd_, POLLIN, deadline);
        if (wait == ScpiWait::Cancelled) return ScpiResult::Cancelled;
        if (wait == ScpiWait::TimedOut) return ScpiResult::Timeout;
        const long n = ReadOnce(input);
        if (n > 0) {
            chunk.bytes = static_cast<std::size_t>(n);
            return ScpiResult::Ok;
        }
        if (n == 0) {  // readable yet empty: the other end hung up
            problem = "the port was hung up";
            return ScpiResult::Closed;
        }
        if (errno != EAGAIN && errno != EINTR) return Lost(problem, errno);
    }
}

}  // namespace

ScpiOpening OpenSerial(const std::string& path, const SerialSettings& settings) {
    ScpiOpening opening;
    opening.peer = path;
    // The result stays ConnectFailed so that every early return below reports failure along with
    // its problem.
    opening.result = ScpiResult::ConnectFailed;
    // O_NOCTTY keeps the port from becoming the process's controlling terminal; O_NONBLOCK keeps
    // open from waiting for a carrier and makes read and write return at once.
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        opening.problem = error == ENOENT   ? "no such port"
                          : error == EACCES ? "permission denied: the user may not open the port "
                                              "(membership of the group dialout gives access)"
                          : error == EBUSY  ? "the port is in use by another program"
                                            : SystemText(error);
        return opening;
    }
    // LOCK_NB makes a second session fail at once with EWOULDBLOCK instead of waiting for the
    // first to close.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        opening.problem = errno == EWOULDBLOCK ? "the port is in use by another session"
                                               : "cannot lock the port (" + SystemText(errno) + ")";
        ::close(fd);
        return opening;
    }
    // The checks run in order and stop at the first that fails, so errno in the message belongs to
    // that step.
    if (!::isatty(fd) || ::ioctl(fd, TIOCEXCL) != 0 || !Configure(fd, settings)) {
        opening.problem = "not a serial port the system can set (" + SystemText(errno) + ")";
        ::close(fd);
        return opening;
    }
    opening.io = std::make_unique<SerialIo>(fd, path, settings.lineEnd);
    opening.result = ScpiResult::Ok;
    return opening;
}

}  // namespace tqivi::scpi
