// Measure through the shared session server against the direct path, on the same served
// supply: what carrying each class-driver call over D-Bus to tqsessiond costs. The bench
// starts a private bus and the server itself and stops them as it ends.
//   build/release/bench/bench_session_server
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

#include "serve/scpi_server.h"
#include "support/private_bus.h"
#include "tqivi/dc_power.h"
#include "tqivi/session_bus.h"

namespace tqivi {
namespace {

/// The served supply, a private session bus and tqsessiond on it, for the whole run.
struct Bench {
    Bench() : served(scpi::ScpiServerOptions{}) {
        const std::uint16_t port = served.Start();
        const auto store = bus.Folder() / "logical-names.toml";
        std::ofstream(store) << "[Served]\ndriver = \"scpi\"\nresource = "
                             << "\"TCPIP0::127.0.0.1::" << port << "::SOCKET\"\n";
        ::setenv("TQIVI_LOGICAL_NAMES", store.c_str(), 1);
        if (!bus.StartServer(TQSESSIOND_PROGRAM)) throw std::runtime_error("no tqsessiond");
    }
    ~Bench() { served.Stop(); }

    test::PrivateBus bus{"tqivi-bench-sessions"};
    scpi::ScpiServer served;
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
