#include "shared/bench_file.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include <toml++/toml.h>

#include "shared/bench_components.h"
#include "shared/plain_text.h"
#include "tqivi/error.h"
#include "tqivi/toml_bounds.h"

namespace tqivi::cli {

namespace {

constexpr std::string_view kHeader =
    "# tqdcpower bench file: the saved state of one TQIviDCPower control, the property bag its\n"
    "# host keeps. Change it with `tqdcpower bench ...` or by hand (docs/bench-file.md): comment\n"
    "# lines above a key and keys the control does not know are kept when it is rewritten.\n";
/// The header of a host's state (a bag that counts components).
constexpr std::string_view kHostHeader =
    "# tqdesk host state: the desktop host's mode and components, each component's property bag\n"
    "# nested under Component_Item<i>_Bag. tqdesk changes it; `tqdcpower bench show FILE` shows\n"
    "# it and `tqdcpower run --bench FILE --component NAME` runs one component\n"
    "# (docs/bench-file.md).\n";

// The inline tables that spell the values plain TOML has no type for.
constexpr std::string_view kBytesWord = "bytes";
constexpr std::string_view kInt16Word = "int16";
constexpr std::string_view kTextBytesWord = "text-bytes";
constexpr std::string_view kFloatBitsWord = "float-bits";

/// Bags nested deeper stay byte arrays, well inside the nesting toml++ reads.
constexpr int kMaxNesting = 16;

/// What a bench file may hold, checked before the TOML parser sees the text, so that neither it
/// nor the reader below runs out of stack or takes many times the file's size in memory (each
/// key costs about 460 bytes while it is read). The writer nests at most kMaxNesting bags, well
/// inside the depth; its lines average 40 bytes and more, above the 32 a key must bring.
constexpr TomlBounds kBounds{.depth = 32, .keys = kMaxSavedFileSize / 64, .bytesPerKey = 32};

/// The bit pattern toml++ gives `nan`; any other NaN is written by its bits.
constexpr std::uint64_t kPlainNan = 0x7FF8000000000000;

constexpr char kBase64Digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/// The bytes in base64, in quotes: its digits need no escape.
std::string QuotedBase64(std::span<const std::uint8_t> bytes) {
    std::string text((bytes.size() + 2) / 3 * 4 + 2, '=');
    text.front() = '"';
    text.back() = '"';
    std::size_t out = 1;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t group = std::uint32_t{bytes[i]} << 16;
        if (n > 1) group |= std::uint32_t{bytes[i + 1]} << 8;
        if (n > 2) group |= bytes[i + 2];
        for (std::size_t k = 0; k <= n; ++k)
            text[out + k] = kBase64Digits[(group >> (18 - 6 * k)) & 0x3F];
        out += 4;
    }
    return text;
}

/// The value of each base64 digit, 0xFF for any other byte.
constexpr std::array<std::uint8_t, 256> kBase64Values = [] {
    std::array<std::uint8_t, 256> values{};
    values.fill(0xFF);
    for (std::uint8_t i = 0; i < 64; ++i) values[static_cast<unsigned char>(kBase64Digits[i])] = i;
    return values;
}();

/// Padded base64 without blanks; none for anything else.
std::optional<PropertyBytes> FromBase64(std::string_view text) {
    if (text.size() % 4 != 0) return std::nullopt;
    const std::size_t padding =
        text.ends_with("==") ? 2 : static_cast<std::size_t>(text.ends_with("="));
    PropertyBytes bytes(text.size() / 4 * 3 - padding);
    std::uint32_t group = 0;
    std::size_t out = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t digit = 0;
        if (i < text.size() - padding) {
            digit = kBase64Values[static_cast<unsigned char>(text[i])];
            if (digit == 0xFF) return std::nullopt;
        }
        group = (group << 6) | digit;
        if (i % 4 == 3) {
            for (int k = 0; k < 3 && out < bytes.size(); ++k)
                bytes[out++] = static_cast<std::uint8_t>(group >> (16 - 8 * k));
            group = 0;
        }
    }
    return bytes;
}

/// A TOML basic string: a JSON string is one (the same escapes, control characters included).
std::string TomlString(std::string_view text) { return JsonString(text); }

/// A key as TOML writes it: bare when it can be, else quoted.
std::string TomlKey(std::string_view key) {
    const bool bare = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
               c == '_' || c == '-';
    });
    return bare ? std::string(key) : TomlString(key);
}

std::string Wrapped(std::string_view word, const std::string& value) {
    return "{ " + std::string(word) + " = " + value + " }";
}

