// Tables of command lines for the parser tests: the ones it accepts, with what it makes of them,
// and the ones it refuses, with its message and the command whose usage applies.
#pragma once

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tqdcpower/arguments.h"

namespace tqivi::cli::test {

struct ParsedCase {
    std::vector<std::string_view> args;
    std::string expected;  ///< the request as summary gives it
};

struct RefusedCase {
    std::vector<std::string_view> args;
    std::string command;
    std::string message;
};

inline std::string Joined(const std::vector<std::string_view>& args) {
    std::string line;
    for (const auto arg : args) line.append(arg).append(" ");
    return line;
}

template <class Summarize>
void ExpectParsed(std::span<const ParsedCase> cases, Summarize&& summary) {
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        try {
            EXPECT_EQ(summary(ParseCommandLine(c.args)), c.expected);
        } catch (const UsageError& error) {
            ADD_FAILURE() << "refused: " << error.what();
        }
    }
}

inline void ExpectRefused(std::span<const RefusedCase> cases) {
    for (const auto& c : cases) {
        SCOPED_TRACE(Joined(c.args));
        try {
            ParseCommandLine(c.args);
            ADD_FAILURE() << "accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(error.what(), c.message);
            EXPECT_EQ(error.Command(), c.command);
        }
    }
}

}  // namespace tqivi::cli::test
