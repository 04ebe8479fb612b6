// The control's own settings as the command line writes them: extension and polling lists,
// styles, and the KEY=VALUE list of `bench set`.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tqivi {
class TQIviDCPower;
}

namespace tqivi::cli {

/// What --extensions and extensions= accept, for messages.
inline constexpr std::string_view kExtensionWords =
    "trigger, software-trigger, measurement or none";
/// What --flags and flags= accept.
inline constexpr std::string_view kFlagWords = "cv, cc, ov, oc, unreg, v, i, all or none";
/// What style= accepts.
inline constexpr std::string_view kStyleWords =
    "invisible-at-runtime, allow-control, display-only or a number";
/// The keys of `bench set`.
inline constexpr std::string_view kControlSettingKeys =
    "logical-name, extensions, flags, interval, auto-configure, enabled, style, "
    "exception-on-error";

/// "trigger,measurement" or "none" as extension bits. Throws std::invalid_argument whose what()
/// is the item at fault.
std::int32_t ParseExtensions(std::string_view text);
/// "cv,v", "all" or "none" as automatic-query flags; throws like ParseExtensions.
std::int32_t ParseQueryFlags(std::string_view text);
/// The inverse of ParseExtensions; bits it has no name for are added as a number.
std::string ExtensionsText(std::int32_t extensions);
/// The inverse of ParseQueryFlags.
std::string QueryFlagsText(std::int32_t flags);
/// "allow-control", or the number for a style without a name.
std::string StyleText(std::int32_t style);

/// The settings `bench set` names; the others stay as they are.
struct ControlSettings {
    std::optional<std::string> logicalName;  ///< logical-name
    std::optional<std::int32_t> extensions;  ///< extensions
    std::optional<std::int32_t> queryFlags;  ///< flags
    std::optional<std::int32_t> intervalMs;  ///< interval
    std::optional<bool> autoConfigure;       ///< auto-configure
    std::optional<bool> enabled;             ///< enabled
    std::optional<std::int32_t> uiStyle;     ///< style
    std::optional<bool> exceptionOnError;    ///< exception-on-error

    /// Sets the named settings through the control's setters.
    void ApplyTo(TQIviDCPower& control) const;
};

/// Parses KEY=VALUE words. Throws std::invalid_argument naming the key or value at fault.
ControlSettings ParseControlSettings(std::span<const std::string_view> words);

}  // namespace tqivi::cli
