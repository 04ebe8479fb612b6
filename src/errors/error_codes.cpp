/*
 * Gives message texts for control codes and turns numbers from two sources into control codes.
 * FoldDriverStatus folds an IVI or VISA driver status into a signed code by the range it lies in.
 * MapFault turns a run-time fault number, or a code already in the control range, into a control
 * code through the fault table. Both tables are scanned in order, and the first row that holds the
 * value decides.
 */
#include "errors/error_codes.h"

#include <cstdlib>

namespace tqivi {

std::string_view ErrorMessage(std::int32_t code) noexcept {
    // The first row with the code wins. A code with no row gives an empty view, so HandleError's
    // concatenations then add nothing.
    for (const auto& entry : kErrorTable)
        if (entry.code == code) return entry.message;
    return {};
}

namespace {

// A status range from first to last. Its masked low bits are added to base, and an error family
// negates the sum.
struct StatusFamily {
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t mask;
    std::int32_t base;
    bool error;
};

// Tested in this order; the first family that holds the status folds it.
constexpr std::array kStatusFamilies{
    StatusFamily{0xBFFA2000u, 0xBFFA3FFFu, 0xFFFu, 31000, true},  // class driver
    StatusFamily{0x3FFA2000u, 0x3FFA3FFFu, 0xFFFu, 31000, false},
    StatusFamily{0xBFFA4000u, 0xBFFA6FFFu, 0xFFFu, 31500, true},  // specific driver
    StatusFamily{0x3FFA4000u, 0x3FFA6FFFu, 0xFFFu, 31500, false},
    StatusFamily{0xBFFA0000u, 0xBFFA1FFFu, 0xFFFu, 30700, true},  // IVI engine
    StatusFamily{0x3FFA0000u, 0x3FFA1FFFu, 0xFFFu, 30700, false},
    StatusFamily{0xBFFC0000u, 0xBFFCFFFFu, 0xFFFFu, 30900, true},  // instrument driver
    StatusFamily{0x3FFC0000u, 0x3FFCFFFFu, 0xFFFFu, 30900, false},
    StatusFamily{0xBFFF0000u, 0xBFFFFFFFu, 0xFFFFu, 30500, true},  // VISA
    StatusFamily{0x3FFF0000u, 0x3FFFFFFFu, 0xFFFFu, 30500, false},
};

// Only the VISA success family holds this status. It gets kErrVisaEventWait instead of the folded
// 30500 + 0x80 = 30628.
constexpr std::uint32_t kVisaEventWaitCompletion = 0x3FFF0080u;

struct FaultRange {
    std::int32_t first;
    std::int32_t last;
    std::int32_t code;
};

// Tested in this order; 53 gives "file not found" although it lies in the file range.
constexpr std::array kFaultTable{
    FaultRange{kFaultTypeMismatch, kFaultTypeMismatch, kErrInvalidType},
    FaultRange{kFaultOverflow, kFaultOverflow, kErrOverflow},
    FaultRange{kFaultOutOfMemory, kFaultOutOfMemory, kErrOutOfMemory},
    FaultRange{kFaultOutOfStringSpace, kFaultOutOfStringSpace, kErrOutOfMemory},
    FaultRange{kFaultOutOfStackSpace, kFaultOutOfStackSpace, kErrOutOfMemory},
    FaultRange{kFaultSubscript, kFaultSubscript, kErrInvalidIndex},
    FaultRange{kFaultDivisionByZero, kFaultDivisionByZero, kErrDivisionByZero},
    FaultRange{kFaultLibraryNotLoaded, kFaultBadCallingConvention, kErrLibraryNotLoaded},
    FaultRange{kFaultLibraryFunctionNotFound, kFaultLibraryFunctionNotFound, kErrLibraryNotLoaded},
    FaultRange{kFaultFileNotFound, kFaultFileNotFound, kErrFileNotFound},
    FaultRange{kFaultBadFileName, kFaultPathNotFound, kErrFileAccess},
    FaultRange{kFaultSetAtRunTime, kFaultSetAtRunTime, kErrDesignModeOnly},
    FaultRange{kFaultGetAtRunTime, kFaultGetAtRunTime, kErrDesignModeOnly},
    FaultRange{kErrImproperFileType, kErrImproperFileType, kErrInvalidConfigFile},
    FaultRange{kErrFileNotAccessible, kErrFileNotAccessible, kErrFileAccess},
    FaultRange{kErrFileTooShort, kErrFileTooShort, kErrNotEnoughData},
    FaultRange{kFaultUnknownLogicalName, kFaultUnknownLogicalName, kErrUnknownLogicalName},
};

}  // namespace

std::int32_t FoldDriverStatus(std::int32_t status) noexcept {
    // Error statuses are negative as int32, so they are compared as unsigned against the hex
    // bounds.
    const auto s = static_cast<std::uint32_t>(status);
    for (const auto& family : kStatusFamilies) {
        if (s < family.first || s > family.last) continue;
        if (s == kVisaEventWaitCompletion) return kErrVisaEventWait;
        // For example, 0xBFFA2005 lies in the first family: 0xBFFA2005 & 0xFFF is 5, the code is
        // 31005 and the result is -31005. For 0x3FFA4010, 0x010 is 16, giving 31516 with a
        // positive sign.
        const auto code = family.base + static_cast<std::int32_t>(s & family.mask);
        return family.error ? -code : code;
    }
    // A status outside every family, such as 0 or -1 (0xFFFFFFFF), is returned as it stands.
    return status;
}

std::int32_t MapFault(std::int32_t number) noexcept {
    // INT32_MIN has no positive counterpart; it is no table code either.
    const std::int64_t positive = std::llabs(static_cast<std::int64_t>(number));
    // A number already in the control range passes through with its sign dropped, so -31005 gives
    // 31005.
    if (positive >= 30000 && positive <= 39999) return static_cast<std::int32_t>(positive);
    // Rows are tried in order, and a range row holds both its ends. For example, -13 gives
    // kErrInvalidType, and 60 falls in the 52-to-76 row and gives kErrFileAccess.
    for (const auto& fault : kFaultTable)
        if (positive >= fault.first && positive <= fault.last) return fault.code;
    // A number that no row holds, and that is outside 30000..39999, gives kErrUnexpected.
    return kErrUnexpected;
}

}  // namespace tqivi
