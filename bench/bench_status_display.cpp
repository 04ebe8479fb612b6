// A poll tick with the front panels shown, against the same tick without them: over the
// simulated supply's two outputs, where nothing on screen changes from tick to tick. Runs on
// Qt's offscreen platform; each iteration is one tick and the event processing that paints it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <memory>

#include "allocation_counter.h"
#include "control/control_access.h"
#include "control/driver_io.h"
#include "tqivi/channel.h"
#include "tqivi/dc_power.h"
#include "tqivi/widgets/widget_host.h"

namespace tqivi {
namespace {

using bench::AllocationCounter;

/// A control on the simulated supply's two outputs, configured; with a style of 0 or more in a
/// shown window whose events are processed after each tick (style 0 shows no panel at run time).
struct Bench {
    explicit Bench(std::int32_t style) {
        if (style >= 0) {
            window = std::make_unique<QWidget>();
            auto* area = new ControlArea(window.get());
            host = std::make_shared<WidgetHost>(area, "TQIviDCPower1", true);
        }
        control = std::make_unique<TQIviDCPower>(TQIviDCPower::Services{host, nullptr, nullptr});
        if (host) host->Attach(*control);
        control->InitProperties();
        control->SetLogicalName("SamplePowerSupply");
        control->Channels()->Add("Channel1");
        control->Channels()->Add("Channel2")->SetVoltageLevel(5.0);
        if (style >= 0) control->SetUIStyle(style);
        control->SetAutoQueryInterval(500);
        ControlAccess::IO(*control).EnableAutoQuery(true);
        if (window) {
            window->resize(600, 400);
            window->show();
        }
        // A first tick and its paint, so every later one finds the same text on screen.
        Tick();
    }
    Bench(const Bench&) = delete;
    Bench& operator=(const Bench&) = delete;
    ~Bench() {
        if (host) host->Detach();
        control.reset();
    }

    void Tick() {
        ControlAccess::IO(*control).m_oTimer_Timer();
        if (window) QCoreApplication::processEvents();
    }

    std::unique_ptr<QWidget> window;
    std::shared_ptr<WidgetHost> host;
    std::unique_ptr<TQIviDCPower> control;
};

void BM_PollTick(benchmark::State& state) {
    Bench bench(static_cast<std::int32_t>(state.range(0)));
    AllocationCounter allocations(state);
    for (auto _ : state) bench.Tick();
}
// -1: the headless tick (no window, no Qt event pass); 0: a window without a panel, its events
// processed; 2: the status display; 1: the interactive panel around it.
BENCHMARK(BM_PollTick)->ArgName("style")->Arg(-1)->Arg(0)->Arg(2)->Arg(1);

}  // namespace
}  // namespace tqivi

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
