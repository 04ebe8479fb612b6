// The SCPI driver over loopback: the public Measure and poll tick against the raw round trips
// they need, and the served instrument against a bare echo server. Server and client live in
// this process, the server on its own thread. Run it pinned to one processor, e.g.
//   taskset -c 0 build/release/bench/bench_scpi
// since across processors each round trip pays for waking the other one, which hides the rest.
// Times are wall-clock. Counters per iteration: "allocs" (both threads), "client_allocs" (the
// benchmark's thread), "lines" the server received and "round_trips" (those that are queries).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "allocation_counter.h"
#include "control/control_access.h"
#include "control/driver_io.h"
#include "driver/ivi_dcpwr_class_driver.h"
#include "driver/scpi/scpi_transport.h"
#include "serve/scpi_server.h"
#include "tqivi/dc_power.h"
#include "tqivi/logical_name_store.h"

namespace tqivi {
namespace {

using bench::AllocationCounter;
using scpi::ScpiTransport;

constexpr std::chrono::milliseconds kTimeout{5000};
/// The four-output profile the poll tick runs against.
constexpr const char* kFourOutputs = "TQ-LAB-4";

/// A ScpiServer on a free loopback port, serving on its own thread. It counts the lines it
/// receives and, while asked to, writes them down.
class Served {
public:
    explicit Served(std::string profile) {
        scpi::ScpiServerOptions options;
        options.profile = std::move(profile);
        options.onLine = [this](std::string_view line) {
            lines_.fetch_add(1, std::memory_order_relaxed);
            if (line.ends_with('?')) queries_.fetch_add(1, std::memory_order_relaxed);
            if (recording_.load(std::memory_order_relaxed)) {
                const std::lock_guard lock(mutex_);
                recorded_.emplace_back(line);
            }
        };
        server_ = std::make_unique<scpi::ScpiServer>(std::move(options));
        server_->Start();
    }

    std::uint16_t Port() const { return server_->Port(); }
    const scpi::ScpiProfile& Profile() const { return server_->Profile(); }

    /// The lines the server received while call ran. Every call here ends with a query, so
    /// they have all arrived when it returns.
    template <class Call>
    std::vector<std::string> Record(Call&& call) {
        recording_ = true;
        call();
        recording_ = false;
        const std::lock_guard lock(mutex_);
        return std::exchange(recorded_, {});
    }

    /// Reports the lines and queries received while it lives, per iteration.
    class Traffic {
    public:
        Traffic(benchmark::State& state, const Served& served)
            : state_(state),
              served_(served),
              lines_(served.lines_.load()),
              queries_(served.queries_.load()) {}
        ~Traffic() {
            Report("lines", served_.lines_.load() - lines_);
            Report("round_trips", served_.queries_.load() - queries_);
        }
        Traffic(const Traffic&) = delete;
        Traffic& operator=(const Traffic&) = delete;

    private:
        void Report(const char* name, std::size_t count) {
            state_.counters[name] =
                benchmark::Counter(static_cast<double>(count), benchmark::Counter::kAvgIterations);
        }
        benchmark::State& state_;
        const Served& served_;
        std::size_t lines_;
        std::size_t queries_;
    };

private:
    std::atomic<std::size_t> lines_{0};
    std::atomic<std::size_t> queries_{0};
    std::atomic<bool> recording_{false};
    std::mutex mutex_;
    std::vector<std::string> recorded_;
    std::unique_ptr<scpi::ScpiServer> server_;
};

/// The least a loopback server can do per line: one client, poll, recv, and what arrived sent
/// straight back in one send, TCP_NODELAY set.
class EchoServer {
public:
    EchoServer() {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        int wake[2];
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
            ::pipe2(wake, O_CLOEXEC) != 0)
            throw std::runtime_error("echo server: cannot listen");
        port_ = ntohs(address.sin_port);
        wakeRead_ = wake[0];
        wakeWrite_ = wake[1];
        thread_ = std::thread([this] { Run(); });
    }
    ~EchoServer() {
        const char stop = 1;
        [[maybe_unused]] const auto written = ::write(wakeWrite_, &stop, 1);
        thread_.join();
        for (const int fd : {listen_, wakeRead_, wakeWrite_}) ::close(fd);
    }
    EchoServer(const EchoServer&) = delete;
    EchoServer& operator=(const EchoServer&) = delete;

