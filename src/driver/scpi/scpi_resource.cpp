/*
 * Turns resource strings into a ScpiResource variant holding a socket, VXI-11, USBTMC or serial
 * address, and turns a variant back into text. ParseScpiResource chooses the form by prefix and
 * suffix and hands the remainder to one per-form parser, which reports a problem through Refuse.
 * ParseScpiResource then writes one error message that lists the accepted forms. Socket resources
 * go through ParseSocketResource, which builds its own message.
 */
#include "driver/scpi/scpi_resource.h"

#include <charconv>

#include "driver/scpi/scpi_syntax.h"
#include "text/ascii.h"

namespace tqivi::scpi {

namespace {

// Appended to every error ParseScpiResource writes itself, so the message shows what is accepted.
constexpr std::string_view kForms =
    "TCPIP0::<host>[::<port>]::SOCKET, TCPIP0::<host>[::<device>]::INSTR, "
    "USB0::<vid>::<pid>::<serial>::INSTR, a /dev/usbtmc<n> path, ASRL<device path>::INSTR or "
    "ASRL<n>::INSTR";

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() &&
           EqualsNoCase(text.substr(text.size() - suffix.size()), suffix);
}

// ':' lets bracketed IPv6 hosts through; the parsers refuse it in hosts written without brackets.
bool IsHostCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_' || c == ':' || c == '%';
}

template <class Integer>
std::optional<Integer> ParseUnsigned(std::string_view text, int base = 10) {
    Integer value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // Refuses empty text, a sign or letter that from_chars rejects, a value too large for Integer
    // (for uint16_t, "70000") and trailing text.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
    return value;
}

/// A USB id: "0x1AB1" in hexadecimal, "6833" in decimal.
std::optional<std::uint16_t> ParseUsbId(std::string_view text) {
    // from_chars takes no "0x", so it is stripped before the base-16 parse.
    if (StartsWithNoCase(text, "0x")) return ParseUnsigned<std::uint16_t>(text.substr(2), 16);
    return ParseUnsigned<std::uint16_t>(text);
}

/// Skips "<word>[<digits>]::"; false when text does not start so.
bool TakeInterface(std::string_view& text, std::string_view word) {
    // The digits after the word are optional, so "USB::" and "USB0::" both pass. text is a
    // reference and may already be shortened when false comes back.
    if (!StartsWithNoCase(text, word)) return false;
    text.remove_prefix(word.size());
    while (!text.empty() && text.front() >= '0' && text.front() <= '9') text.remove_prefix(1);
    if (!text.starts_with("::")) return false;
    text.remove_prefix(2);
    return true;
}

/// Not empty, without blanks or control characters.
bool IsVisibleWord(std::string_view text) {
    for (const char c : text)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    return !text.empty();
}

/// Keeps text as the problem; returns no value.
std::nullopt_t Refuse(std::string& problem, std::string text) {
    // std::nullopt_t converts to any std::optional, so every parser can return this result
    // directly.
    problem = std::move(text);
    return std::nullopt;
}

std::string HexId(std::uint16_t id) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text = "0x";
    // Always writes four uppercase digits: 6833 gives 0x1AB1 and 5 gives 0x0005, and ParseUsbId
    // reads both back to the same id.
    for (int shift = 12; shift >= 0; shift -= 4) text.push_back(kDigits[(id >> shift) & 0xF]);
    return text;
}

}  // namespace

