// The usage texts of tqdcpower and its commands.
#pragma once

#include <string>
#include <string_view>

namespace tqivi::cli {

/// The text for command ("demo", "list", "run", "bench", "bench config", ..., "help"); the
/// overview for "" or an unknown name. A command with an option table (CommandOptions) gets its
/// options section from that table.
std::string UsageText(std::string_view command);

/// The options section generated from command's option table, --help last: "options:", then
/// one row per option with its description in one column.
std::string OptionsHelp(std::string_view command);

}  // namespace tqivi::cli
