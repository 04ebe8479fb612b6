// LogicalNameStore: maps IVI logical names to a specific driver, a resource and options; a host
// lists them, or looks one up, through it.
#pragma once

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "tqivi/export.h"

namespace tqivi {

/// The specific drivers built in, as an entry's driver names them: the simulated supply and the
/// SCPI driver (instruments on a socket, direct I/O included).
inline constexpr std::string_view kSimulatedDriverName = "simulated";
inline constexpr std::string_view kScpiDriverName = "scpi";

struct LogicalNameEntry {
    std::string name;
    std::string driver;    ///< registered specific driver, e.g. "simulated"
    std::string resource;  ///< instrument address handed to the driver
    std::string options;   ///< "key=value;key=value" handed to the driver
    std::string description;
};

/// A store file that cannot be read or parsed. what() names the file, the place and the problem.
class TQIVI_EXPORT LogicalNameStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// The stand-in for the IVI configuration store. Names compare without regard to case. The
/// built-in "SamplePowerSupply" (simulated, two outputs) is present unless a file redefines it.
class TQIVI_EXPORT LogicalNameStore {
public:
    /// Environment variable naming the store file to read instead of the default location.
    static constexpr std::string_view kPathVariable = "TQIVI_LOGICAL_NAMES";
    static constexpr std::string_view kSampleName = "SamplePowerSupply";

    /// Only the built-in entries.
    static LogicalNameStore BuiltIn();
    /// The built-in entries plus those of a TOML text; sourceName names it in errors.
    static LogicalNameStore FromText(std::string_view text, std::string_view sourceName);
    /// The built-in entries plus those of a TOML file.
    static LogicalNameStore FromFile(const std::filesystem::path& path);
    /// The file named by TQIVI_LOGICAL_NAMES, else $XDG_CONFIG_HOME/tqivi/logical-names.toml
    /// (or ~/.config/...) when it exists, else the built-in entries alone.
    static LogicalNameStore Load();
    /// Where Load reads from; empty when it would use the built-in entries alone.
    static std::filesystem::path DefaultPath();

    const LogicalNameEntry* Find(std::string_view name) const;
    /// Every name in store order, built-in entries first.
    std::vector<std::string> Names() const;
    const std::vector<LogicalNameEntry>& Entries() const { return entries_; }

private:
    std::vector<LogicalNameEntry> entries_;
};

}  // namespace tqivi