std::optional<SocketAddress> ParseSocketResource(std::string_view resource, std::string& error) {
    const std::string_view original = resource;
    // error is written only on failure, and it quotes the untrimmed text.
    const auto fail = [&](const std::string& problem) {
        error = "resource " + Quoted(original) + ": " + problem +
                " (expected TCPIP0::<host>[::<port>]::SOCKET)";
        return std::nullopt;
    };
    resource = TrimBlanks(resource);
    if (!StartsWithNoCase(resource, "TCPIP")) return fail("does not start with TCPIP");
    resource.remove_prefix(5);
    // The interface number is skipped and the suffix is matched without regard to case, so
    // "tcpip::host::socket" is read. Afterwards resource holds only the host and the port.
    while (!resource.empty() && resource.front() >= '0' && resource.front() <= '9')
        resource.remove_prefix(1);
    if (!StartsWithNoCase(resource, "::")) return fail("no \"::\" after the interface");
    resource.remove_prefix(2);
    if (!EndsWithNoCase(resource, "::SOCKET")) return fail("does not end with ::SOCKET");
    resource.remove_suffix(8);

    SocketAddress address;
    std::string_view portText;
    // A bracketed host may contain "::": "[fe80::1]::5025" gives host fe80::1 and port text 5025,
    // while "[fe80::1]" alone has no port.
    if (!resource.empty() && resource.front() == '[') {
        const auto close = resource.find(']');
        if (close == std::string_view::npos) return fail("no \"]\" after the IPv6 address");
        address.host = std::string(resource.substr(1, close - 1));
        const auto rest = resource.substr(close + 1);
        if (!rest.empty() && !StartsWithNoCase(rest, "::"))
            return fail("unexpected text after the IPv6 address");
        if (!rest.empty()) portText = rest.substr(2);
        if (!rest.empty() && portText.empty()) return fail("empty port");
    } else {
        // Without brackets the host runs to the first "::", so "dev::5025" splits into dev and
        // 5025. A ':' left in the host means an unbracketed IPv6 address.
        const auto separator = resource.find("::");
        address.host = std::string(resource.substr(0, separator));
        if (separator != std::string_view::npos) {
            portText = resource.substr(separator + 2);
            if (portText.empty()) return fail("empty port");
        }
        if (address.host.find(':') != std::string::npos)
            return fail("an IPv6 host must be written in brackets");
    }
    if (address.host.empty()) return fail("no host");
    for (const char c : address.host)
        if (!IsHostCharacter(c)) return fail("the host holds the character " + Printable({&c, 1}));
    if (!portText.empty()) {
        // The port is read as 32 bits so that values above 65535 reach the range check; longer
        // numbers fail to parse and get the same message. Without port text, port keeps the value
        // SocketAddress starts with.
        const auto port = ParseUnsigned<std::uint32_t>(portText);
        if (!port || *port == 0 || *port > 65535)
            return fail("the port " + Quoted(portText) + " is not a number from 1 to 65535");
        address.port = static_cast<std::uint16_t>(*port);
    }
    return address;
}

namespace {

std::optional<Vxi11Address> ParseVxi11(std::string_view rest, std::string& problem) {
    Vxi11Address address;
    rest.remove_suffix(7);  // "::INSTR"
    std::string_view device;
    if (!rest.empty() && rest.front() == '[') {
        const auto close = rest.find(']');
        if (close == std::string_view::npos)
            return Refuse(problem, "no \"]\" after the IPv6 address");
        address.host = std::string(rest.substr(1, close - 1));
        const auto after = rest.substr(close + 1);
        if (!after.empty() && !after.starts_with("::"))
            return Refuse(problem, "unexpected text after the IPv6 address");
        if (!after.empty()) {
            device = after.substr(2);
            if (device.empty()) return Refuse(problem, "empty device name");
        }
    } else {
        const auto separator = rest.find("::");
        address.host = std::string(rest.substr(0, separator));
        if (separator != std::string_view::npos) {
            device = rest.substr(separator + 2);
            if (device.empty()) return Refuse(problem, "empty device name");
        }
        if (address.host.find(':') != std::string::npos)
            return Refuse(problem, "an IPv6 host must be written in brackets");
    }
    if (address.host.empty()) return Refuse(problem, "no host");
    for (const char c : address.host)
        if (!IsHostCharacter(c))
            return Refuse(problem, "the host holds the character " + Printable({&c, 1}));
    if (!device.empty()) {
        // The device must be one visible word without ':'. With "scope::inst0" the device is
        // inst0, but "scope::inst0::x" is refused. Without a device name, device keeps its initial
        // value.
        if (!IsVisibleWord(device) || device.find(':') != std::string_view::npos)
            return Refuse(problem,
                          "the device name " + Quoted(device) + " is not a word like inst0");
        address.device = std::string(device);
    }
    return address;
}

std::optional<UsbtmcAddress> ParseUsb(std::string_view rest, std::string& problem) {
    // Here the ::INSTR suffix is optional, unlike for VXI-11 and serial resources.
    if (EndsWithNoCase(rest, "::INSTR")) rest.remove_suffix(7);
    UsbtmcAddress address;
    std::string_view fields[3];
    // Only the last field may lack a following "::". "0x1234::0x5678::SN42" gives three fields and
    // an empty rest, while "0x1234::0x5678" is refused.
    for (std::size_t i = 0; i < 3; ++i) {
        const auto separator = rest.find("::");
        fields[i] = rest.substr(0, separator);
        rest =
            separator == std::string_view::npos ? std::string_view{} : rest.substr(separator + 2);
        if (separator == std::string_view::npos && i < 2)
            return Refuse(problem, "expected a vendor id, a product id and a serial number");
    }
    if (!rest.empty()) return Refuse(problem, "unexpected text after the serial number");
    const auto vendor = ParseUsbId(fields[0]);
    const auto product = ParseUsbId(fields[1]);
    if (!vendor)
        return Refuse(problem, "the vendor id " + Quoted(fields[0]) + " is not a 16-bit number");
    if (!product)
        return Refuse(problem, "the product id " + Quoted(fields[1]) + " is not a 16-bit number");
    if (!IsVisibleWord(fields[2])) return Refuse(problem, "no serial number");
    // path is not set here; ResourceText writes the USB0 form only when path is empty.
    address.vendor = *vendor;
    address.product = *product;
    address.serial = std::string(fields[2]);
    return address;
}

std::optional<SerialAddress> ParseSerial(std::string_view rest, std::string& problem) {
    if (!EndsWithNoCase(rest, "::INSTR")) return Refuse(problem, "does not end with ::INSTR");
    rest.remove_suffix(7);
    // With a leading '/', the rest is a device path: "ASRL/dev/ttyUSB0::INSTR" gives /dev/ttyUSB0.
    if (rest.starts_with("/")) {
        if (!IsVisibleWord(rest))
            return Refuse(problem, "the device path holds a blank or control character");
        return SerialAddress{std::string(rest)};
    }
    // Port numbers count from 1: ASRL1 gives /dev/ttyS0 and ASRL256 gives /dev/ttyS255, while 0,
    // 257 and non-digits are refused.
    const auto number = ParseUnsigned<unsigned>(rest);
    if (!number || *number < 1 || *number > 256)
        return Refuse(problem,
                      "expected a device path or a port number from 1 (ASRL1 is /dev/ttyS0)");
    return SerialAddress{"/dev/ttyS" + std::to_string(*number - 1)};
}

}  // namespace

