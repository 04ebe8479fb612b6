#include "driver/scpi/scpi_connect.h"

#include "driver/scpi/scpi_socket.h"
#include "driver/scpi/vxi11_transport.h"

namespace tqivi::scpi {

namespace {

ScpiOpening NotYet(const ScpiResource& resource) {
    ScpiOpening opening;
    opening.peer = ResourceText(resource);
    opening.result = ScpiResult::ConnectFailed;
    opening.problem = "this kind of connection is not available yet";
    return opening;
}

}  // namespace

ScpiOpening OpenScpiConnection(const ScpiResource& resource, const ScpiOptions& options) {
    if (const auto* socket = std::get_if<SocketAddress>(&resource))
        return ConnectSocket(socket->host, socket->port, options.timeout);
    if (const auto* vxi11 = std::get_if<Vxi11Address>(&resource))
        return ConnectVxi11(*vxi11, options.timeout);
    return NotYet(resource);
}

}  // namespace tqivi::scpi
