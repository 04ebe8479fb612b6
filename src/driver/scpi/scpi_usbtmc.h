// USBTMC instruments through the kernel's usbtmc driver (/dev/usbtmc<n>): one message per write,
// one per read.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "driver/scpi/scpi_io.h"
#include "driver/scpi/scpi_resource.h"

namespace tqivi::scpi {

/// A usbtmc device the kernel has bound, as sysfs tells it.
struct UsbtmcDevice {
    std::string path;  ///< "/dev/usbtmc0"
    std::uint16_t vendor = 0;
    std::uint16_t product = 0;
    std::string serial;
};

/// The usbtmc devices under sysRoot ("/sys": class/usbmisc/usbtmc*/device/../idVendor etc.), in
/// the order of their names.
std::vector<UsbtmcDevice> ListUsbtmcDevices(const std::filesystem::path& sysRoot);

/// The device file of address: its path when it names one, otherwise the device of that vendor,
/// product and serial number under sysRoot; empty with the problem in problem when none is there.
std::string FindUsbtmcDevice(const UsbtmcAddress& address, const std::filesystem::path& sysRoot,
                             std::string& problem);

/// Opens the device file at path. Each Send is one write, one message; each Receive one read,
/// which the kernel ends with the end of the message or its own timeout, set to what is left
/// until the deadline. A cancel ends the wait when that read returns: the kernel's read cannot be
/// interrupted. A path naming a message socket (the simulated device of `tqdcpower serve
/// --usbtmc`) is connected to instead, with the same one message per write and per read; there a
/// cancel ends the wait at once.
ScpiOpening OpenUsbtmc(const std::string& path);

}  // namespace tqivi::scpi
