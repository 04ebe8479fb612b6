/*
 * Builds the logical-name store: a list of entries, each naming a specific driver, a resource,
 * options and a description, with a built-in sample entry at the front that a file entry of the
 * same name replaces. FromFile reads a size-capped file and hands its text to FromText. FromText
 * bounds-checks that text, parses it as TOML and checks each top-level table in file order. Load
 * chooses the file through DefaultPath and uses the built-in store when there is none. Problems
 * are thrown as LogicalNameStoreError with a "source:line:column: problem" text, and Find matches
 * names without regard to case.
 */
#include "tqivi/logical_name_store.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <unordered_map>
#include <utility>

#include <toml++/toml.h>

#include "driver/specific/option_string.h"
#include "text/ascii.h"
#include "tqivi/file_io.h"
#include "tqivi/toml_bounds.h"

namespace tqivi {

namespace {

/// A wrong path (a log, a disk image) is refused before it can fill memory.
constexpr std::size_t kMaxStoreFileSize = std::size_t{1} << 20;

// Joined to the configuration directory that DefaultPath picks.
constexpr std::string_view kStoreFileName = "tqivi/logical-names.toml";

// The entry every store starts with; FromText keeps it at index 0, either as it is or replaced by
// the file's entry of the same name.
LogicalNameEntry SampleEntry() {
    return {std::string(LogicalNameStore::kSampleName), std::string(kSimulatedDriverName),
            "SIM::SamplePowerSupply", "outputs=2; names=Channel1,Channel2",
            "simulated bench supply with two outputs"};
}

// Nouns for error texts such as "must be a text in quotes, not an integer"; the none case falls
// through to "value".
std::string_view TypeName(const toml::node& node) {
    switch (node.type()) {
        case toml::node_type::table:
            return "table";
        case toml::node_type::array:
            return "array";
        case toml::node_type::string:
            return "text";
        case toml::node_type::integer:
            return "integer";
        case toml::node_type::floating_point:
            return "number";
        case toml::node_type::boolean:
            return "boolean";
        case toml::node_type::date:
            return "date";
        case toml::node_type::time:
            return "time";
        case toml::node_type::date_time:
            return "date-time";
        case toml::node_type::none:
            break;
    }
    return "value";
}

/// "an integer", "a table".
std::string Article(std::string_view noun) {
    // Only lowercase vowels count, which suits TypeName's nouns, all of which are lowercase.
    const bool vowel = !noun.empty() && std::string_view("aeiou").find(noun[0]) != noun.npos;
    return (vowel ? "an " : "a ") + std::string(noun);
}

/// "source:line:column: problem", leaving out the place when it is not known.
LogicalNameStoreError Error(std::string_view source, const toml::source_position& where,
                            std::string_view problem) {
    // A line or column of 0 means unknown, as in a default source_position, so a FromFile failure
    // reads "store.toml: cannot open the file: ..." with no place.
    std::string text(source);
    if (where.line > 0) {
        text += ':' + std::to_string(where.line);
        if (where.column > 0) text += ':' + std::to_string(where.column);
    }
    text += ": ";
    text += problem;
    return LogicalNameStoreError{text};
}

LogicalNameStoreError Error(std::string_view source, std::string_view problem) {
    return Error(source, toml::source_position{}, problem);
}

/// The members of a table in the order the file writes them (toml++ keeps keys sorted), so that
/// the first problem reported is the first one a reader meets and entries keep the file's order.
std::vector<std::pair<const toml::key*, const toml::node*>> InFileOrder(const toml::table& table) {
    // Pointers into table, valid only while table lives.
    std::vector<std::pair<const toml::key*, const toml::node*>> members;
    members.reserve(table.size());
    for (const auto& [key, node] : table) members.emplace_back(&key, &node);
    // Sorting by each key's start restores the written order: a key at 2:1 comes before one at
    // 5:1.
    std::stable_sort(members.begin(), members.end(), [](const auto& a, const auto& b) {
        const auto& x = a.first->source().begin;
        const auto& y = b.first->source().begin;
        return std::pair(x.line, x.column) < std::pair(y.line, y.column);
    });
    return members;
}

/// One [table] of the file as an entry; throws for anything that is not a known text key.
LogicalNameEntry ParseEntry(std::string_view source, std::string_view name,
                            const toml::table& table) {
    LogicalNameEntry entry;
    entry.name = name;
    const std::string what = "logical name " + QuotedVisible(name);
    // Of the four keys, only driver is required; absent keys leave their fields empty.
    bool hasDriver = false;
    for (const auto& [keyPtr, nodePtr] : InFileOrder(table)) {
        const toml::key& key = *keyPtr;
        const toml::node& node = *nodePtr;
        // Points at the entry field being filled, so the type and emptiness checks below serve all
        // four keys.
        std::string* field = nullptr;
        if (key.str() == "driver") {
            field = &entry.driver;
            hasDriver = true;
        } else if (key.str() == "resource") {
            field = &entry.resource;
        } else if (key.str() == "options") {
            field = &entry.options;
        } else if (key.str() == "description") {
            field = &entry.description;
        } else {
            throw Error(source, key.source().begin,
                        what + ": unknown key " + QuotedVisible(key.str()) +
                            " (known keys: driver, resource, options, description)");
        }
        // as_string is null for any non-text value, e.g. driver = 3 gives "... \"driver\" must be
        // a text in quotes, not an integer".
        const auto* text = node.as_string();
        if (text == nullptr)
            throw Error(source, node.source().begin,
                        what + ": " + QuotedVisible(key.str()) + " must be a text in quotes, not " +
                            Article(TypeName(node)));
        // Only driver must not be empty; an empty resource, options or description is kept as
        // given.
        if (field == &entry.driver && text->get().empty())
            throw Error(source, node.source().begin, what + ": \"driver\" must not be empty");
        *field = text->get();
    }
    // Reported at the table's own position, since no key exists to point at.
    if (!hasDriver)
        throw Error(source, table.source().begin,
                    what + " has no \"driver\" (the specific driver to open it with)");
    return entry;
}

}  // namespace

LogicalNameStore LogicalNameStore::BuiltIn() {
    LogicalNameStore store;
    store.entries_.push_back(SampleEntry());
    return store;
}

LogicalNameStore LogicalNameStore::FromText(std::string_view text, std::string_view sourceName) {
    // Error texts need a source even when the caller gives none.
    const std::string_view source = sourceName.empty() ? "(logical-name text)" : sourceName;
    // A store is a table of tables of texts; nothing deeper reaches the parser's recursion, and
    // its shortest entries (`[N1]` and `driver = "simulated"`) bring more than 8 bytes a key.
    constexpr TomlBounds kBounds{.depth = 8, .keys = kMaxStoreFileSize / 8, .bytesPerKey = 8};
    // Runs before toml::parse, so a text past the bounds fails with the place FindTomlExcess
    // reports and never reaches the parser.
    if (const auto excess = FindTomlExcess(text, kBounds))
        throw Error(source, toml::source_position{excess->line, excess->column}, excess->problem);
    toml::table root;
    // The parser's error keeps its position and description in the store's error format.
    try {
        root = toml::parse(text, source);
    } catch (const toml::parse_error& e) {
        throw Error(source, e.source().begin, e.description());
    }

    // File order makes the first problem thrown the earliest one in the file and keeps entries in
    // the order they were written.
    const auto tables = InFileOrder(root);

    // Starts from BuiltIn, so the sample entry sits at index 0 before any file entry.
    LogicalNameStore store = BuiltIn();
    std::vector<LogicalNameEntry> added;
    std::unordered_map<std::string, std::size_t> seen;  // folded name -> index in added
    for (const auto& [key, node] : tables) {
        const std::string_view name = key->str();
        const auto* table = node->as_table();
        // A top-level value outside any table, such as driver = "x" before the first [table], is
        // refused.
        if (table == nullptr)
            throw Error(source, key->source().begin,
                        QuotedVisible(name) + " is " + Article(TypeName(*node)) +
                            ", not a table; each logical name is a [table]");
        if (name.empty())
            throw Error(source, node->source().begin, "a logical name must not be empty");
        // Bytes below 0x20 and the byte 0x7F are refused; bytes from 0x80 up pass, so UTF-8 names
        // are allowed.
        if (std::any_of(name.begin(), name.end(), [](char c) {
                const auto byte = static_cast<unsigned char>(c);
                return byte < 0x20 || byte == 0x7F;
            }))
            throw Error(source, node->source().begin,
                        "logical name " + QuotedVisible(name) + " holds a control character");
        // Keys are lowercase folds: [Bench] then [BENCH] both fold to "bench", the emplace fails,
        // and the error quotes the earlier spelling.
        const auto [earlier, isNew] = seen.emplace(ToLower(name), added.size());
        if (!isNew)
            throw Error(source, node->source().begin,
                        "logical names " + QuotedVisible(added[earlier->second].name) + " and " +
                            QuotedVisible(name) + " differ only in case");
        // Any bad entry throws out of FromText, so a faulty file yields no store at all, not a
        // partial one.
        added.push_back(ParseEntry(source, name, *table));
    }

    // The names of the file differ from each other (checked above): only the built-in entry
    // can be one of them, replaced in its place.
    for (auto& entry : added) {
        auto& entries = store.entries_;
        // A file name that matches the sample's in any case takes index 0; every other entry is
        // appended in file order.
        if (EqualsNoCase(entries.front().name, entry.name))
            entries.front() = std::move(entry);
        else
            entries.push_back(std::move(entry));
    }
    return store;
}

LogicalNameStore LogicalNameStore::FromFile(const std::filesystem::path& path) {
    const std::string source = path.string();
    std::string text;
    try {
        text = ReadWholeFile(path, kMaxStoreFileSize);
    } catch (const std::filesystem::filesystem_error& e) {
        // The size cap shows up as file_too_large and a directory as is_a_directory; any other
        // code gets the system's message.
        if (e.code() == std::errc::file_too_large)
            throw Error(source,
                        "the file is larger than 1 MiB; a logical-name store is a few lines of "
                        "TOML, is this the right file?");
        if (e.code() == std::errc::is_a_directory)
            throw Error(source, "cannot open the file: it is a directory");
        throw Error(source, "cannot open the file: " + e.code().message());
    }
    return FromText(text, source);
}

// The environment variable wins; then an absolute XDG_CONFIG_HOME; then HOME/.config; otherwise an
// empty path.
std::filesystem::path LogicalNameStore::DefaultPath() {
    const char* named = std::getenv(std::string(kPathVariable).c_str());
    // An empty value counts as unset.
    if (named != nullptr && *named != '\0') return named;

    std::filesystem::path configDir;
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    const char* home = std::getenv("HOME");
    // A relative XDG_CONFIG_HOME is to be ignored, as the base-directory convention says.
    if (xdg != nullptr && std::filesystem::path(xdg).is_absolute())
        configDir = xdg;
    else if (home != nullptr && *home != '\0')
        configDir = std::filesystem::path(home) / ".config";
    else
        return {};

    // A path named by the variable is returned unchecked, so a missing file there fails in
    // FromFile, while a missing file under the config directory gives an empty path.
    auto path = configDir / kStoreFileName;
    std::error_code error;
    // The error_code overload treats a failed check as "absent" rather than throwing.
    if (!std::filesystem::exists(path, error)) return {};
    return path;
}

LogicalNameStore LogicalNameStore::Load() {
    const auto path = DefaultPath();
    // An empty path means no file, so only the sample entry is offered.
    return path.empty() ? BuiltIn() : FromFile(path);
}

// A linear search; the pointer refers into entries_ and lasts only while the store is unchanged.
const LogicalNameEntry* LogicalNameStore::Find(std::string_view name) const {
    const auto found = std::find_if(entries_.begin(), entries_.end(),
                                    [&](const auto& e) { return EqualsNoCase(e.name, name); });
    return found == entries_.end() ? nullptr : &*found;
}

// Store order, so the sample entry or its replacement comes first.
std::vector<std::string> LogicalNameStore::Names() const {
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& entry : entries_) names.push_back(entry.name);
    return names;
}

}  // namespace tqivi
