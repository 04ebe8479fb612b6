/*
 * Decodes device_read's reply straight into the caller's string with a bound on its size, and
 * gives VXI-11 error codes their protocol names.
 */
#include "driver/scpi/vxi11_replies.h"

#include <array>
#include <utility>

namespace tqivi::scpi {

bool_t DecodeVxi11ReadReply(XDR* xdrs, Vxi11ReadReply* reply) {
    // Freeing has nothing to release, since the data goes into the caller's string.
    if (xdrs->x_op == XDR_FREE) return TRUE;  // nothing of the reply's is allocated
    if (xdrs->x_op != XDR_DECODE || reply->data == nullptr) return FALSE;
    u_int size = 0;
    if (!xdr_int32_t(xdrs, &reply->error) || !xdr_int32_t(xdrs, &reply->reason) ||
        !xdr_u_int(xdrs, &size) || size > reply->limit)
        return FALSE;
    std::string& data = *reply->data;
    const std::size_t start = data.size();
    data.resize(start + size);
    if (!xdr_opaque(xdrs, data.data() + start, size)) {
        // Restores the string's old length, so a failed decode adds no partial bytes.
        data.resize(start);
        return FALSE;
    }
    // Leaves in limit what the string may still take.
    reply->limit -= size;
    return TRUE;
}

std::string_view Vxi11ErrorText(std::int32_t code) {
    static constexpr std::array<std::pair<std::int32_t, std::string_view>, 15> kTexts{{
        {0, "no error"},
        {1, "syntax error"},
        {3, "device not accessible"},
        {4, "invalid link identifier"},
        {5, "parameter error"},
        {6, "channel not established"},
        {8, "operation not supported"},
        {9, "out of resources"},
        {11, "device locked by another link"},
        {12, "no lock held by this link"},
        {15, "I/O timeout"},
        {17, "I/O error"},
        {21, "invalid address"},
        {23, "abort"},
        {29, "channel already established"},
    }};
    // A linear search; codes not listed give "unknown error".
    for (const auto& [number, text] : kTexts)
        if (number == code) return text;
    return "unknown error";
}

}  // namespace tqivi::scpi
