// tqdcpower: opens a session on a logical name and shows what the driver layer offers.
#include <cstdio>
#include <cstring>
#include <string>

#include "driver/ivi_dcpwr_class_driver.h"
#include "driver/logical_name_store.h"
#include "errors/error_handler.h"
#include "errors/error_reporter.h"
#include "tqivi/error.h"

namespace {

using namespace tqivi;

void PrintUsage() {
    std::puts(
        "usage: tqdcpower [--list] [LOGICAL-NAME]\n"
        "\n"
        "Opens a session on LOGICAL-NAME (default SamplePowerSupply), prints the driver's\n"
        "capabilities and measures every output, then closes the session.\n"
        "  --list   print the known logical names\n"
        "  --help   this text\n"
        "\n"
        "Logical names come from the file named by TQIVI_LOGICAL_NAMES, else\n"
        "~/.config/tqivi/logical-names.toml, else the built-in SamplePowerSupply.");
}

std::string ReadString(CIviErrorReport& reporter, ViAttr id) {
    ViChar buffer[kAttributeStringSize] = {};
    const ViStatus status = reporter.Driver().GetAttributeViString(reporter.hSession(), "", id,
                                                                   kAttributeStringSize, buffer);
    reporter.IviCheckError(status, "GetAttribute");
    return buffer;
}

void Show(CIviErrorReport& reporter, const std::string& logicalName) {
    std::string name = logicalName;
    reporter.Init(name, false, false, "", tqiviNoOp);
    IIviDCPwr& driver = reporter.Driver();
    const ViSession vi = reporter.hSession();
    std::printf("session %u on %s\n", vi, name.c_str());
    std::printf("  driver prefix      %s\n", ReadString(reporter, IVIDCPWR_ATTR_SPECIFIC_DRIVER_PREFIX).c_str());
    std::printf("  capability groups  %s\n", ReadString(reporter, IVIDCPWR_ATTR_GROUP_CAPABILITIES).c_str());
    ViInt32 version = 0;
    driver.GetAttributeViInt32(vi, "", IVIDCPWR_ATTR_SPECIFIC_DRIVER_CLASS_SPEC_MAJOR_VERSION, &version);
    std::printf("  class version      %d\n", version);

    const LogicalNameStore store = LogicalNameStore::Load();
    const LogicalNameEntry* entry = store.Find(name);
    std::printf("  resource           %s\n", entry ? entry->resource.c_str() : "?");

    // Drive each output of the sample supply into a known state and read it back.
    for (const char* channel : {"Channel1", "Channel2"}) {
        reporter.IviCheckError(driver.ConfigureCurrentLimit(vi, channel, IVIDCPWR_VAL_CURRENT_REGULATE, 0.5), "Base", 0, channel);
        reporter.IviCheckError(driver.ConfigureVoltageLevel(vi, channel, 5.0), "Base", 0, channel);
        reporter.IviCheckError(driver.ConfigureOutputEnabled(vi, channel, VI_TRUE), "Base", 0, channel);
        ViReal64 volts = 0, amps = 0;
        reporter.IviCheckError(driver.Measure(vi, channel, IVIDCPWR_VAL_MEASURE_VOLTAGE, &volts), "Measure", 0, channel);
        reporter.IviCheckError(driver.Measure(vi, channel, IVIDCPWR_VAL_MEASURE_CURRENT, &amps), "Measure", 0, channel);
        ViBoolean cv = VI_FALSE, cc = VI_FALSE;
        driver.QueryOutputState(vi, channel, IVIDCPWR_VAL_OUTPUT_CONSTANT_VOLTAGE, &cv);
        driver.QueryOutputState(vi, channel, IVIDCPWR_VAL_OUTPUT_CONSTANT_CURRENT, &cc);
        std::printf("  %-8s set 5.000 V / 0.500 A  measured %.3f V %.3f A  %s\n", channel, volts,
                    amps, cv ? "CV" : cc ? "CC" : "-");
    }
    reporter.CloseSession(true);
    std::puts("session closed");
}

}  // namespace

int main(int argc, char** argv) {
    std::string logicalName(LogicalNameStore::kSampleName);
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            PrintUsage();
            return 0;
        }
        if (std::strcmp(argv[i], "--list") == 0) {
            try {
                for (const auto& n : LogicalNameStore::Load().Names()) std::puts(n.c_str());
                return 0;
            } catch (const LogicalNameStoreError& e) {
                std::fprintf(stderr, "error: %s\n", e.what());
                return 1;
            }
        }
        logicalName = argv[i];
    }
    CIviErrorReport reporter;
    try {
        ErrorFrame("tqdcpower", ErrorMode::Raise, &reporter, [&] { Show(reporter, logicalName); });
    } catch (const TQIviError& e) {
        std::fprintf(stderr, "error %d in %s: %s\n", e.Number(), e.Source().c_str(),
                     e.Description().c_str());
        return 1;
    }
    return 0;
}
