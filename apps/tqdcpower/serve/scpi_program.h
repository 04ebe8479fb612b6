// Splitting a SCPI program message (one line) into commands: header nodes, query mark, parameters.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace tqivi::scpi {

/// One command of a program message. The views point into the line it was parsed from.
struct ProgramCommand {
    bool common = false;    ///< "*IDN?": nodes holds the one word without "*"
    bool absolute = false;  ///< a leading ":" (the path starts at the root)
    bool query = false;
    std::vector<std::string_view> nodes;
    /// Trimmed of blanks; a quoted string keeps its quotes, a channel list its "(@...)".
    std::vector<std::string_view> parameters;
};

/// The commands of a line, split at ";" outside quotes and parentheses. Empty commands (";;",
/// a trailing ";") are left out.
std::vector<std::string_view> SplitCommands(std::string_view line);

/// Parses one command. Returns 0, or the SCPI error number for a command that is not
/// well-formed (-102 syntax error).
std::int32_t ParseCommand(std::string_view text, ProgramCommand& command);

}  // namespace tqivi::scpi
