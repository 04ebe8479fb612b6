/*
 * Wraps a connected Vxi11Client as an ScpiIo. ConnectVxi11 connects and, on success, hands the
 * client to Vxi11Io, whose Send writes one message and whose Receive reads one whole reply. Client
 * results map onto ScpiResult, and problem texts are the client's Detail, without the instrument's
 * name, since peer is carried separately.
 */
#include "driver/scpi/vxi11_transport.h"

#include <memory>
#include <utility>

#include "driver/scpi/vxi11_client.h"

namespace tqivi::scpi {

namespace {

/// A refusal by the device ends the connection here: the transport above knows no refusals.
ScpiResult AsScpiResult(Vxi11Client::Result result) {
    switch (result) {
        case Vxi11Client::Result::Ok:
            return ScpiResult::Ok;
        case Vxi11Client::Result::ConnectFailed:
            return ScpiResult::ConnectFailed;
        case Vxi11Client::Result::Timeout:
            return ScpiResult::Timeout;
        case Vxi11Client::Result::TooLong:
            return ScpiResult::TooLong;
        case Vxi11Client::Result::Cancelled:
            return ScpiResult::Cancelled;
        case Vxi11Client::Result::Closed:
        case Vxi11Client::Result::Refused:
            break;
    }
    return ScpiResult::Closed;
}

/// The transport's connection over a VXI-11 link: a Send is one message, a Receive one reply
/// message, read until its END.
class Vxi11Io final : public ScpiIo {
public:
    Vxi11Io(std::unique_ptr<Vxi11Client> client, std::string peer)
        : client_(std::move(client)), peer_(std::move(peer)) {}

    ScpiResult Send(std::string_view bytes, ScpiDeadline deadline, std::string& problem) override {
        return Outcome(client_->Write(bytes, deadline), problem);
    }
    ScpiResult Receive(std::string& input, ScpiDeadline deadline, ScpiChunk& chunk,
                       std::string& problem) override {
        // message_ is reused across calls; Read clears it before filling it.
        const Vxi11Client::Result result = client_->Read(message_, deadline);
        if (result != Vxi11Client::Result::Ok) return Outcome(result, problem);
        // Appended to input, not replacing what the caller already holds.
        input += message_;
        chunk.bytes = message_.size();
        // Always true, because Read returns Ok only once the reply's END has arrived.
        chunk.end = true;
        return ScpiResult::Ok;
    }
    const std::string& Peer() const override { return peer_; }

private:
    ScpiResult Outcome(Vxi11Client::Result result, std::string& problem) {
        if (result != Vxi11Client::Result::Ok) problem = client_->Detail();
        return AsScpiResult(result);
    }

    std::unique_ptr<Vxi11Client> client_;
    std::string peer_;
    std::string message_;  ///< kept to reuse its storage
};

}  // namespace

ScpiOpening ConnectVxi11(const Vxi11Address& address, std::chrono::milliseconds timeout) {
    ScpiOpening opening;
    // The peer is host and device joined by a space, also passed on to Vxi11Io below.
    opening.peer = address.host + " " + address.device;
    auto client = std::make_unique<Vxi11Client>();
    const Vxi11Client::Result result = client->Connect(address.host, address.device, timeout);
    if (result != Vxi11Client::Result::Ok) {
        opening.result = AsScpiResult(result);
        opening.problem = client->Detail();
        return opening;
    }
    opening.io = std::make_unique<Vxi11Io>(std::move(client), opening.peer);
    return opening;
}

}  // namespace tqivi::scpi