std::string FloatText(double value) {
    if (std::isnan(value)) {
        const auto bits = std::bit_cast<std::uint64_t>(value);
        if (bits == kPlainNan) return "nan";
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(bits));
        return Wrapped(kFloatBitsWord, TomlString(hex));
    }
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, result.ptr);
    // TOML reads a number without a point or an exponent as an integer.
    if (text.find_first_of(".e") == std::string::npos) text += ".0";
    return text;
}

/// The bag a byte array holds, when it is one that TOML can spell as a table.
std::optional<CPropertyBag> NestedBag(const PropertyBytes& bytes, int depth) {
    if (bytes.empty() || depth >= kMaxNesting) return std::nullopt;
    CPropertyBag bag;
    try {
        bag.SetContents(bytes);
    } catch (const TQIviError&) {
        return std::nullopt;
    }
    const auto keys = bag.Keys();
    if (!std::all_of(keys.begin(), keys.end(), IsUtf8)) return std::nullopt;
    return bag;
}

/// Writes a bag key by key in its order; a nested bag becomes dotted keys under its own key,
/// set off by blank lines.
class TextWriter {
public:
    TextWriter(std::string& text, const KeyComments& comments) : text_(text), comments_(comments) {}

    void Bag(const CPropertyBag& bag, const std::string& prefix, const KeyPath& path, int depth) {
        for (const std::string& key : bag.Keys()) {
            if (!IsUtf8(key))
                throw std::invalid_argument("key " + Quoted(OneLine(key)) +
                                            " is not UTF-8 text, which a bench file cannot hold");
            const std::string name = prefix + TomlKey(key);
            path_ = path;
            path_.push_back(key);
            std::visit([&](const auto& value) { Value(name, value, depth); },
                       bag.ReadProperty(key, std::string()));
        }
    }

private:
    void Line(const std::string& name, const std::string& value) {
        if (blankFirst_) text_ += '\n';
        blankFirst_ = false;
        if (const auto comment = comments_.above.find(path_); comment != comments_.above.end())
            text_ += comment->second;
        text_ += name + " = " + value;
        if (const auto comment = comments_.after.find(path_); comment != comments_.after.end())
            text_ += "  " + comment->second;
        text_ += '\n';
    }

    void Value(const std::string& name, const std::string& value, int) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.data());
        Line(name, IsUtf8(value)
                       ? TomlString(value)
                       : Wrapped(kTextBytesWord, QuotedBase64(std::span(bytes, value.size()))));
    }
    void Value(const std::string& name, double value, int) { Line(name, FloatText(value)); }
    void Value(const std::string& name, std::int32_t value, int) {
        Line(name, std::to_string(value));
    }
    void Value(const std::string& name, std::int16_t value, int) {
        Line(name, Wrapped(kInt16Word, std::to_string(value)));
    }
    void Value(const std::string& name, bool value, int) { Line(name, value ? "true" : "false"); }
    void Value(const std::string& name, const PropertyBytes& value, int depth) {
        if (const auto nested = NestedBag(value, depth)) {
            blankFirst_ = true;
            const KeyPath path = path_;
            Bag(*nested, name + ".", path, depth + 1);
            blankFirst_ = true;
        } else {
            Line(name, Wrapped(kBytesWord, QuotedBase64(value)));
        }
    }

    std::string& text_;
    const KeyComments& comments_;
    KeyPath path_;            // of the key being written
    bool blankFirst_ = true;  // after the header
};

// ---- reading ------------------------------------------------------------------------------

FilePlace PlaceOf(const toml::source_region& region) {
    return {region.begin.line, region.begin.column};
}

std::string_view TypeName(toml::node_type type) {
    switch (type) {
        case toml::node_type::array:
            return "an array";
        case toml::node_type::date:
            return "a date";
        case toml::node_type::time:
            return "a time";
        case toml::node_type::date_time:
            return "a date-time";
        default:
            return "a value of unknown type";
    }
}

/// Builds the bag a TOML table spells; the place of every key goes to places.
class TableReader {
public:
    TableReader(std::string_view source, std::map<KeyPath, FilePlace>& places)
        : source_(source), places_(places) {}

    CPropertyBag Table(const toml::table& table, const KeyPath& path) {
        // toml++ keeps keys sorted; the bag keeps the file's order.
        std::vector<std::pair<const toml::key*, const toml::node*>> members;
        for (const auto& [key, node] : table) members.emplace_back(&key, &node);
        std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
            const auto& x = a.first->source().begin;
            const auto& y = b.first->source().begin;
            return std::pair(x.line, x.column) < std::pair(y.line, y.column);
        });
        CPropertyBag bag;
        for (const auto& [key, node] : members) {
            KeyPath keyPath = path;
            keyPath.push_back(std::string(key->str()));
            places_[keyPath] = PlaceOf(key->source());
            bag.WriteProperty(key->str(), Value(*node, keyPath));
        }
        return bag;
    }

