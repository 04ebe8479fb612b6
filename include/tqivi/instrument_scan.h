// Finding the SCPI instruments connected to this machine, and those a LAN host serves, as
// resource strings ready for a logical name.
#pragma once

#include <chrono>
#include <string>
#include <vector>

#include "tqivi/export.h"

namespace tqivi {

struct FoundInstrument {
    /// "USB0::0x1AB1::0x0E11::DP8C1234::INSTR", "ASRL/dev/ttyUSB0::INSTR",
    /// "TCPIP0::192.0.2.5::inst0::INSTR"
    std::string resource;
    std::string kind;      ///< "usbtmc", "serial" or "vxi11"
    std::string identity;  ///< the *IDN? answer; empty when unknown
    /// Why the identity is unknown ("permission denied: ...", "not asked"); empty when known.
    std::string problem;
};

struct InstrumentScan {
    /// Hosts whose VXI-11 instrument inst0 is asked.
    std::vector<std::string> hosts;
    /// Serial ports are asked *IDN? only when this holds their settings ("baud=9600;
    /// lineend=crlf"): a device on a port may be no instrument, and bytes sent to it may do harm.
    std::string serialOptions;
    bool askSerialPorts = false;
    /// How long each instrument has to answer.
    std::chrono::milliseconds timeout{1000};
    /// Where sysfs is; tests give a tree of their own.
    std::string sysRoot = "/sys";
};

/// The usbtmc devices, serial ports and VXI-11 hosts of scan, in that order, each asked *IDN?
/// (serial ports only when scan says so). Never fails: what cannot be asked says why.
TQIVI_EXPORT std::vector<FoundInstrument> ScanInstruments(const InstrumentScan& scan);

}  // namespace tqivi