    std::uint16_t Port() const { return port_; }

private:
    /// Waits for fd to be readable; false when asked to stop.
    bool Wait(int fd) const {
        std::array<pollfd, 2> fds{pollfd{fd, POLLIN, 0}, pollfd{wakeRead_, POLLIN, 0}};
        while (::poll(fds.data(), fds.size(), -1) < 0) {
        }
        return fds[1].revents == 0;
    }
    void Run() {
        if (!Wait(listen_)) return;
        const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) return;
        const int on = 1;
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::array<char, 4096> buffer;
        while (Wait(client)) {
            const ssize_t n = ::recv(client, buffer.data(), buffer.size(), 0);
            if (n <= 0) break;
            ::send(client, buffer.data(), static_cast<std::size_t>(n), MSG_NOSIGNAL);
        }
        ::close(client);
    }

    int listen_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

/// A client connection to a loopback port; empty (and the benchmark skipped) on failure.
std::unique_ptr<ScpiTransport> Connect(benchmark::State& state, std::uint16_t port) {
    auto link = std::make_unique<ScpiTransport>();
    if (link->Connect("127.0.0.1", port, kTimeout) != ScpiTransport::Result::Ok) {
        state.SkipWithError(link->Problem().c_str());
        return nullptr;
    }
    return link;
}

/// Sends the lines as the driver does: each query together with the commands before it, in one
/// send, then its reply read.
bool Exchange(ScpiTransport& link, std::span<const std::string> lines, std::string& reply) {
    std::size_t first = 0;
    for (std::size_t l = 0; l < lines.size(); ++l) {
        if (!lines[l].ends_with('?')) continue;
        if (link.Query(lines.subspan(first, l + 1 - first), reply) != ScpiTransport::Result::Ok)
            return false;
        first = l + 1;
    }
    return first == lines.size() || link.Send(lines.subspan(first)) == ScpiTransport::Result::Ok;
}

/// A configured control on the served instrument with one channel per output of its profile,
/// every flag of the automatic query and the default Measurement extension; any error it
/// announces lands in errors.
class ServedControl {
public:
    ServedControl(const Served& served, std::size_t outputs) {
        const std::string store = "[Served]\ndriver = \"scpi\"\nresource = \"TCPIP0::127.0.0.1::" +
                                  std::to_string(served.Port()) +
                                  "::SOCKET\"\noptions = \"timeout=5000\"\n";
        auto driver = std::make_shared<CIviDCPwrClassDriver>(
            [store] { return LogicalNameStore::FromText(store, "bench"); });
        control_ = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{nullptr, driver, nullptr});
        control_->InitProperties();
        control_->SetExceptionOnError(false);
        control_->SetAutoQueryFlags(-1);
        errorConnection_ = control_->IviError.Connect(
            [this](std::int32_t, const std::string& source, const std::string& description) {
                if (errors_.empty()) errors_ = source + ": " + description;
            });
        control_->SetLogicalName("Served");
        for (std::size_t i = 0; i < outputs; ++i)
            control_->Channels()->Add(std::string(served.Profile().channels[i].name));
        control_->Configure();
    }

    TQIviDCPower& operator*() { return *control_; }
    TQIviDCPower* operator->() { return control_.get(); }
    /// The first error announced, empty while there was none.
    const std::string& Errors() const { return errors_; }

private:
    std::string errors_;
    std::unique_ptr<TQIviDCPower> control_;
    ScopedConnection errorConnection_;
};

// ---- one measurement ----------------------------------------------------------------------

void BM_Raw_MeasureVoltageQuery(benchmark::State& state) {
    Served served("generic");
    const auto link = Connect(state, served.Port());
    if (!link) return;
    std::string reply;
    {
        const Served::Traffic traffic(state, served);
        const AllocationCounter allocations(state, true);
        for (auto _ : state) {
            link->Query("MEAS:VOLT?", reply);
            benchmark::DoNotOptimize(reply.data());
        }
    }
    if (link->Failure() != ScpiTransport::Result::Ok) state.SkipWithError(link->Problem().c_str());
}
BENCHMARK(BM_Raw_MeasureVoltageQuery)->UseRealTime();

/// A plain blocking socket, connected with TCP_NODELAY: the least a client can do per query.
/// Guarded, it also pays for what the SCPI socket needs to keep its promises in the same two
/// system calls: a receive timeout (so that a wait can end by its deadline or a cancel) and the
/// arrival stamp of received data, read from a control message of recvmsg and compared with the
/// time the send began (so that lines sent before the query are told from its reply).
class BareClient {
public:
    enum class Guards : bool { None, AsTheTransport };