private:
    [[noreturn]] void Fail(const toml::node& node, const KeyPath& path,
                           std::string_view problem) const {
        throw BenchFileError(PlacedMessage(source_, PlaceOf(node.source()),
                                           Quoted(path.back()) + " " + std::string(problem)));
    }

    PropertyValue Value(const toml::node& node, const KeyPath& path) {
        switch (node.type()) {
            case toml::node_type::string:
                return node.as_string()->get();
            case toml::node_type::floating_point:
                return node.as_floating_point()->get();
            case toml::node_type::boolean:
                return node.as_boolean()->get();
            case toml::node_type::integer: {
                const std::int64_t value = node.as_integer()->get();
                if (value < std::numeric_limits<std::int32_t>::min() ||
                    value > std::numeric_limits<std::int32_t>::max())
                    Fail(node, path,
                         "is " + std::to_string(value) +
                             ", outside the 32-bit integers (-2147483648 to 2147483647)");
                return static_cast<std::int32_t>(value);
            }
            case toml::node_type::table: {
                const toml::table& table = *node.as_table();
                if (table.is_inline() && table.size() == 1) {
                    // The iterator holds what it points at: keep it while it is used.
                    const auto only = table.begin();
                    if (const auto value = Spelled(only->first.str(), only->second, path))
                        return *value;
                }
                return Table(table, path).Contents();
            }
            default:
                Fail(node, path,
                     "is " + std::string(TypeName(node.type())) +
                         ": a bench file holds text, numbers, booleans and tables");
        }
    }

    /// The values of the one-key inline tables; none for another key (a nested bag).
    std::optional<PropertyValue> Spelled(std::string_view word, const toml::node& node,
                                         const KeyPath& path) const {
        const auto text = [&](std::string_view needs) {
            if (!node.is_string()) Fail(node, path, "needs " + std::string(needs));
            return std::string_view(node.as_string()->get());
        };
        if (word == kBytesWord || word == kTextBytesWord) {
            const auto bytes = FromBase64(text("base64 text in quotes for " + std::string(word)));
            if (!bytes) Fail(node, path, "holds no valid base64 text for " + std::string(word));
            if (word == kBytesWord) return *bytes;
            return std::string(bytes->begin(), bytes->end());
        }
        if (word == kInt16Word) {
            const auto* integer = node.as_integer();
            if (integer == nullptr || integer->get() < std::numeric_limits<std::int16_t>::min() ||
                integer->get() > std::numeric_limits<std::int16_t>::max())
                Fail(node, path, "needs a whole number from -32768 to 32767 for int16");
            return static_cast<std::int16_t>(integer->get());
        }
        if (word == kFloatBitsWord) {
            const std::string_view hex = text("16 hexadecimal digits in quotes for float-bits");
            std::uint64_t bits = 0;
            const auto result = std::from_chars(hex.data(), hex.data() + hex.size(), bits, 16);
            if (hex.size() != 16 || result.ec != std::errc() ||
                result.ptr != hex.data() + hex.size())
                Fail(node, path, "needs 16 hexadecimal digits for float-bits");
            return std::bit_cast<double>(bits);
        }
        return std::nullopt;
    }

    std::string_view source_;
    std::map<KeyPath, FilePlace>& places_;
};

[[noreturn]] void FailSaving(const std::filesystem::path& path, std::string_view problem) {
    throw BenchFileError(path.string() + ": cannot save: " + std::string(problem));
}

/// What the reader says of a file larger than it reads.
std::string TooLarge() {
    return "larger than the " + std::to_string(kMaxSavedFileSize >> 20) +
           " MiB a bench file may hold";
}

/// The comment at the end of a line, from its '#' outside quoted strings; empty for none.
std::string_view LineEndComment(std::string_view line) {
    char quote = 0;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quote == '"' && c == '\\') {
            ++i;  // an escaped character, the quote too
        } else if (quote != 0) {
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '#') {
            return Trim(line.substr(i));
        }
    }
    return {};
}

/// The comment lines after the last key's line (blank lines between them dropped).
std::string ClosingComments(const std::vector<std::string_view>& lines, std::uint32_t lastKeyLine) {
    std::string block;
    for (std::size_t k = lastKeyLine; k < lines.size(); ++k)
        if (Trim(lines[k]).starts_with('#')) block += std::string(Trim(lines[k])) + '\n';
    return block;
}

