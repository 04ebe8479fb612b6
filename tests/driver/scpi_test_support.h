// Helpers of the SCPI tests: a served instrument that records the lines it receives, a scripted
// fake instrument on a raw socket, and opening the SCPI driver on either.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "driver/scpi/scpi_supply.h"
#include "driver/specific/specific_driver.h"
#include "serve/scpi_server.h"

namespace tqivi::test {

inline std::string SocketResource(std::uint16_t port) {
    return "TCPIP0::127.0.0.1::" + std::to_string(port) + "::SOCKET";
}

/// A ScpiServer on a free loopback port, serving on its own thread, keeping every line it gets.
class ServedSupply {
public:
    explicit ServedSupply(std::string profile, std::string modelOptions = {},
                          const std::function<void(scpi::ScpiServerOptions&)>& adjust = {}) {
        scpi::ScpiServerOptions options;
        options.profile = std::move(profile);
        options.modelOptions = std::move(modelOptions);
        if (adjust) adjust(options);
        options.onLine = [this](std::string_view line) {
            const std::lock_guard lock(mutex_);
            lines_.emplace_back(line);
        };
        server_ = std::make_unique<scpi::ScpiServer>(std::move(options));
        server_->Start();
    }

    scpi::ScpiServer& Server() { return *server_; }
    std::string Resource() const { return SocketResource(server_->Port()); }
    /// The lines received since the last call.
    std::vector<std::string> TakeLines() {
        const std::lock_guard lock(mutex_);
        return std::exchange(lines_, {});
    }

private:
    std::mutex mutex_;
    std::vector<std::string> lines_;
    std::unique_ptr<scpi::ScpiServer> server_;
};

/// An instrument that answers each line it receives by a script, one client at a time.
class FakeInstrument {
public:
    struct Answer {
        std::string bytes;    ///< sent as they are, line end included or not
        bool close = false;   ///< close the connection after sending
        std::string later{};  ///< sent after a pause, in a segment of its own
        std::chrono::milliseconds pause{20};
        int repeat = 1;  ///< how often later is sent, each after its pause
    };
    using Script = std::function<Answer(const std::string& line)>;

    explicit FakeInstrument(Script script) : script_(std::move(script)) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (listen_ < 0 || ::bind(listen_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
            ::listen(listen_, 4) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            throw std::runtime_error("fake instrument: cannot listen");
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { Run(); });
    }
    ~FakeInstrument() {
        ::shutdown(listen_, SHUT_RDWR);
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
            if (client_ >= 0) ::shutdown(client_, SHUT_RDWR);
        }
        thread_.join();
        ::close(listen_);
    }

    std::string Resource() const { return SocketResource(port_); }
    /// Waits until `later` has been sent count times in all (false after limit): once sent on
    /// loopback, it has been received, whatever the host does next.
    bool WaitForLater(int count, std::chrono::milliseconds limit = std::chrono::seconds(10)) const {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (laterSent_.load() < count) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }

private:
    void Run() {
        while (true) {
            const int fd = ::accept(listen_, nullptr, nullptr);
            if (fd < 0) return;
            {
                const std::lock_guard lock(mutex_);
                if (stopping_) {
                    ::close(fd);
                    return;
                }
                client_ = fd;
            }
            Converse(fd);
            const std::lock_guard lock(mutex_);
            ::close(fd);
            client_ = -1;
        }
    }
    void Converse(int fd) {
        std::string input;
        char chunk[4096];
        while (true) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) return;
            input.append(chunk, static_cast<std::size_t>(n));
            for (auto end = input.find('\n'); end != std::string::npos; end = input.find('\n')) {
                const std::string line = input.substr(0, end);
                input.erase(0, end + 1);
                const Answer answer = script_(line);
                if (!answer.bytes.empty())
                    ::send(fd, answer.bytes.data(), answer.bytes.size(), MSG_NOSIGNAL);
                for (int r = 0; r < answer.repeat && !answer.later.empty(); ++r) {
                    std::this_thread::sleep_for(answer.pause);
                    if (::send(fd, answer.later.data(), answer.later.size(), MSG_NOSIGNAL) < 0)
                        return;
                    ++laterSent_;
                }
                if (answer.close) return;
            }
        }
    }

    Script script_;
    int listen_ = -1;
    std::uint16_t port_ = 0;
    std::mutex mutex_;
    int client_ = -1;
    bool stopping_ = false;
    std::atomic<int> laterSent_{0};
    std::thread thread_;
};

/// The outcome of OpenScpiSupply.
struct Opened {
    ViStatus status = VI_SUCCESS;
    std::unique_ptr<ISpecificDriver> session;
    std::string elaboration;
};

inline Opened OpenScpi(const std::string& resource, const std::string& options,
                       bool idQuery = false, bool reset = false) {
    Opened opened;
    const DriverSetup setup{"Bench", resource, options, idQuery, reset};
    opened.status = OpenScpiSupply(setup, opened.session, opened.elaboration);
    return opened;
}

/// The session's error elaboration.
inline std::string Elaboration(ISpecificDriver& session) {
    std::string text;
    session.GetAttributeViString("", IVIDCPWR_ATTR_ERROR_ELABORATION, text);
    return text;
}

}  // namespace tqivi::test
