// A build without the RPC library (libtirpc): the served instrument has no VXI-11 face.
#include "serve/vxi11_server.h"

namespace tqivi::scpi {

Vxi11Server::Vxi11Server(ScpiServer& instrument, std::string bindAddress)
    : instrument_(instrument), bindAddress_(std::move(bindAddress)) {}

Vxi11Server::~Vxi11Server() = default;

std::uint16_t Vxi11Server::Start() {
    throw Vxi11ServerError("this build has no VXI-11 (it was built without libtirpc)");
}

void Vxi11Server::Stop() {}

}  // namespace tqivi::scpi
