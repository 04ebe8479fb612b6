// ServeProcess: `tqdcpower serve` as a child process, for tests that need the served supply
// as a program of its own (killed and started again, or driven by the commands).
#pragma once

#ifdef TQDCPOWER_PROGRAM

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <string>

namespace tqivi::test {

/// `tqdcpower serve` as a child process, with the port it reports in its banner.
class ServeProcess {
public:
    /// Starts the program on port (0: a free one) with the profile and waits for its banner.
    explicit ServeProcess(int port, std::string profile = "TQ-DUAL-2") {
        int out[2];
        if (::pipe(out) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            const std::string portText = std::to_string(port);
            const char* argv[] = {TQDCPOWER_PROGRAM, "serve",         "--port", portText.c_str(),
                                  "--profile",       profile.c_str(), nullptr};
            ::execv(argv[0], const_cast<char* const*>(argv));
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = out[0];
        port_ = ReadPort();
    }
    ServeProcess(const ServeProcess&) = delete;
    ServeProcess& operator=(const ServeProcess&) = delete;
    ~ServeProcess() {
        Kill();
        if (output_ >= 0) ::close(output_);
    }

    /// The port it serves on; 0 when it did not start.
    int Port() const { return port_; }
    /// SIGKILL: no goodbye to its clients.
    void Kill() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    int ReadPort() {
        std::string banner;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        const std::regex port("port ([0-9]+)");
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd wait{output_, POLLIN, 0};
            if (::poll(&wait, 1, 200) <= 0) continue;
            char buffer[256];
            const ssize_t n = ::read(output_, buffer, sizeof buffer);
            if (n <= 0) return 0;
            banner.append(buffer, static_cast<std::size_t>(n));
            std::smatch found;
            if (std::regex_search(banner, found, port)) return std::stoi(found[1]);
        }
        return 0;
    }

    pid_t pid_ = -1;
    int output_ = -1;
    int port_ = 0;
};

}  // namespace tqivi::test

#endif