    BareClient(std::uint16_t port, Guards guards) : guarded_(guards == Guards::AsTheTransport) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        const int on = 1;
        const timeval slice{0, 20'000};
        if (fd_ < 0 ||
            (guarded_ && (::setsockopt(fd_, SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on) != 0 ||
                          ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &slice, sizeof slice) != 0)) ||
            ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on) != 0)
            throw std::runtime_error("bare client: cannot connect");
    }
    ~BareClient() { ::close(fd_); }
    BareClient(const BareClient&) = delete;
    BareClient& operator=(const BareClient&) = delete;

    /// Sends the query line and receives until the reply's line end; false on failure or when
    /// a guarded receive finds data that arrived before the send.
    bool Query(std::string_view line) {
        timespec sent{};
        if (guarded_) ::clock_gettime(CLOCK_REALTIME, &sent);
        if (::send(fd_, line.data(), line.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(line.size()))
            return false;
        std::size_t length = 0;
        while (length == 0 || buffer_[length - 1] != '\n') {
            const ssize_t n =
                guarded_ ? ReceiveStamped(length, sent)
                         : ::recv(fd_, buffer_.data() + length, buffer_.size() - length, 0);
            if (n <= 0) return false;
            length += static_cast<std::size_t>(n);
            if (length == buffer_.size()) return false;
        }
        return true;
    }

private:
    ssize_t ReceiveStamped(std::size_t length, const timespec& sent) {
        iovec part{buffer_.data() + length, buffer_.size() - length};
        alignas(cmsghdr) std::array<char, CMSG_SPACE(sizeof(timespec))> control;
        msghdr message{};
        message.msg_iov = &part;
        message.msg_iovlen = 1;
        message.msg_control = control.data();
        message.msg_controllen = control.size();
        const ssize_t n = ::recvmsg(fd_, &message, 0);
        const cmsghdr* stamp = CMSG_FIRSTHDR(&message);
        if (n <= 0 || stamp == nullptr || stamp->cmsg_type != SCM_TIMESTAMPNS) return -1;
        timespec arrived{};
        std::memcpy(&arrived, CMSG_DATA(stamp), sizeof arrived);
        const bool early = arrived.tv_sec < sent.tv_sec ||
                           (arrived.tv_sec == sent.tv_sec && arrived.tv_nsec < sent.tv_nsec);
        return early ? -1 : n;
    }

    int fd_ = -1;
    bool guarded_;
    std::array<char, 256> buffer_{};
};

// The round trip a Measure needs, through a bare socket client: the figure Measure is held to;
// guarded, the same with the receive timeout and arrival stamps the SCPI socket relies on.
void BM_Bare_MeasureVoltageQuery(benchmark::State& state, BareClient::Guards guards) {
    Served served("generic");
    BareClient client(served.Port(), guards);
    {
        const Served::Traffic traffic(state, served);
        for (auto _ : state)
            if (!client.Query("MEAS:VOLT?\n")) return state.SkipWithError("the query failed");
    }
}
BENCHMARK_CAPTURE(BM_Bare_MeasureVoltageQuery, plain, BareClient::Guards::None)
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Bare_MeasureVoltageQuery, guarded, BareClient::Guards::AsTheTransport)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

// The lines a profile's Measure sends, through the bare transport: for an addressed output the
// selection goes first, in the same send.
void BM_Raw_SelectAndMeasureVoltage(benchmark::State& state) {
    Served served("TQ-BENCH-3");
    const auto link = Connect(state, served.Port());
    if (!link) return;
    const std::vector<std::string> lines{"INST:NSEL 1", "MEAS:VOLT?"};
    std::string reply;
    {
        const Served::Traffic traffic(state, served);
        const AllocationCounter allocations(state, true);
        for (auto _ : state) {
            Exchange(*link, lines, reply);
            benchmark::DoNotOptimize(reply.data());
        }
    }
    if (link->Failure() != ScpiTransport::Result::Ok) state.SkipWithError(link->Problem().c_str());
}
BENCHMARK(BM_Raw_SelectAndMeasureVoltage)->UseRealTime();

// TQIviDCPowerChannel::Measure on the first output of a profile.
void BM_Component_Measure(benchmark::State& state, const char* profile,
                          std::vector<std::string> expected) {
    Served served(profile);
    ServedControl control(served, 1);
    auto channel = control->Channels()->Item(1);
    const auto sent = served.Record([&] { channel->Measure(tqividcpowerMeasureVoltage); });
    if (!control.Errors().empty()) return state.SkipWithError(control.Errors().c_str());
    if (sent != expected) return state.SkipWithError("Measure sent other lines than expected");
    {
        const Served::Traffic traffic(state, served);
        const AllocationCounter allocations(state, true);
        for (auto _ : state) benchmark::DoNotOptimize(channel->Measure(tqividcpowerMeasureVoltage));
    }
    if (!control.Errors().empty()) state.SkipWithError(control.Errors().c_str());
}
BENCHMARK_CAPTURE(BM_Component_Measure, generic, "generic", std::vector<std::string>{"MEAS:VOLT?"})
    ->UseRealTime()
    ->MeasureProcessCPUTime();
