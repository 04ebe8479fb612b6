// The bench file (.bench.toml): the property bag a host saves for one control, as readable TOML.
// The format is described in docs/bench-file.md.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tqivi/file_io.h"
#include "tqivi/property_bag.h"

namespace tqivi::cli {

/// A bench file that cannot be read, saved or changed as asked; what() starts with the file and,
/// where known, the line and column: "lab.bench.toml:3:7: ...".
class BenchFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Where the file writes something, from 1; 0 when not known.
struct FilePlace {
    std::uint32_t line = 0;
    std::uint32_t column = 0;
};

/// The keys leading to a value: {"LogicalName"}, or {"Config_Item1_Bag", "LogicalName"} for a
/// key of a nested bag.
using KeyPath = std::vector<std::string>;

/// The comments of a bench file that a rewrite keeps, by the key they belong to.
struct KeyComments {
    /// The comment lines written directly above a key, each with its line end.
    std::map<KeyPath, std::string> above;
    /// The comment at the end of a key's line, from its '#' ("# volts").
    std::map<KeyPath, std::string> after;
    /// The comment lines after the last key, each with its line end; written last.
    std::string closing;
};

/// A bench file as read: its bag, where it writes each key (nested bags' keys included) and the
/// comments above its keys.
struct BenchFileContents {
    CPropertyBag bag;
    std::map<KeyPath, FilePlace> places;
    KeyComments comments;
};

/// The file's text for bag: a header comment, then one line per key in the bag's order, each
/// after the comment lines comments holds for it and with its line-end comment, then the
/// closing comment lines. Throws std::invalid_argument for a key that is
/// not UTF-8 text (TOML cannot spell it).
std::string BenchFileText(const CPropertyBag& bag, const KeyComments& comments = {});

/// Reads a bench file's text; sourceName is what errors start with. Throws BenchFileError.
BenchFileContents ParseBenchFile(std::string_view text, std::string_view sourceName);

/// Reads the file at path, at most kMaxSavedFileSize bytes, until interrupted turns non-zero.
/// Throws BenchFileError naming the file and the reason (also for a missing file).
BenchFileContents LoadBenchFile(const std::filesystem::path& path,
                                const ReadInterrupt* interrupted = nullptr);

/// Writes bag to path through a temporary file beside it that then replaces the old one, so a
/// save that fails leaves the previous file as it was. Throws BenchFileError.
void SaveBenchFile(const std::filesystem::path& path, const CPropertyBag& bag,
                   const KeyComments& comments = {});

/// "path:line:column: problem", leaving out what is not known.
std::string PlacedMessage(std::string_view source, FilePlace place, std::string_view problem);

}  // namespace tqivi::cli
