// PrivateBus: a session bus of its own and the shared session server on it, for the tests and
// the benchmark of the session server; both stop when it goes.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace tqivi::test {

/// A program started with its standard output on a pipe; stopped with SIGTERM when dropped.
class ChildProgram {
public:
    explicit ChildProgram(std::vector<std::string> args) {
        int out[2];
        if (::pipe(out) != 0) throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            std::vector<char*> argv;
            for (auto& arg : args) argv.push_back(arg.data());
            argv.push_back(nullptr);
            ::execvp(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        output_ = ::fdopen(out[0], "r");
    }
    ChildProgram(const ChildProgram&) = delete;
    ChildProgram& operator=(const ChildProgram&) = delete;
    ~ChildProgram() { Stop(SIGTERM); }

    /// The next line it prints; empty when it ended.
    std::string Line() {
        char line[512];
        return std::fgets(line, sizeof line, output_) != nullptr ? line : "";
    }
    void Stop(int signal) {
        if (pid_ > 0) {
            ::kill(pid_, signal);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
        if (output_ != nullptr) std::fclose(output_);
        output_ = nullptr;
    }

private:
    pid_t pid_ = -1;
    std::FILE* output_ = nullptr;
};

/// A private session bus in a folder of its own, made this process's session bus
/// (DBUS_SESSION_BUS_ADDRESS), and tqsessiond on it once StartServer is called.
class PrivateBus {
public:
    explicit PrivateBus(std::string name)
        : folder_(std::filesystem::temp_directory_path() /
                  (name + "-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(folder_);
        const std::string address = "unix:path=" + (folder_ / "bus").string();
        bus_ = std::make_unique<ChildProgram>(std::vector<std::string>{
            "dbus-daemon", "--session", "--address=" + address, "--nofork", "--print-address=1"});
        bus_->Line();  // the address, once it listens
        ::setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    ~PrivateBus() {
        server_.reset();
        bus_.reset();
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }

    const std::filesystem::path& Folder() const { return folder_; }
    /// Starts the server (the program given) and waits until it owns its name; returns whether
    /// it said so.
    bool StartServer(const std::string& program) {
        server_ = std::make_unique<ChildProgram>(std::vector<std::string>{program});
        return server_->Line().find("serving") != std::string::npos;
    }
    /// SIGKILL: the server goes without a word to its clients.
    void KillServer() { server_->Stop(SIGKILL); }

private:
    std::filesystem::path folder_;
    std::unique_ptr<ChildProgram> bus_;
    std::unique_ptr<ChildProgram> server_;
};

}  // namespace tqivi::test
