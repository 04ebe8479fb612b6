// The command line of tqdcpower, parsed into one request per command.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tqdcpower/bench_spec.h"

namespace tqivi::cli {

/// How events are shown: Auto redraws a live view on a terminal and prints lines otherwise.
enum class ViewMode { Auto, Lines, Json };

/// `help [COMMAND]`, `--help` anywhere in a command's options; command empty for the overview.
struct HelpRequest {
    std::string command;
};
struct VersionRequest {};
struct DemoOptions {
    /// Each of the two phases: before and after the trigger.
    std::chrono::milliseconds phase{3000};
    std::int32_t intervalMs = 250;
    ViewMode view = ViewMode::Auto;
};
struct ListOptions {
    bool json = false;
};
struct RunOptions {
    BenchSpec bench;
    /// Loop time to poll for after Configure (and the trigger); with --polls, polls × interval.
    std::chrono::milliseconds duration{3000};
    std::optional<std::int32_t> polls;
    bool trigger = false;
    bool strict = false;
    ViewMode view = ViewMode::Auto;
};

using CommandLine = std::variant<HelpRequest, VersionRequest, DemoOptions, ListOptions, RunOptions>;

/// A command line that cannot be run; what() names the option or value at fault.
class UsageError : public std::runtime_error {
public:
    UsageError(std::string command, const std::string& message)
        : std::runtime_error(message), command_(std::move(command)) {}
    /// The command whose usage applies; empty for the overview.
    const std::string& Command() const { return command_; }

private:
    std::string command_;
};

/// Parses the arguments after the program name. Throws UsageError.
CommandLine ParseCommandLine(const std::vector<std::string_view>& arguments);

}  // namespace tqivi::cli
