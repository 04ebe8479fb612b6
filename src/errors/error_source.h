// ErrorSource: an error source text kept as its two parts until an error needs it whole.
#pragma once

#include <string>
#include <string_view>

namespace tqivi {

/// An object path and an operation name ("Bench." and "Measure"). Operations pass one on every
/// call; the text is joined only when an error is actually reported, so the success path of an
/// instrument operation allocates nothing for it.
class ErrorSource {
public:
    constexpr ErrorSource() = default;
    constexpr ErrorSource(std::string_view whole) : path_(whole) {}  // NOLINT: implicit by design
    constexpr ErrorSource(const char* whole) : path_(whole) {}       // NOLINT: implicit by design
    ErrorSource(const std::string& whole) : path_(whole) {}          // NOLINT: implicit by design
    constexpr ErrorSource(std::string_view path, std::string_view operation)
        : path_(path), operation_(operation) {}

    bool empty() const { return path_.empty() && operation_.empty(); }
    std::string str() const {
        std::string text;
        text.reserve(path_.size() + operation_.size());
        text.append(path_).append(operation_);
        return text;
    }

private:
    std::string_view path_;
    std::string_view operation_;
};

}  // namespace tqivi
