// CIviSaveErrorInfo: keeps one error across clean-up code and raises it again afterwards.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "errors/fault_mapping.h"
#include "tqivi/error.h"

namespace tqivi {

class CIviSaveErrorInfo {
public:
    void SaveInfo(std::int32_t number, std::string source, std::string description) {
        saved_ = ErrorRecord{number, std::move(source), std::move(description), {}, 0};
    }
    /// Keeps the exception being handled, help reference included. Call inside a catch block.
    void SaveCurrent() { saved_ = DescribeCurrentException(); }
    /// Raises the kept error again; does nothing when nothing was kept.
    void Throw() const {
        if (!saved_) return;
        throw TQIviError(saved_->number, saved_->source, saved_->description, saved_->helpFile,
                         saved_->helpContext);
    }

private:
    std::optional<ErrorRecord> saved_;
};

}  // namespace tqivi
