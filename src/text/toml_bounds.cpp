#include "tqivi/toml_bounds.h"

#include <algorithm>
#include <vector>

namespace tqivi {

namespace {

/// Walks a TOML text once, keeping the depth of the value or key being read.
class BoundsScanner {
public:
    BoundsScanner(std::string_view text, const TomlBounds& bounds)
        : text_(text), bounds_(bounds), keyLimit_(KeyLimit(bounds, text.size())) {}

    std::optional<TomlExcess> Scan() {
        while (!excess_ && at_ < text_.size()) Step(text_[at_]);
        return excess_;
    }

private:
    /// An inline table ('{') or an array ('['), and the depth of what it holds.
    struct Frame {
        char kind;
        std::size_t depth;
    };

    void Step(char c) {
        if (c == '\n') {
            NewLine(at_);
            if (frames_.empty()) {
                lineStart_ = true;
                inKey_ = true;
                dots_ = 0;
            }
        } else if (c == '#') {
            while (at_ < text_.size() && text_[at_] != '\n') ++at_;
            return;
        } else if (c == '"' || c == '\'') {
            lineStart_ = false;
            SkipString(c);
            return;
        } else if (c == '[' && lineStart_ && frames_.empty()) {
            Header();
            return;
        } else if (c != ' ' && c != '\t' && c != '\r') {
            lineStart_ = false;
            if (inKey_)
                KeyCharacter(c);
            else
                ValueCharacter(c);
        }
        ++at_;
    }

    /// Counts the line that the '\n' at newline ends.
    void NewLine(std::size_t newline) {
        ++line_;
        lineBegin_ = newline + 1;
    }

    std::size_t Base() const { return frames_.empty() ? header_ : frames_.back().depth; }

    void KeyCharacter(char c) {
        if (c == '.') {
            ++dots_;
        } else if (c == '=') {
            valueDepth_ = Base() + dots_ + 1;
            inKey_ = false;
            dots_ = 0;
            if (Deeper(valueDepth_)) return;
            CountKey();
        } else if (c == '}' && !frames_.empty()) {  // an empty inline table
            Close();
        }
    }

    void ValueCharacter(char c) {
        if (c == '{' || c == '[') {
            const std::size_t depth = c == '{' ? valueDepth_ : valueDepth_ + 1;
            if (Deeper(depth)) return;
            frames_.push_back({c, depth});
            inKey_ = c == '{';
            valueDepth_ = depth;
        } else if (c == ',' && !frames_.empty()) {
            inKey_ = frames_.back().kind == '{';
            valueDepth_ = frames_.back().depth;
        } else if ((c == '}' || c == ']') && !frames_.empty()) {
            Close();
        }
    }

    void Close() {
        frames_.pop_back();
        inKey_ = false;
        if (!frames_.empty()) valueDepth_ = frames_.back().depth;
    }

    /// `[a.b]` or `[[a.b]]`: the depth the keys below it start from.
    void Header() {
        const std::uint32_t column = Column();
        std::size_t depth = 1;
        ++at_;
        if (at_ < text_.size() && text_[at_] == '[') {
            ++depth;  // an array of tables: its elements lie one level deeper
            ++at_;
        }
        while (at_ < text_.size() && text_[at_] != ']' && text_[at_] != '\n') {
            const char c = text_[at_];
            if (c == '"' || c == '\'') {
                SkipString(c);
                continue;
            }
            if (c == '.') ++depth;
            ++at_;
        }
        lineStart_ = false;
        header_ = depth;
        if (depth > bounds_.depth) {
            Exceed(column, "tables nested " + std::to_string(depth) + " deep, more than the " +
                               std::to_string(bounds_.depth) + " levels this file may hold");
            return;
        }
        CountKey();
    }

    /// Moves past the string that starts at at_, counting the lines of a multi-line one.
    void SkipString(char quote) {
        const std::string_view three = quote == '"' ? "\"\"\"" : "'''";
        const bool triple = text_.compare(at_, 3, three) == 0;
        const std::string_view stops = quote == '"' ? "\"\\\n" : "'\n";
        at_ += triple ? 3 : 1;
        for (;;) {
            at_ = std::min(text_.find_first_of(stops, at_), text_.size());
            if (at_ == text_.size()) return;
            const char c = text_[at_];
            if (c == '\\') {  // an escape: the character after it is not the end
                if (at_ + 1 < text_.size() && text_[at_ + 1] == '\n') NewLine(at_ + 1);
                at_ += 2;
            } else if (c == '\n') {
                if (!triple) return;  // the parser refuses an unclosed string
                NewLine(at_++);
            } else if (!triple) {
                ++at_;
                return;
            } else if (text_.compare(at_, 3, three) == 0) {
                // A closing """ may be followed by up to two more quotes of the text.
                for (at_ += 3; at_ < text_.size() && text_[at_] == quote;) ++at_;
                return;
            } else {
                ++at_;
            }
        }
    }

    bool Deeper(std::size_t depth) {
        if (depth <= bounds_.depth) return false;
        Exceed(Column(), "keys nested " + std::to_string(depth) + " deep, more than the " +
                             std::to_string(bounds_.depth) + " levels this file may hold");
        return true;
    }

    void CountKey() {
        if (++keys_ <= keyLimit_) return;
        std::string problem =
            "more than the " + std::to_string(keyLimit_) + " keys and tables this file may hold";
        if (keyLimit_ < bounds_.keys)
            problem += " at its size (one for every " + std::to_string(bounds_.bytesPerKey) +
                       " bytes, at least " + std::to_string(kKeysInAnyText) + ")";
        Exceed(Column(), std::move(problem));
    }

    std::uint32_t Column() const { return static_cast<std::uint32_t>(at_ - lineBegin_ + 1); }

    void Exceed(std::uint32_t column, std::string problem) {
        excess_ = TomlExcess{line_, column, std::move(problem)};
    }

    std::string_view text_;
    TomlBounds bounds_;
    std::size_t keyLimit_;
    std::size_t at_ = 0;
    std::uint32_t line_ = 1;
    std::size_t lineBegin_ = 0;
    bool lineStart_ = true;  // nothing but blanks yet on this line, outside any value
    bool inKey_ = true;
    std::size_t dots_ = 0;        // in the key being read
    std::size_t header_ = 0;      // depth of the last [table]
    std::size_t valueDepth_ = 0;  // of the value being read
    std::size_t keys_ = 0;
    std::vector<Frame> frames_;
    std::optional<TomlExcess> excess_;
};

}  // namespace

std::size_t KeyLimit(const TomlBounds& bounds, std::size_t textSize) {
    const std::size_t bySize = textSize / std::max<std::size_t>(bounds.bytesPerKey, 1);
    return std::min(bounds.keys, std::max(kKeysInAnyText, bySize));
}

std::optional<TomlExcess> FindTomlExcess(std::string_view text, const TomlBounds& bounds) {
    return BoundsScanner(text, bounds).Scan();
}

}  // namespace tqivi
