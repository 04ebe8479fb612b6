// ScanInstruments: the usbtmc devices and serial ports sysfs lists, and the VXI-11 hosts asked
// for, each asked its identity.
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/scpi/scpi_connect.h"
#include "driver/scpi/scpi_syntax.h"
#include "driver/scpi/scpi_transport.h"
#include "driver/scpi/scpi_usbtmc.h"
#include "tqivi/instrument_scan.h"

namespace tqivi {

namespace {

namespace fs = std::filesystem;
using scpi::ScpiResult;

/// Asks the instrument at resource its identity, into found.
void Identify(const scpi::ScpiResource& resource, const scpi::ScpiOptions& options,
              FoundInstrument& found) {
    scpi::ScpiTransport transport;
    std::string reply;
    if (transport.Open(scpi::OpenScpiConnection(resource, options), options.timeout) ==
            ScpiResult::Ok &&
        transport.Query("*IDN?", reply) == ScpiResult::Ok) {
        found.identity = std::string(scpi::TrimBlanks(reply));
        return;
    }
    // The problem names the device first; the resource says which already.
    const std::string& problem = transport.Problem();
    const auto colon = problem.find(": ");
    found.problem = colon == std::string::npos ? problem : problem.substr(colon + 2);
}

/// The serial ports sysfs lists: those with a device behind them that is no bare platform port
/// (the kernel lists every possible 8250 port so).
std::vector<std::string> SerialPorts(const fs::path& sysRoot) {
    std::vector<std::string> ports;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(sysRoot / "class" / "tty", error)) {
        const fs::path subsystem =
            fs::read_symlink(entry.path() / "device" / "subsystem", error).filename();
        if (error || subsystem.empty() || subsystem == "platform") continue;
        ports.push_back("/dev/" + entry.path().filename().string());
    }
    std::ranges::sort(ports);
    return ports;
}

}  // namespace

std::vector<FoundInstrument> ScanInstruments(const InstrumentScan& scan) {
    std::vector<FoundInstrument> found;
    scpi::ScpiOptions options;
    options.timeout = scan.timeout;
    for (const auto& device : scpi::ListUsbtmcDevices(scan.sysRoot)) {
        scpi::UsbtmcAddress address{device.path, device.vendor, device.product, device.serial};
        Identify(address, options, found.emplace_back());
        if (!device.serial.empty()) address.path.clear();  // the form that outlives a replug
        found.back().resource = scpi::ResourceText(address);
        found.back().kind = "usbtmc";
    }
    scpi::ScpiOptions serialOptions = options;
    std::string problem;
    if (scan.askSerialPorts) {
        if (auto parsed = scpi::ParseScpiOptions(scan.serialOptions, problem)) {
            serialOptions = std::move(*parsed);
            serialOptions.timeout = scan.timeout;
        }
    }
    for (const auto& port : SerialPorts(scan.sysRoot)) {
        FoundInstrument& entry = found.emplace_back();
        const scpi::SerialAddress address{port};
        entry.resource = scpi::ResourceText(address);
        entry.kind = "serial";
        if (!scan.askSerialPorts)
            entry.problem = "not asked (ask with the port's settings)";
        else if (!problem.empty())
            entry.problem = problem;
        else
            Identify(address, serialOptions, entry);
    }
    for (const auto& host : scan.hosts) {
        FoundInstrument& entry = found.emplace_back();
        const scpi::Vxi11Address address{host, "inst0"};
        entry.resource = scpi::ResourceText(address);
        entry.kind = "vxi11";
        Identify(address, options, entry);
    }
    return found;
}

}  // namespace tqivi
