// The table of control error messages and the fault table; the codes themselves, their messages
// and driver-status folding are public (tqivi/error_codes.h).
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "tqivi/error_codes.h"

namespace tqivi {

/// Conventional run-time fault numbers that the fault table maps onto control codes.
enum RuntimeFault : std::int32_t {
    // DescribeCurrentException gives this for std::overflow_error, std::underflow_error and
    // std::range_error, and MapFault turns it into kErrOverflow.
    kFaultOverflow = 6,
    // DescribeCurrentException gives this for std::bad_alloc. MapFault maps it, like 14 and 28, to
    // kErrOutOfMemory.
    kFaultOutOfMemory = 7,
    // This is given for std::out_of_range and maps to kErrInvalidIndex.
    kFaultSubscript = 9,
    // This is given only for DivisionByZeroError and maps to kErrDivisionByZero.
    kFaultDivisionByZero = 11,
    // This is given for std::invalid_argument, std::bad_variant_access, std::bad_any_cast,
    // std::bad_cast and std::bad_typeid, and maps to kErrInvalidType.
    kFaultTypeMismatch = 13,
    // This is given for std::length_error. It maps to kErrOutOfMemory, not to a string error of
    // its own.
    kFaultOutOfStringSpace = 14,
    // The fault table maps this to kErrOutOfMemory as well.
    kFaultOutOfStackSpace = 28,
    // This is given for a SharedLibraryError whose kind is Library. With 49 it forms one table
    // row, so both 48 and 49 map to kErrLibraryNotLoaded.
    kFaultLibraryNotLoaded = 48,
    kFaultBadCallingConvention = 49,
    // This is given for std::ios_base::failure and for a filesystem_error other than a missing
    // file. It has no row of its own and lies in the 52-to-76 row, so it yields kErrFileAccess.
    kFaultFileIo = 57,
    // No row names it, but it lies in the 52-to-76 row and so yields kErrFileAccess.
    kFaultBadRecordLength = 59,
    // This is given for a filesystem_error with no_such_file_or_directory. Its own row comes
    // before the file range, so it yields kErrFileNotFound instead of kErrFileAccess.
    kFaultFileNotFound = 53,
    // This is given for a SharedLibraryError whose kind is Symbol. A missing symbol maps to
    // kErrLibraryNotLoaded, the same code as a missing library.
    kFaultLibraryFunctionNotFound = 453,
    kFaultBadFileName = 52,  // the first of the file faults, 52 to 76
    // This is the upper end of the file-fault row, which maps the whole range to kErrFileAccess.
    kFaultPathNotFound = 76,
    // This maps to kErrDesignModeOnly, as does 393.
    kFaultSetAtRunTime = 382,
    kFaultGetAtRunTime = 393,
    // The value is below 30000, so MapFault does not pass it through but reaches its row and
    // returns kErrUnknownLogicalName.
    kFaultUnknownLogicalName = 17304,
};

// A row of kErrorTable, which ErrorMessage scans for the first matching code. The rows for
// kErrSessionManager, kMsgErrorBoxStart and kMsgExtensionNotSupported hold only openings that
// HandleError completes. These are the first line of the failure text, the code and description,
// and the error source with a closing parenthesis.
struct ErrorTableEntry {
    std::int32_t code;
    std::string_view message;
};

/// Every code with its message, exactly as a host sees it (double blanks included).
inline constexpr std::array kErrorTable{
    ErrorTableEntry{kErrUnexpected, "An unexpected error has occurred."},
    ErrorTableEntry{kErrInvalidArgument,
                    "An invalid argument has been passed to a property or method."},
    ErrorTableEntry{kErrInvalidType, "An invalid type has been passed to a property or method."},
    ErrorTableEntry{kErrDivisionByZero, "A division by zero error has occurred."},
    ErrorTableEntry{kErrOverflow, "An overflow error has occurred."},
    ErrorTableEntry{kErrOutOfMemory, "An out of memory error has occurred."},
    ErrorTableEntry{kErrNotInitialized,
                    "To access this property or method, you must first initialize the device by "
                    "calling the Init method."},
    ErrorTableEntry{kErrNotConfigured,
                    "To access this property or method, you must first configure the device by "
                    "calling the Configure method."},
    ErrorTableEntry{kErrOperationInProgress, "There is currently another operation in progress."},
    ErrorTableEntry{kErrInvalidSession,
                    "The session handle is invalid or refers to a session that is not from a "
                    "supported IVI class driver."},
    ErrorTableEntry{kErrUnknownAttribute,
                    "The requested IVI attribute or its associated type is unknown and/or "
                    "unsupported."},
    ErrorTableEntry{kErrLibraryNotLoaded, "Could not properly load or access required DLL."},
    ErrorTableEntry{kErrFileNotFound, "Could not find file."},
    ErrorTableEntry{kErrFileAccess,
                    "Errors occurred while accessing the file or the file does not exist."},
    ErrorTableEntry{kErrDesignModeOnly, "The control must be in design mode to set this property."},
    ErrorTableEntry{kErrInvalidConfigFile,
                    "The Vantor IVI configuration file (.tqc) is not a valid format for this "
                    "control."},
    ErrorTableEntry{kErrClassSpecVersion,
                    "The IVI specific driver is not written to the proper version of the IVI "
                    "class specification."},
    ErrorTableEntry{kErrInvalidIndex, "The specified collection index is invalid."},
    ErrorTableEntry{kErrAlreadyInitialized, "The instrument session is already initialized."},
    ErrorTableEntry{kErrInvalidWaveform, "Invalid Waveform."},
    ErrorTableEntry{kErrUnknownLogicalName,
                    "The specified logical name does not exist or is invalid for this instrument "
                    "class."},
    ErrorTableEntry{kErrNotEnoughData,
                    "The number of points requested exceeds the amount of available data."},
    ErrorTableEntry{kErrInvalidSequence, "Invalid Sequence."},
    ErrorTableEntry{kErrInvalidChannelName,
                    "Channel name specified is not valid for the instrument."},
    ErrorTableEntry{kErrForeignObject,
                    "Invalid assignment.  The object does not belong to this control."},
    ErrorTableEntry{kErrSessionManager, "Session Manager: "},
    ErrorTableEntry{kErrNoChannels, "No channels were found."},
    ErrorTableEntry{kErrNoOutputModeExtension, "No output mode extensions have been checked."},
    ErrorTableEntry{kErrNoWaveform, "No waveform found."},
    ErrorTableEntry{kErrNoSuchConfiguration,
                    "The specified configuration does not exist in the current collection."},
    ErrorTableEntry{kErrNoSuchChannel,
                    "The specified channel does not exist in the current collection."},
    ErrorTableEntry{kErrNoSuchWaveform,
                    "The specified waveform does not exist in the current collection."},
    ErrorTableEntry{kErrNoSuchSequenceItem,
                    "The specified sequence item does not exist on the current collection."},
    ErrorTableEntry{kErrNoSuchSequence,
                    "The specified sequence does not exist in the current collection."},
    ErrorTableEntry{kErrOutputModeNotEnabled,
                    "The extension for the specified output mode is not enabled"},
    ErrorTableEntry{
        kErrVisaEventWait,
        "Visa Status.Wait terminated successfully on receipt of an event notification."},
    ErrorTableEntry{kMsgErrorBoxStart, "An error has occurred.\n\nError "},
    ErrorTableEntry{kMsgExtensionNotSupported,
                    "Extension capability not supported by instrument driver.  ("},
    ErrorTableEntry{kErrInvalidArgumentAtRunTime,
                    "An invalid argument has been passed to a property or method."},
    ErrorTableEntry{kErrNoTimers, "No available timers."},
    ErrorTableEntry{kErrImproperFileType, "Improper file type."},
    ErrorTableEntry{kErrFileNotAccessible, "Couldn't access specified file."},
    ErrorTableEntry{kErrFileTooShort,
                    "The number of points requested exceeds the amount of available data."},
};

/// Maps an error number (sign ignored) onto a control code in 30000..39999.
std::int32_t MapFault(std::int32_t number) noexcept;

/// The help file that every error names.
inline constexpr std::string_view kHelpFile = "tqivi.chm";

}  // namespace tqivi
