// Each command's help is made from the option table its parser reads: walking the tables, every
// option the parser takes is in the help, every option the help lists is taken, and the
// descriptions stand in one column.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "tqdcpower/arguments.h"
#include "tqdcpower/usage.h"

namespace tqivi::cli {
namespace {

constexpr std::string_view kTableCommands[] = {"demo",    "list",     "run",  "serve", "set",
                                               "measure", "identify", "scpi", "errors"};

/// The command line up to its options: the operands the command needs first.
std::vector<std::string_view> Start(std::string_view command) {
    if (command == "scpi") return {command, "Served", "*IDN?"};
    if (command == "identify" || command == "errors") return {command, "Served"};
    return {command};
}

/// The option rows of a help's "options:" section: each one's name and the column where its
/// description starts; continuation lines must reach that column.
struct HelpRows {
    std::set<std::string> names;
    std::set<std::size_t> columns;
    std::vector<std::string> shortContinuations;
};

HelpRows ReadHelp(const std::string& help) {
    HelpRows rows;
    std::istringstream in(help);
    bool options = false;
    std::size_t column = 0;
    for (std::string line; std::getline(in, line);) {
        if (line == "options:") {
            options = true;
        } else if (options && line.starts_with("  --")) {
            const std::size_t end = line.find(' ', 2);
            rows.names.insert(line.substr(2, end - 2));
            column = line.find_first_not_of(' ', line.find("  ", end));
            rows.columns.insert(column);
        } else if (options && line.starts_with("  ")) {
            if (line.find_first_not_of(' ') < column) rows.shortContinuations.push_back(line);
        } else {
            options = false;
        }
    }
    return rows;
}

TEST(CommandHelp, ListsExactlyTheOptionsTheParserTakesInOneColumn) {
    for (const std::string_view command : kTableCommands) {
        SCOPED_TRACE(command);
        const auto table = CommandOptions(command);
        ASSERT_FALSE(table.empty());
        std::set<std::string> names{"--help"};
        for (const OptionRow& row : table) {
            names.insert(std::string(row.name));
            // The parser takes it: whatever it says then, it does not call it unknown.
            auto arguments = Start(command);
            arguments.push_back(row.name);
            try {
                ParseCommandLine(arguments);
            } catch (const UsageError& e) {
                EXPECT_EQ(std::string(e.what()).find("unknown option"), std::string::npos)
                    << row.name << ": " << e.what();
            }
        }
        auto unknown = Start(command);
        unknown.push_back("--no-such-option");
        EXPECT_THROW(ParseCommandLine(unknown), UsageError);

        const HelpRows help = ReadHelp(UsageText(command));
        EXPECT_EQ(help.names, names);
        EXPECT_EQ(help.columns.size(), 1u) << UsageText(command);
        EXPECT_TRUE(help.shortContinuations.empty()) << help.shortContinuations.front();
    }
}

TEST(CommandHelp, RunListsChannelKeysUnderItsDescription) {
    const std::string help = UsageText("run");
    const auto channel = help.find("  --channel SETTINGS");
    const auto keys = help.find("v=VOLTS", channel);
    ASSERT_NE(keys, std::string::npos) << help;
    const auto description = help.find("an output, repeatable", channel);
    const auto lineStart = help.rfind('\n', keys) + 1;
    // The key table is indented two blanks past the description's column.
    EXPECT_EQ(keys - lineStart, description - channel + 2) << help;
}

}  // namespace
}  // namespace tqivi::cli
