// The table of control error codes and their messages, driver-status folding and the fault table.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace tqivi {

/// Control codes used by name in the code. Internally raised negated (-kErrNotInitialized).
enum ErrorCode : std::int32_t {
    kErrUnexpected = 30000,
    kErrInvalidArgument = 30002,
    kErrInvalidType = 30003,
    kErrDivisionByZero = 30004,
    kErrOverflow = 30006,
    kErrOutOfMemory = 30007,
    kErrExtensionNotSupported = 30717,  // the folded "function not supported" status
    kErrAttributeNotSupported = 30718,  // the folded "attribute not supported" status
    kErrNotInitialized = 31600,
    kErrNotConfigured = 31601,
    kErrOperationInProgress = 31602,
    kErrLibraryNotLoaded = 31605,
    kErrFileNotFound = 31606,
    kErrFileAccess = 31607,
    kErrDesignModeOnly = 31608,
    kErrInvalidConfigFile = 31609,
    kErrClassSpecVersion = 31610,
    kErrInvalidIndex = 31611,
    kErrAlreadyInitialized = 31612,
    kErrUnknownLogicalName = 31614,
    kErrNotEnoughData = 31615,
    kErrInvalidChannelName = 31617,
    kErrForeignObject = 31618,
    kErrSessionManager = 31619,
    kErrNoChannels = 31620,
    kErrNoSuchConfiguration = 31623,
    kErrNoSuchChannel = 31624,
    kErrVisaEventWait = 31629,
    kMsgErrorBoxStart = 40000,
    kMsgExtensionNotSupported = 40001,
    kErrImproperFileType = 60040,
    kErrFileNotAccessible = 60041,
    kErrFileTooShort = 60042,
};

/// Conventional run-time fault numbers that the fault table maps onto control codes.
enum RuntimeFault : std::int32_t {
    kFaultOverflow = 6,
    kFaultOutOfMemory = 7,
    kFaultSubscript = 9,
    kFaultDivisionByZero = 11,
    kFaultTypeMismatch = 13,
    kFaultOutOfStringSpace = 14,
    kFaultOutOfStackSpace = 28,
    kFaultLibraryNotLoaded = 48,
    kFaultBadCallingConvention = 49,
    kFaultFileIo = 57,
    kFaultBadRecordLength = 59,
    kFaultFileNotFound = 53,
    kFaultLibraryFunctionNotFound = 453,
};

struct ErrorTableEntry {
    std::int32_t code;
    std::string_view message;
};

/// Every code with its message, exactly as a host sees it (double blanks included).
inline constexpr std::array kErrorTable{
    ErrorTableEntry{30000, "An unexpected error has occurred."},
    ErrorTableEntry{30002, "An invalid argument has been passed to a property or method."},
    ErrorTableEntry{30003, "An invalid type has been passed to a property or method."},
    ErrorTableEntry{30004, "A division by zero error has occurred."},
    ErrorTableEntry{30006, "An overflow error has occurred."},
    ErrorTableEntry{30007, "An out of memory error has occurred."},
    ErrorTableEntry{31600,
                    "To access this property or method, you must first initialize the device by "
                    "calling the Init method."},
    ErrorTableEntry{31601,
                    "To access this property or method, you must first configure the device by "
                    "calling the Configure method."},
    ErrorTableEntry{31602, "There is currently another operation in progress."},
    ErrorTableEntry{31603,
                    "The session handle is invalid or refers to a session that is not from a "
                    "supported IVI class driver."},
    ErrorTableEntry{31604,
                    "The requested IVI attribute or its associated type is unknown and/or "
                    "unsupported."},
    ErrorTableEntry{31605, "Could not properly load or access required DLL."},
    ErrorTableEntry{31606, "Could not find file."},
    ErrorTableEntry{31607, "Errors occurred while accessing the file or the file does not exist."},
    ErrorTableEntry{31608, "The control must be in design mode to set this property."},
    ErrorTableEntry{31609,
                    "The Vantor IVI configuration file (.tqc) is not a valid format for this "
                    "control."},
    ErrorTableEntry{31610,
                    "The IVI specific driver is not written to the proper version of the IVI "
                    "class specification."},
    ErrorTableEntry{31611, "The specified collection index is invalid."},
    ErrorTableEntry{31612, "The instrument session is already initialized."},
    ErrorTableEntry{31613, "Invalid Waveform."},
    ErrorTableEntry{31614,
                    "The specified logical name does not exist or is invalid for this instrument "
                    "class."},
    ErrorTableEntry{31615, "The number of points requested exceeds the amount of available data."},
    ErrorTableEntry{31616, "Invalid Sequence."},
    ErrorTableEntry{31617, "Channel name specified is not valid for the instrument."},
    ErrorTableEntry{31618, "Invalid assignment.  The object does not belong to this control."},
    ErrorTableEntry{31619, "Session Manager: "},
    ErrorTableEntry{31620, "No channels were found."},
    ErrorTableEntry{31621, "No output mode extensions have been checked."},
    ErrorTableEntry{31622, "No waveform found."},
    ErrorTableEntry{31623, "The specified configuration does not exist in the current collection."},
    ErrorTableEntry{31624, "The specified channel does not exist in the current collection."},
    ErrorTableEntry{31625, "The specified waveform does not exist in the current collection."},
    ErrorTableEntry{31626, "The specified sequence item does not exist on the current collection."},
    ErrorTableEntry{31627, "The specified sequence does not exist in the current collection."},
    ErrorTableEntry{31628, "The extension for the specified output mode is not enabled"},
    ErrorTableEntry{
        31629, "Visa Status.Wait terminated successfully on receipt of an event notification."},
    ErrorTableEntry{40000, "An error has occurred.\n\nError "},
    ErrorTableEntry{40001, "Extension capability not supported by instrument driver.  ("},
    ErrorTableEntry{60000, "An invalid argument has been passed to a property or method."},
    ErrorTableEntry{60020, "No available timers."},
    ErrorTableEntry{60040, "Improper file type."},
    ErrorTableEntry{60041, "Couldn't access specified file."},
    ErrorTableEntry{60042, "The number of points requested exceeds the amount of available data."},
};

/// The message of a table code; empty for a code the table does not hold.
std::string_view ErrorMessage(std::int32_t code) noexcept;

/// Folds a driver status into a control code: errors negative, warnings positive. A status that
/// belongs to no family comes back unchanged ("not folded").
std::int32_t FoldDriverStatus(std::int32_t status) noexcept;

/// Maps an error number (sign ignored) onto a control code in 30000..39999.
std::int32_t MapFault(std::int32_t number) noexcept;

/// The help file that every error names.
inline constexpr std::string_view kHelpFile = "tqivi.chm";

}  // namespace tqivi
