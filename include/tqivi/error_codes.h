// The control's error codes and their messages, and how a driver status folds into one: what a
// host compares a TQIviError's Number() with (negated: -kErrInvalidChannelName).
#pragma once

#include <cstdint>
#include <string_view>

#include "tqivi/export.h"

namespace tqivi {

/// Every control code by name; a TQIviError carries it negated (-kErrNotInitialized).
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
    kErrInvalidSession = 31603,
    kErrUnknownAttribute = 31604,
    kErrLibraryNotLoaded = 31605,
    kErrFileNotFound = 31606,
    kErrFileAccess = 31607,
    kErrDesignModeOnly = 31608,
    kErrInvalidConfigFile = 31609,
    kErrClassSpecVersion = 31610,
    kErrInvalidIndex = 31611,
    kErrAlreadyInitialized = 31612,
    kErrInvalidWaveform = 31613,
    kErrUnknownLogicalName = 31614,
    kErrNotEnoughData = 31615,
    kErrInvalidSequence = 31616,
    kErrInvalidChannelName = 31617,
    kErrForeignObject = 31618,
    kErrSessionManager = 31619,
    kErrNoChannels = 31620,
    kErrNoOutputModeExtension = 31621,
    kErrNoWaveform = 31622,
    kErrNoSuchConfiguration = 31623,
    kErrNoSuchChannel = 31624,
    kErrNoSuchWaveform = 31625,
    kErrNoSuchSequenceItem = 31626,
    kErrNoSuchSequence = 31627,
    kErrOutputModeNotEnabled = 31628,
    kErrVisaEventWait = 31629,
    kMsgErrorBoxStart = 40000,
    kMsgExtensionNotSupported = 40001,
    kErrInvalidArgumentAtRunTime = 60000,
    kErrNoTimers = 60020,
    kErrImproperFileType = 60040,
    kErrFileNotAccessible = 60041,
    kErrFileTooShort = 60042,
};

/// The message of a table code; empty for a code the table does not hold.
TQIVI_EXPORT std::string_view ErrorMessage(std::int32_t code) noexcept;

/// Folds a driver status into a control code: errors negative, warnings positive. A status that
/// belongs to no family comes back unchanged ("not folded").
TQIVI_EXPORT std::int32_t FoldDriverStatus(std::int32_t status) noexcept;

}  // namespace tqivi
