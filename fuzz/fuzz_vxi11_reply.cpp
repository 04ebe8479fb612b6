// Fuzz target: an RPC reply from a VXI-11 device, whatever its bytes, decodes as device_read's
// answer within the size asked for and reads back the same after the generated routine writes
// it out again; the other answers of the core channel decode or fail cleanly.
#include <rpc/rpc.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "driver/scpi/vxi11_replies.h"
#include "vxi11.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

/// The reply's header decoded, with decode filling the results; what xdr_replymsg says.
bool DecodeReply(const std::uint8_t* data, std::size_t size, xdrproc_t decode, void* results) {
    XDR xdrs;
    xdrmem_create(&xdrs, reinterpret_cast<char*>(const_cast<std::uint8_t*>(data)),
                  static_cast<u_int>(size), XDR_DECODE);
    rpc_msg reply{};
    reply.acpted_rply.ar_verf = _null_auth;
    reply.acpted_rply.ar_results.where = static_cast<caddr_t>(results);
    reply.acpted_rply.ar_results.proc = decode;
    const bool decoded = xdr_replymsg(&xdrs, &reply);
    // The verifier's body is the library's to free.
    if (reply.rm_direction == REPLY && reply.rm_reply.rp_stat == MSG_ACCEPTED &&
        reply.acpted_rply.ar_verf.oa_base != nullptr) {
        xdrs.x_op = XDR_FREE;
        xdr_opaque_auth(&xdrs, &reply.acpted_rply.ar_verf);
    }
    xdr_destroy(&xdrs);
    return decoded;
}

template <class Answer>
void DecodeAnswer(const std::uint8_t* data, std::size_t size, bool_t (*routine)(XDR*, Answer*)) {
    Answer answer{};
    DecodeReply(data, size, reinterpret_cast<xdrproc_t>(routine), &answer);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tqivi::scpi;
    // The size asked for comes from the input's last byte, the reply from the rest.
    const std::size_t asked = size > 0 ? std::size_t{data[size - 1]} * 4 : 0;
    const std::size_t replySize = size > 0 ? size - 1 : 0;
    std::string message = "kept";
    Vxi11ReadReply read{0, 0, &message, asked};
    if (DecodeReply(data, replySize, Vxi11ReadReplyDecoder(), &read)) {
        Check(message.size() <= 4 + asked && read.limit == asked - (message.size() - 4));
        Check(message.compare(0, 4, "kept") == 0);
        // Written out by the generated routine and read again: the same answer.
        Device_ReadResp again{
            read.error, read.reason, {static_cast<u_int>(message.size() - 4), message.data() + 4}};
        std::array<char, 1024> buffer;
        if (message.size() - 4 + 16 <= buffer.size()) {
            XDR xdrs;
            xdrmem_create(&xdrs, buffer.data(), static_cast<u_int>(buffer.size()), XDR_ENCODE);
            Check(xdr_Device_ReadResp(&xdrs, &again) != 0);
            const u_int written = xdr_getpos(&xdrs);
            xdr_destroy(&xdrs);
            std::string copy;
            Vxi11ReadReply back{0, 0, &copy, asked};
            xdrmem_create(&xdrs, buffer.data(), written, XDR_DECODE);
            Check(DecodeVxi11ReadReply(&xdrs, &back) != 0);
            xdr_destroy(&xdrs);
            Check(back.error == read.error && back.reason == read.reason &&
                  copy == message.substr(4));
        }
    } else {
        Check(message == "kept");  // a reply that does not decode leaves nothing behind
    }
    DecodeAnswer(data, replySize, &xdr_Create_LinkResp);
    DecodeAnswer(data, replySize, &xdr_Device_WriteResp);
    DecodeAnswer(data, replySize, &xdr_Device_ReadStbResp);
    DecodeAnswer(data, replySize, &xdr_Device_Error);
    return 0;
}
