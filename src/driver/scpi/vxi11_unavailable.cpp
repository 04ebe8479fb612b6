// ConnectVxi11 where this build has no VXI-11 client.
#include "driver/scpi/vxi11_transport.h"

namespace tqivi::scpi {

ScpiOpening ConnectVxi11(const Vxi11Address& address, std::chrono::milliseconds /*timeout*/) {
    ScpiOpening opening;
    opening.peer = address.host + " " + address.device;
    opening.result = ScpiResult::ConnectFailed;
    opening.problem =
        "VXI-11 is not available in this build (TCPIP0::<host>::<port>::SOCKET "
        "reaches the instrument's raw socket)";
    return opening;
}

}  // namespace tqivi::scpi