std::optional<ScpiResource> ParseScpiResource(std::string_view resource, std::string& error) {
    const std::string_view original = resource;
    resource = TrimBlanks(resource);
    std::string problem;
    std::optional<ScpiResource> parsed;
    std::string_view rest = resource;
    // The untrimmed text goes to ParseSocketResource, which trims it and writes its own message
    // without kForms.
    if (StartsWithNoCase(resource, "TCPIP") && EndsWithNoCase(resource, "::SOCKET")) {
        if (auto address = ParseSocketResource(original, error)) return ScpiResource(*address);
        return std::nullopt;
    }
    if (StartsWithNoCase(resource, "TCPIP") && EndsWithNoCase(resource, "::INSTR") &&
        TakeInterface(rest, "TCPIP")) {
        if (auto address = ParseVxi11(rest, problem)) parsed = *address;
    } else if (TakeInterface(rest, "USB")) {
        if (auto address = ParseUsb(rest, problem)) parsed = *address;
    } else if (StartsWithNoCase(resource, "ASRL")) {
        if (auto address = ParseSerial(resource.substr(4), problem)) parsed = *address;
    } else if (resource.starts_with("/")) {
        if (IsVisibleWord(resource)) {
            UsbtmcAddress address;
            address.path = std::string(resource);
            parsed = std::move(address);
        } else {
            problem = "the device path holds a blank or control character";
        }
    } else {
        problem = "not a resource this driver takes";
    }
    // Each failing branch leaves a problem for the message; on success, error is not written.
    if (!parsed)
        error = "resource " + Quoted(original) + ": " + problem + " (expected " +
                std::string(kForms) + ")";
    return parsed;
}

std::string ResourceText(const ScpiResource& resource) {
    // One call operator per alternative. std::visit fails to compile if ScpiResource gains an
    // alternative this struct does not handle.
    struct Text {
        std::string operator()(const SocketAddress& a) const {
            // A ':' in the host marks IPv6, which gets brackets so the "::" separators stay
            // unambiguous. The interface is always written as TCPIP0, and the port always appears.
            const bool v6 = a.host.find(':') != std::string::npos;
            return "TCPIP0::" + (v6 ? "[" + a.host + "]" : a.host) + "::" + std::to_string(a.port) +
                   "::SOCKET";
        }
        std::string operator()(const Vxi11Address& a) const {
            const bool v6 = a.host.find(':') != std::string::npos;
            return "TCPIP0::" + (v6 ? "[" + a.host + "]" : a.host) + "::" + a.device + "::INSTR";
        }
        std::string operator()(const UsbtmcAddress& a) const {
            // A device path is written as it is, matching the bare path ParseScpiResource accepts;
            // otherwise the ids are written through HexId.
            if (!a.path.empty()) return a.path;
            return "USB0::" + HexId(a.vendor) + "::" + HexId(a.product) + "::" + a.serial +
                   "::INSTR";
        }
        // /dev/ttyS0 becomes ASRL/dev/ttyS0::INSTR, which ParseSerial reads back as the same path.
        std::string operator()(const SerialAddress& a) const { return "ASRL" + a.path + "::INSTR"; }
    };
    return std::visit(Text{}, resource);
}

}  // namespace tqivi::scpi
