/*
 * Opens a SCPI connection by dispatching on the kind of address the resource holds: serial,
 * socket, VXI-11 or USBTMC. A serial option is accepted only with a serial resource. Refusals come
 * back as an ScpiOpening marked ConnectFailed, not as exceptions.
 */
#include "driver/scpi/scpi_connect.h"

#include "driver/scpi/scpi_serial.h"
#include "driver/scpi/scpi_socket.h"
#include "driver/scpi/scpi_usbtmc.h"
#include "driver/scpi/vxi11_transport.h"

namespace tqivi::scpi {

namespace {

ScpiOpening Refused(const ScpiResource& resource, std::string problem) {
    ScpiOpening opening;
    // Peer is filled even on refusal, so callers can name the address.
    opening.peer = ResourceText(resource);
    opening.result = ScpiResult::ConnectFailed;
    opening.problem = std::move(problem);
    return opening;
}

}  // namespace

ScpiOpening OpenScpiConnection(const ScpiResource& resource, const ScpiOptions& options) {
    if (const auto* serial = std::get_if<SerialAddress>(&resource))
        return OpenSerial(serial->path, options.serial);
    // Checked after the serial branch, so it refuses only non-serial resources that carry a serial
    // option.
    if (!options.serialOption.empty())
        return Refused(resource, "the option \"" + options.serialOption +
                                     "\" sets a serial port, and this is none");
    if (const auto* socket = std::get_if<SocketAddress>(&resource))
        return ConnectSocket(socket->host, socket->port, options.timeout);
    if (const auto* vxi11 = std::get_if<Vxi11Address>(&resource))
        return ConnectVxi11(*vxi11, options.timeout);
    const auto& usb = std::get<UsbtmcAddress>(resource);
    std::string problem;
    // Searches under /sys; an empty path means no match, with the reason left in problem.
    const std::string path = FindUsbtmcDevice(usb, "/sys", problem);
    if (path.empty()) return Refused(resource, std::move(problem));
    return OpenUsbtmc(path);
}

}  // namespace tqivi::scpi