/// The comments of the file by key: the lines directly above each key's line (the file's header
/// left out), the comment at the end of its line, and those after the last key.
KeyComments ReadComments(std::string_view text, const std::map<KeyPath, FilePlace>& places) {
    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start <= text.size();) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The header this writer puts first is its own, not a comment on the first key.
    std::size_t headerLines = 0;
    for (const std::string_view own : {kHeader, kHostHeader}) {
        std::size_t matched = 0;
        for (std::string_view header = own; !header.empty() && matched < lines.size(); ++matched) {
            const std::size_t end = header.find('\n');
            if (lines[matched] != header.substr(0, end)) break;
            header.remove_prefix(end + 1);
        }
        headerLines = std::max(headerLines, matched);
    }
    // In the file's order; of keys sharing a line (an inline table) the first takes the comment.
    std::vector<std::pair<FilePlace, const KeyPath*>> keys;
    for (const auto& [path, place] : places) keys.emplace_back(place, &path);
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        return std::pair(a.first.line, a.first.column) < std::pair(b.first.line, b.first.column);
    });
    KeyComments comments;
    std::uint32_t lastLine = 0;
    for (const auto& [place, path] : keys) {
        if (place.line == lastLine || place.line == 0 || place.line > lines.size()) continue;
        lastLine = place.line;
        std::size_t first = place.line - 1;  // index of the key's line
        while (first > headerLines && Trim(lines[first - 1]).starts_with('#')) --first;
        std::string block;
        for (std::size_t k = first; k + 1 < place.line; ++k)
            block += std::string(Trim(lines[k])) + '\n';
        if (!block.empty()) comments.above.emplace(*path, std::move(block));
        const std::string_view line = lines[place.line - 1];
        const std::size_t keyStart = place.column > 0 ? place.column - 1 : 0;
        const std::string_view after = LineEndComment(line.substr(std::min(keyStart, line.size())));
        if (!after.empty()) comments.after.emplace(*path, after);
    }
    if (lastLine > 0) comments.closing = ClosingComments(lines, lastLine);
    return comments;
}

}  // namespace

std::string PlacedMessage(std::string_view source, FilePlace place, std::string_view problem) {
    std::string text(source);
    if (place.line > 0) {
        text += ':' + std::to_string(place.line);
        if (place.column > 0) text += ':' + std::to_string(place.column);
    }
    return text + ": " + std::string(problem);
}

std::string BenchFileText(const CPropertyBag& bag, const KeyComments& comments) {
    std::string text(IsHostState(bag) ? kHostHeader : kHeader);
    TextWriter(text, comments).Bag(bag, "", {}, 0);
    if (!comments.closing.empty()) text += '\n' + comments.closing;
    return text;
}

BenchFileContents ParseBenchFile(std::string_view text, std::string_view sourceName) {
    if (const auto excess = FindTomlExcess(text, kBounds))
        throw BenchFileError(
            PlacedMessage(sourceName, {excess->line, excess->column}, excess->problem));
    toml::table root;
    try {
        root = toml::parse(text, std::string(sourceName));
    } catch (const toml::parse_error& e) {
        throw BenchFileError(PlacedMessage(sourceName, PlaceOf(e.source()), e.description()));
    }
    BenchFileContents contents;
    contents.bag = TableReader(sourceName, contents.places).Table(root, {});
    contents.comments = ReadComments(text, contents.places);
    return contents;
}

BenchFileContents LoadBenchFile(const std::filesystem::path& path,
                                const ReadInterrupt* interrupted) {
    std::string text;
    try {
        text = ReadWholeFile(path, kMaxSavedFileSize, interrupted);
    } catch (const std::filesystem::filesystem_error& e) {
        if (e.code() == std::errc::no_such_file_or_directory)
            throw BenchFileError(path.string() +
                                 ": no such file (tqdcpower bench new FILE makes a bench file)");
        if (e.code() == std::errc::file_too_large)
            throw BenchFileError(path.string() + ": cannot read: " + TooLarge());
        throw BenchFileError(path.string() + ": cannot read: " + e.code().message());
    }
    return ParseBenchFile(text, path.string());
}

void SaveBenchFile(const std::filesystem::path& path, const CPropertyBag& bag,
                   const KeyComments& comments) {
    std::string text;
    try {
        text = BenchFileText(bag, comments);
    } catch (const std::invalid_argument& e) {
        FailSaving(path, e.what());
    }
    // Nothing is written that the reader would refuse, with the reader's words for it.
    if (text.size() > kMaxSavedFileSize) FailSaving(path, TooLarge());
    if (const auto excess = FindTomlExcess(text, kBounds))
        throw BenchFileError(PlacedMessage(path.string() + " (as it would be saved)",
                                           {excess->line, excess->column},
                                           "cannot save: " + excess->problem));
    try {
        ReplaceFile(path, text);
    } catch (const std::filesystem::filesystem_error& e) {
        FailSaving(path, e.code().message());
    }
}

}  // namespace tqivi::cli
