/*
 * Breaks a SCPI program message into commands, and each command into header nodes, a query mark
 * and parameters. SplitCommands cuts a line at ";" with SplitOutside, which skips separators
 * inside quotes or parentheses, and drops blank pieces. ParseCommand takes one such piece, strips
 * the trailing "?" and then either the "*" of a common command or a leading ":", checks each node,
 * and splits the rest at "," with the same helper.
 */
#include "serve/scpi_program.h"

#include "driver/scpi/scpi_syntax.h"
#include "text/ascii.h"

namespace tqivi::scpi {

namespace {

constexpr std::int32_t kSyntaxError = -102;

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

/// Splits text at separator where no quote is open and no parenthesis; false when a quote or a
/// parenthesis is left open or a ")" has no "(".
bool SplitOutside(std::string_view text, char separator, std::vector<std::string_view>& parts) {
    // quote holds the quote character now open ('\0' for none) and depth the open parentheses, so
    // "1,'a,b',(@1,2)" split at "," gives "1", "'a,b'" and "(@1,2)".
    char quote = '\0';
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote != '\0') {
            if (c == quote) quote = '\0';  // a doubled quote reopens at once: same effect
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            // A ")" with no "(" ends the split at once; parts keeps only the pieces found before
            // it.
            if (--depth < 0) return false;
        } else if (c == separator && depth == 0) {
            parts.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    // The last piece is always pushed, even when empty, so "A;" yields "A" and "".
    parts.push_back(text.substr(start));
    return quote == '\0' && depth == 0;
}

bool IsMnemonic(std::string_view word) {
    if (word.empty() || !IsLetter(word.front())) return false;
    for (const char c : word)
        if (!IsLetter(c) && !IsDigit(c) && c != '_') return false;
    return true;
}

}  // namespace

std::vector<std::string_view> SplitCommands(std::string_view line) {
    std::vector<std::string_view> parts;
    // The result is ignored; the pieces are still usable, and ParseCommand reports the open quote
    // or parenthesis as -102.
    SplitOutside(line, ';', parts);  // an open quote shows again when its command is parsed
    std::vector<std::string_view> commands;
    for (const auto part : parts)
        if (!Trim(part).empty()) commands.push_back(Trim(part));
    return commands;
}

std::int32_t ParseCommand(std::string_view text, ProgramCommand& command) {
    command = ProgramCommand{};
    text = Trim(text);
    // The header runs up to the first blank or tab; everything after it is the parameter text.
    std::size_t blank = 0;
    while (blank < text.size() && text[blank] != ' ' && text[blank] != '\t') ++blank;
    std::string_view header = text.substr(0, blank);
    const std::string_view rest = Trim(text.substr(blank));

    // The "?" is taken off before "*" or ":" is looked at, so "*IDN?" becomes a common query with
    // the one node "IDN".
    if (!header.empty() && header.back() == '?') {
        command.query = true;
        header.remove_suffix(1);
    }
    if (!header.empty() && header.front() == '*') {
        command.common = true;
        header.remove_prefix(1);
        for (const char c : header)
            if (!IsLetter(c)) return kSyntaxError;
        // "*" alone, or "*?", leaves no word and is a syntax error.
        if (header.empty()) return kSyntaxError;
        command.nodes.push_back(header);
    } else {
        if (!header.empty() && header.front() == ':') {
            command.absolute = true;
            header.remove_prefix(1);
        }
        // An empty node, as in "VOLT:" or "SOUR::VOLT", fails IsMnemonic, so "SOUR:VOLT" gives two
        // nodes and "VOLT:" gives -102.
        while (true) {
            const auto colon = header.find(':');
            const auto node = header.substr(0, colon);
            if (!IsMnemonic(node)) return kSyntaxError;
            command.nodes.push_back(node);
            if (colon == std::string_view::npos) break;
            header.remove_prefix(colon + 1);
        }
    }

    if (rest.empty()) return 0;
    std::vector<std::string_view> parameters;
    if (!SplitOutside(rest, ',', parameters)) return kSyntaxError;
    for (const auto parameter : parameters) {
        const auto trimmed = Trim(parameter);
        // An empty parameter, as in "VOLT 1,,2" or "VOLT 1,", is a syntax error rather than a
        // skipped value.
        if (trimmed.empty()) return kSyntaxError;
        command.parameters.push_back(trimmed);
    }
    return 0;
}

}  // namespace tqivi::scpi
