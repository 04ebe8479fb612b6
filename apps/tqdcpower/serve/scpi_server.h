// ScpiServer: the simulated supply served as a network instrument, speaking SCPI over TCP in the
// identity and dialect of one model profile.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/scpi/scpi_profiles.h"
#include "serve/scpi_instrument.h"

namespace tqivi::scpi {

/// Connections served at once by default; one more is told so in one line and closed.
inline constexpr std::size_t kDefaultMaxClients = 128;
/// A connection that sends nothing for this long is closed, by default.
inline constexpr std::chrono::seconds kDefaultIdleTimeout{300};
/// Longest command line taken; the rest of a longer one is dropped and -363 queued.
inline constexpr std::size_t kMaxCommandLength = std::size_t{64} * 1024;

struct ScpiServerOptions {
    std::string bindAddress = "127.0.0.1";
    std::uint16_t port = 0;  ///< 0: a free port, see Port()
    std::string profile = "generic";
    /// The *IDN? answer; empty for the profile's own.
    std::string identity;
    std::size_t maxClients = kDefaultMaxClients;
    std::chrono::milliseconds idleTimeout = kDefaultIdleTimeout;
    /// Simulated-supply options that reshape the profile's outputs: vmax, imax, ovpmax, pmax,
    /// load (see docs/simulated-supply.md).
    std::string modelOptions;
    /// Also serve as a stand-in for a usbtmc device file: a message socket (SOCK_SEQPACKET) made
    /// at this path, where each message holds whole lines and each reply goes out as one message,
    /// as the kernel's usbtmc device reads and writes them. Empty for none.
    std::string usbtmcPath;
    /// Also serve on a pseudo-terminal, as an instrument on a serial port (see PseudoTerminal).
    bool pseudoTerminal = false;
    /// Called on the serving thread with every line received, without its line end, before
    /// the line runs. Must not throw.
    std::function<void(std::string_view)> onLine;
};

/// Options the server cannot take, or a socket it cannot open; what() says which.
class ScpiServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Serves many clients at once on one thread (poll), each ready one in turn reading at most one
/// buffer's worth, so that none starves the others. All clients share the instrument and its
/// error queue, as on a real instrument; the output selected by INSTrument:NSELect is each
/// connection's own. Every reply goes out in one send with TCP_NODELAY set; a client that
/// disconnects in the middle of a reply is dropped and nothing else happens; one that stays
/// silent past the idle timeout is closed. Lines end in "\n", "\r\n" or "\r". The stand-in for
/// a usbtmc device and the pseudo-terminal, when asked for, are served the same way, the
/// pseudo-terminal as one client that is never closed.
class ScpiServer {
public:
    /// Checks the options and builds the instrument at power-on; throws ScpiServerError.
    explicit ScpiServer(ScpiServerOptions options);
    ~ScpiServer();
    ScpiServer(const ScpiServer&) = delete;
    ScpiServer& operator=(const ScpiServer&) = delete;

    /// Binds and listens unless already listening; returns the port. Throws ScpiServerError.
    std::uint16_t Listen();
    /// Listen, then serve on a thread of its own until Stop; returns the port. A stopped server
    /// starts again on the same port, with the instrument as it was.
    std::uint16_t Start();
    /// Ends serving: closes every connection and the listening socket and joins the thread.
    void Stop();
    /// Listen, then serve on the calling thread until stop is true (checked at least every
    /// 200 ms and whenever a signal interrupts the wait).
    void RunForeground(const std::atomic<bool>& stop);

    /// Runs a line that came through another interface (VXI-11) on the same instrument, in step
    /// with the lines of this server's connections, from any thread: what to send back, the
    /// in-band notices and the reply line, each ended by a line feed.
    std::string RunShared(std::string_view line, ScpiInstrument::Connection& connection);
    /// The IEEE 488.2 status byte (*STB?), for another interface's serial poll.
    std::uint8_t StatusByte();

    std::uint16_t Port() const { return port_; }
    /// The path of the pseudo-terminal served ("/dev/pts/3") once listening; empty for none and
    /// after Stop (a server started again gets a new one).
    const std::string& PseudoTerminal() const { return ptyPath_; }
    const ScpiProfile& Profile() const { return instrument_->Profile(); }
    const std::string& Identity() const { return instrument_->Identity(); }

private:
    struct Client;

    void Serve(const std::atomic<bool>* stop);
    void Accept(int listener, std::vector<Client>& clients);
    /// Closes the clients not alive; the pseudo-terminal stays, emptied.
    static void Drop(std::vector<Client>& clients, const std::vector<bool>& alive);
    /// Makes the usbtmc stand-in's socket and the pseudo-terminal the options ask for.
    void OpenLocalPorts();
    /// Runs one complete line of a client.
    void RunLine(Client& client);
    /// Reads what the client sent and runs its complete lines; false when it is gone.
    bool Receive(Client& client);
    /// Sends what is pending for the client; false when it is gone.
    static bool Flush(Client& client);
    void CloseListener() noexcept;

    ScpiServerOptions options_;
    std::unique_ptr<ScpiInstrument> instrument_;
    /// Held while the instrument runs a line: the serving thread and other interfaces share it.
    std::mutex instrumentMutex_;
    int listenFd_ = -1;
    int messageFd_ = -1;  ///< the usbtmc stand-in's listening socket
    int ptyMaster_ = -1;
    /// Kept open so that the master stays readable while no client has the terminal open.
    int ptySlave_ = -1;
    std::string ptyPath_;
    /// Where Receive reads to: room for a whole message of the usbtmc stand-in.
    std::string receiveBuffer_ = std::string(kMaxCommandLength + 2, '\0');
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    /// Until when the listener is left alone after accept ran out of descriptors.
    std::chrono::steady_clock::time_point acceptAgain_;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tqivi::scpi
