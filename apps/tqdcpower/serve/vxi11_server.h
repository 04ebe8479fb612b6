// Vxi11Server: the served instrument answering as a VXI-11 network instrument too: its core
// channel on a TCP port of its own, registered with the host's portmapper (rpcbind).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <thread>

#include "serve/scpi_server.h"

namespace tqivi::scpi {

/// The device name a served instrument answers to: TCPIP0::host::inst0::INSTR.
inline constexpr std::string_view kVxi11Device = "inst0";
/// The most a device_write takes, as create_link tells the client; a message may be longer
/// (up to kMaxCommandLength) in several writes.
inline constexpr std::uint32_t kVxi11MaxWrite = 4096;
/// Links open at once; one more is refused ("out of resources").
inline constexpr std::size_t kMaxVxi11Links = 64;
/// The longest a device_read with nothing to return waits, whatever io_timeout it asks.
inline constexpr std::chrono::milliseconds kMaxVxi11ReadWait{10000};

/// A portmapper that cannot be reached or refuses, or a socket that cannot be opened.
class Vxi11ServerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Answers create_link, device_write, device_read, device_readstb, device_trigger,
/// device_clear and destroy_link on one thread, every message running on the instrument of
/// the ScpiServer given, shared with its TCP connections. A message is the data of the writes
/// up to one with END; its lines run in turn and their replies wait for device_read, which
/// returns them with END. A read with nothing to return waits the io_timeout asked (at most
/// kMaxVxi11ReadWait) and answers "I/O timeout". Locks are not offered: a link asking for one
/// is refused ("operation not supported"). No abort channel. The RPC library's server side is
/// process-wide: one Vxi11Server serves at a time in a process.
class Vxi11Server {
public:
    /// Serves instrument's instrument on bindAddress; throws Vxi11ServerError when another
    /// Vxi11Server of this process is serving.
    Vxi11Server(ScpiServer& instrument, std::string bindAddress);
    ~Vxi11Server();
    Vxi11Server(const Vxi11Server&) = delete;
    Vxi11Server& operator=(const Vxi11Server&) = delete;

    /// Listens on a free port, registers it with the portmapper on this host and serves on a
    /// thread of its own; returns the port. A registration left by a server that is gone is
    /// replaced; a live one is not. Throws Vxi11ServerError.
    std::uint16_t Start();
    /// Unregisters, closes every link and connection and joins the thread.
    void Stop();

    std::uint16_t Port() const { return port_; }

    /// What runs one call of the core channel (the RPC library calls it by its number).
    struct Calls;

private:
    struct Link {
        int fd = -1;  ///< the connection that made the link
        ScpiInstrument::Connection connection;
        std::string input;   ///< a message not ended yet
        std::string output;  ///< replies not read yet
    };

    /// Opens the listening socket and the RPC library's transport on it.
    void Listen();
    /// Registers the core channel with the portmapper, replacing a registration left behind.
    void Register();
    void Unlisten();
    void Serve();
    /// Drops the links whose connection is gone.
    void ForgetClosedLinks();

    ScpiServer& instrument_;
    std::string bindAddress_;
    std::map<std::int32_t, Link> links_;
    std::int32_t nextLink_ = 1;
    void* listener_ = nullptr;  ///< the RPC library's transport (SVCXPRT*) of the listening socket
    std::uint16_t port_ = 0;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace tqivi::scpi
