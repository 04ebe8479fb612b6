// Turns whatever was thrown into one error record: TQIviError as it stands, C++ faults by kind.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace tqivi {

/// A shared library or one of its symbols that could not be loaded.
class SharedLibraryError : public std::runtime_error {
public:
    enum class Kind { Library, Symbol };
    SharedLibraryError(Kind kind, const std::string& what)
        : std::runtime_error(what), kind_(kind) {}
    Kind WhatFailed() const noexcept { return kind_; }

private:
    Kind kind_;
};

/// A division whose divisor was zero; C++ arithmetic does not throw one by itself.
class DivisionByZeroError : public std::domain_error {
public:
    using std::domain_error::domain_error;
};

/// The error being handled, as number, source, description, help file and help context.
/// A C++ fault carries its conventional run-time fault number and its own description.
struct ErrorRecord {
    std::int32_t number = 0;
    std::string source;
    std::string description;
    std::string helpFile;
    std::int32_t helpContext = 0;
};

/// Describes the exception currently being handled. Call only inside a catch block.
ErrorRecord DescribeCurrentException();

}  // namespace tqivi
