// Measure through the shared session server against the direct path, on the same served
// supply: what carrying each class-driver call over D-Bus to tqsessiond costs. The bench
// starts a private bus and the server itself and stops them as it ends.
//   build/release/bench/bench_session_server
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "serve/scpi_server.h"
#include "tqivi/dc_power.h"
#include "tqivi/session_bus.h"

namespace tqivi {
namespace {

/// A program started with its standard output on a pipe; stopped with SIGTERM when dropped.
class Child {
public:
    explicit Child(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
        if (output_ != nullptr) std::fclose(output_);
    }
    /// The next line it prints; empty when it ended.
    std::string Line() {
        char line[512];
        return std::fgets(line, sizeof line, output_) != nullptr ? line : "";
    }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

/// The served supply, a private session bus and tqsessiond on it, for the whole run.
struct Bench {
    Bench()
        : folder(std::filesystem::temp_directory_path() /
                 ("tqivi-bench-sessions-" + std::to_string(::getpid()))),
          served(scpi::ScpiServerOptions{}) {
        std::filesystem::create_directories(folder);
        const std::uint16_t port = served.Start();
        const auto store = folder / "logical-names.toml";
        std::ofstream(store) << "[Served]\ndriver = \"scpi\"\nresource = "
                             << "\"TCPIP0::127.0.0.1::" << port << "::SOCKET\"\n";
        ::setenv("TQIVI_LOGICAL_NAMES", store.c_str(), 1);
        const std::string address = "unix:path=" + (folder / "bus").string();
        bus = std::make_unique<Child>(std::vector<std::string>{
            "dbus-daemon", "--session", "--address=" + address, "--nofork", "--print-address=1"});
        bus->Line();
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
        server = std::make_unique<Child>(std::vector<std::string>{TQSESSIOND_PROGRAM});
        server->Line();
    }
    ~Bench() {
        server.reset();
        bus.reset();
        served.Stop();
        std::filesystem::remove_all(folder);
    }

    std::filesystem::path folder;
    scpi::ScpiServer served;
    std::unique_ptr<Child> bus;
    std::unique_ptr<Child> server;
};

Bench& Shared() {
    static Bench bench;
    return bench;
}

void BM_Measure(benchmark::State& state, bool throughServer) {
    Shared();
    TQIviDCPower::Services services;
    if (throughServer) services.sessionServer = session_bus::BusSessionServer();
    TQIviDCPower control(std::move(services));
    control.SetExceptionOnError(false);
    std::string failure;
    const ScopedConnection errors = control.IviError.Connect(
        [&](std::int32_t, const std::string&, const std::string& text) { failure = text; });
    control.SetLogicalName("Served");
    control.Channels()->Add("Output1");
    control.Configure();
    const auto channel = control.Channels()->Item(1);
    for (auto _ : state) benchmark::DoNotOptimize(channel->Measure(tqividcpowerMeasureVoltage));
    if (!failure.empty()) state.SkipWithError(failure.c_str());
    control.CloseSession();
}
BENCHMARK_CAPTURE(BM_Measure, direct, false)->UseRealTime();
BENCHMARK_CAPTURE(BM_Measure, through_server, true)->UseRealTime();

}  // namespace
}  // namespace tqivi

BENCHMARK_MAIN();