BENCHMARK_CAPTURE(BM_Component_Measure, TQ_BENCH_3, "TQ-BENCH-3",
                  std::vector<std::string>{"INST:NSEL 1", "MEAS:VOLT?"})
    ->UseRealTime();

// ---- one poll tick over four outputs ------------------------------------------------------

/// A control on the four-output profile, polled once so that every state has been announced.
struct PolledFourOutputs {
    Served served{kFourOutputs};
    ServedControl control{served, 4};
    std::vector<std::string> tick;  ///< the lines one tick sends

    PolledFourOutputs() {
        ControlAccess::IO(*control).m_oTimer_Timer();
        tick = served.Record([&] { ControlAccess::IO(*control).m_oTimer_Timer(); });
    }
};

void BM_PollTick_FourOutputs(benchmark::State& state) {
    PolledFourOutputs polled;
    if (!polled.control.Errors().empty())
        return state.SkipWithError(polled.control.Errors().c_str());
    {
        const Served::Traffic traffic(state, polled.served);
        const AllocationCounter allocations(state, true);
        for (auto _ : state) ControlAccess::IO(*polled.control).m_oTimer_Timer();
    }
    if (!polled.control.Errors().empty()) state.SkipWithError(polled.control.Errors().c_str());
}
BENCHMARK(BM_PollTick_FourOutputs)->UseRealTime();

// The lines of one such tick, replayed through the bare transport on a connection of its own.
void BM_Raw_PollTickLines_FourOutputs(benchmark::State& state) {
    PolledFourOutputs polled;
    const auto link = Connect(state, polled.served.Port());
    if (!link) return;
    std::string reply;
    {
        const Served::Traffic traffic(state, polled.served);
        const AllocationCounter allocations(state, true);
        for (auto _ : state) {
            Exchange(*link, polled.tick, reply);
            benchmark::DoNotOptimize(reply.data());
        }
    }
    if (link->Failure() != ScpiTransport::Result::Ok) state.SkipWithError(link->Problem().c_str());
}
BENCHMARK(BM_Raw_PollTickLines_FourOutputs)->UseRealTime();

// ---- Configure ----------------------------------------------------------------------------

// TQIviDCPower::Configure of every output of an EEZ persona (two outputs learnt at Init): each
// class-driver call checks its lines with the error query before a dependent line goes out.
void BM_Component_Configure(benchmark::State& state, const char* profile, std::size_t outputs) {
    Served served(profile);
    ServedControl control(served, outputs);
    if (!control.Errors().empty()) return state.SkipWithError(control.Errors().c_str());
    {
        const Served::Traffic traffic(state, served);
        const AllocationCounter allocations(state, true);
        for (auto _ : state) control->Configure();
    }
    if (!control.Errors().empty()) state.SkipWithError(control.Errors().c_str());
}
BENCHMARK_CAPTURE(BM_Component_Configure, H24005, "H24005", 2)->UseRealTime();

// ---- serving against echoing --------------------------------------------------------------

/// One query and its reply through the client transport, against whatever listens on port.
void RoundTrips(benchmark::State& state, std::uint16_t port) {
    const auto link = Connect(state, port);
    if (!link) return;
    std::string reply;
    {
        const AllocationCounter allocations(state, true);
        for (auto _ : state) {
            link->Query("*OPC?", reply);
            benchmark::DoNotOptimize(reply.data());
        }
    }
    if (link->Failure() != ScpiTransport::Result::Ok) state.SkipWithError(link->Problem().c_str());
}

void BM_Echo_RoundTrip(benchmark::State& state) {
    const EchoServer echo;
    RoundTrips(state, echo.Port());
}
BENCHMARK(BM_Echo_RoundTrip)->UseRealTime();

void BM_Serve_RoundTrip(benchmark::State& state) {
    Served served("generic");
    RoundTrips(state, served.Port());
}
BENCHMARK(BM_Serve_RoundTrip)->UseRealTime();

}  // namespace
}  // namespace tqivi

BENCHMARK_MAIN();
