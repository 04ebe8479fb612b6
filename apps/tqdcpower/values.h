// Parsing of the values the command line gives: numbers, whole numbers, on/off; quoting for
// messages.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "shared/plain_text.h"
#include "tqivi/number.h"

namespace tqivi::cli {

using tqivi::ParseNumber;

/// A whole number in the 32-bit range in the one number grammar; none otherwise.
std::optional<std::int32_t> ParseInteger(std::string_view text);
/// on/off, true/false, yes/no, 1/0; none otherwise.
std::optional<bool> ParseOnOff(std::string_view text);

/// Sets field from the value of key=value, once: a key given twice, or a value parse refuses
/// (std::invalid_argument), throws std::invalid_argument naming the key.
template <class T, class Parse>
void SetOnce(std::optional<T>& field, std::string_view key, std::string_view value, Parse&& parse) {
    if (field.has_value()) throw std::invalid_argument("key " + Quoted(key) + " is given twice");
    try {
        field = parse(value);
    } catch (const std::invalid_argument& e) {
        throw std::invalid_argument(Quoted(key) + " " + e.what());
    }
}

}  // namespace tqivi::cli
