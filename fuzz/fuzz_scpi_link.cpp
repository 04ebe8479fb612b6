// Fuzz target: the driver's line reader and its getting back in step, against a scripted
// instrument on a loopback socket. Every call ends by its deadline, no reply holds a line end
// or is an unsolicited line, and every line set aside is one.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "driver/scpi/scpi_link.h"
#include "driver/scpi/scpi_transport.h"

namespace {

using tqivi::scpi::ScpiLink;
using tqivi::scpi::ScpiTransport;
using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kTimeout{3};
/// What the instrument sends is cut into answers at this byte.
constexpr char kAnswerEnd = '\x1f';

void Check(bool condition) {
    if (!condition) std::abort();
}

/// A loopback listener made once for the whole run.
int Listener(std::uint16_t& port) {
    static std::uint16_t listening = 0;
    static const int fd = [] {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        Check(s >= 0 && ::bind(s, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
              ::listen(s, 1) == 0 &&
              ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length) == 0);
        listening = ntohs(address.sin_port);
        return s;
    }();
    port = listening;
    return fd;
}

/// The instrument: the first answer as soon as the driver connects (a greeting, or stale
/// lines), then the next one for each line it receives, whatever the line.
void Instrument(int listener, std::vector<std::string> answers) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    std::size_t next = 0;
    const auto answer = [&] {
        if (next < answers.size()) {
            const std::string& bytes = answers[next++];
            ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        }
    };
    answer();
    char chunk[512];
    for (ssize_t n; (n = ::recv(fd, chunk, sizeof chunk, 0)) > 0;)
        for (ssize_t i = 0; i < n; ++i)
            if (chunk[i] == '\n') answer();
    ::close(fd);
}

/// One call of the link: within its deadline, plus room for a loaded machine.
template <class Call>
ScpiLink::Result Timed(Call&& call) {
    const auto start = Clock::now();
    const ScpiLink::Result result = call();
    Check(Clock::now() - start < kTimeout + std::chrono::seconds(2));
    return result;
}

void CheckReply(ScpiLink::Result result, const std::string& reply, std::string_view unsolicited) {
    Check(reply.find('\n') == std::string::npos);
    if (result == ScpiLink::Result::Ok && !unsolicited.empty())
        Check(!reply.starts_with(unsolicited));
    if (result != ScpiLink::Result::Ok) Check(reply.empty() || result == ScpiLink::Result::Unasked);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte: whether the instrument marks unasked lines with "**".
    const std::string unsolicited = (data[0] & 1) != 0 ? "**" : "";
    std::vector<std::string> answers(1);
    for (std::size_t i = 1; i < size; ++i) {
        if (static_cast<char>(data[i]) == kAnswerEnd)
            answers.emplace_back();
        else
            answers.back() += static_cast<char>(data[i]);
    }

    std::uint16_t port = 0;
    const int listener = Listener(port);
    std::thread instrument(Instrument, listener, answers);
    auto transport = std::make_unique<ScpiTransport>();
    const bool connected =
        transport->Connect("127.0.0.1", port, kTimeout) == ScpiTransport::Result::Ok;
    if (!connected) {
        instrument.join();
        return 0;
    }
    ScpiLink link(std::move(transport), unsolicited);
    link.SetIdentity("MAKER,MODEL,1,1.0");

    std::string reply;
    const std::string group[] = {"INST:NSEL 1", "VOLT?"};
    const std::string probe[] = {"VOLT? MAX", "SYST:ERR?"};
    CheckReply(Timed([&] { return link.Ask("MEAS:VOLT?", reply); }), reply, unsolicited);
    CheckReply(Timed([&] { return link.Ask(group, reply); }), reply, unsolicited);
    Timed([&] { return link.Send("*CLS"); });
    CheckReply(Timed([&] { return link.Ask(probe, reply, false); }), reply, unsolicited);
    CheckReply(Timed([&] { return link.ReadReply(reply); }), reply, unsolicited);
    link.LoseStep();
    CheckReply(Timed([&] { return link.Ask("MEAS:CURR?", reply); }), reply, unsolicited);
    for (const auto& notice : link.TakeNotices())
        Check(!unsolicited.empty() && notice.starts_with(unsolicited));
    link.Close();
    instrument.join();
    return 0;
}
