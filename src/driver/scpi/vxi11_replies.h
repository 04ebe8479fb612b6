// Decoding what a VXI-11 device answers on its core channel: device_read's reply taken straight
// into the caller's buffer with a bound on its size, and the VXI-11 error texts.
#pragma once

#include <rpc/rpc.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tqivi::scpi {

/// device_read's reply flags.
inline constexpr std::int32_t kVxi11ReasonRequestCount = 1;
inline constexpr std::int32_t kVxi11ReasonTermChar = 2;
inline constexpr std::int32_t kVxi11ReasonEnd = 4;
/// device_write's flag: the data end a message.
inline constexpr std::int32_t kVxi11FlagEnd = 8;

/// Device error codes the client acts on.
inline constexpr std::int32_t kVxi11InvalidLink = 4;
inline constexpr std::int32_t kVxi11IoTimeout = 15;
inline constexpr std::int32_t kVxi11Aborted = 23;

/// device_read's reply, decoded into data (appended to), which takes at most limit bytes more:
/// a reply with more data than asked for does not decode.
struct Vxi11ReadReply {
    std::int32_t error = 0;
    std::int32_t reason = 0;
    std::string* data = nullptr;
    std::size_t limit = 0;
};

/// The XDR routine of Vxi11ReadReply (decoding only), to hand to clnt_call.
bool_t DecodeVxi11ReadReply(XDR* xdrs, Vxi11ReadReply* reply);
inline xdrproc_t Vxi11ReadReplyDecoder() {
    return reinterpret_cast<xdrproc_t>(&DecodeVxi11ReadReply);
}

/// What a VXI-11 error code means, as the protocol names it ("I/O timeout").
std::string_view Vxi11ErrorText(std::int32_t code);

}  // namespace tqivi::scpi
