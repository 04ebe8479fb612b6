// TQIviError: the one exception type of the component, as raised to a host.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <utility>

#include "tqivi/export.h"

namespace tqivi {

/// Number, source, description, help file and help context of one error. Inside the component
/// a table error carries its negated code (-31600); a host receives the mapped code, also negated.
class TQIVI_EXPORT TQIviError : public std::exception {
public:
    TQIviError(std::int32_t number, std::string source, std::string description,
               std::string helpFile = {}, std::int32_t helpContext = 0)
        : number_(number),
          source_(std::move(source)),
          description_(std::move(description)),
          helpFile_(std::move(helpFile)),
          helpContext_(helpContext) {}

    std::int32_t Number() const noexcept { return number_; }
    const std::string& Source() const noexcept { return source_; }
    const std::string& Description() const noexcept { return description_; }
    const std::string& HelpFile() const noexcept { return helpFile_; }
    std::int32_t HelpContext() const noexcept { return helpContext_; }
    const char* what() const noexcept override { return description_.c_str(); }

private:
    std::int32_t number_;
    std::string source_;
    std::string description_;
    std::string helpFile_;
    std::int32_t helpContext_;
};

}  // namespace tqivi
