/*
 * Rethrows the exception being handled and catches it against an ordered ladder of kinds, turning
 * it into an ErrorRecord. A TQIviError keeps its five fields as they stand. A standard fault, or
 * one of the two fault classes declared beside it, gets a run-time fault number and its what() as
 * description, and MapFault later maps that number to a control code. The bare rethrow needs an
 * active exception; without one, std::terminate is called.
 */
#include "errors/fault_mapping.h"

#include <any>
#include <filesystem>
#include <ios>
#include <new>
#include <system_error>
#include <typeinfo>
#include <variant>

#include "errors/error_codes.h"
#include "tqivi/error.h"

namespace tqivi {

namespace {

ErrorRecord Fault(std::int32_t number, const std::exception& e) {
    // Source and help stay empty, and HandleError supplies the source from the procedure name.
    return ErrorRecord{number, {}, e.what(), {}, 0};
}

}  // namespace

ErrorRecord DescribeCurrentException() {
    // The order matters: derived kinds are caught before their bases.
    try {
        throw;
    } catch (const TQIviError& e) {
        return ErrorRecord{e.Number(), e.Source(), e.Description(), e.HelpFile(), e.HelpContext()};
    } catch (const std::bad_alloc& e) {
        return Fault(kFaultOutOfMemory, e);
    } catch (const std::filesystem::filesystem_error& e) {
        // Only a missing file yields 53, and with it "file not found". Every other filesystem
        // error becomes 57, which the file-fault range maps to a file-access error.
        const bool missing = e.code() == std::errc::no_such_file_or_directory;
        return Fault(missing ? kFaultFileNotFound : kFaultFileIo, e);
    } catch (const std::ios_base::failure& e) {
        return Fault(kFaultFileIo, e);
    } catch (const SharedLibraryError& e) {
        // Both kinds end up as kErrLibraryNotLoaded, but they are kept as separate numbers here.
        return Fault(e.WhatFailed() == SharedLibraryError::Kind::Library
                         ? kFaultLibraryNotLoaded
                         : kFaultLibraryFunctionNotFound,
                     e);
    } catch (const DivisionByZeroError& e) {
        return Fault(kFaultDivisionByZero, e);
    } catch (const std::out_of_range& e) {
        return Fault(kFaultSubscript, e);
    } catch (const std::length_error& e) {
        return Fault(kFaultOutOfStringSpace, e);
    } catch (const std::invalid_argument& e) {
        return Fault(kFaultTypeMismatch, e);
    } catch (const std::overflow_error& e) {
        return Fault(kFaultOverflow, e);
    } catch (const std::underflow_error& e) {
        return Fault(kFaultOverflow, e);
    } catch (const std::range_error& e) {
        return Fault(kFaultOverflow, e);
    } catch (const std::bad_variant_access& e) {
        return Fault(kFaultTypeMismatch, e);
    } catch (const std::bad_any_cast& e) {
        return Fault(kFaultTypeMismatch, e);
    } catch (const std::bad_cast& e) {
        return Fault(kFaultTypeMismatch, e);
    } catch (const std::bad_typeid& e) {
        return Fault(kFaultTypeMismatch, e);
    } catch (const std::exception& e) {
        // Any other standard exception keeps its what() text but carries number 0.
        return Fault(0, e);
    } catch (...) {
        // A thrown value that is not a std::exception has no text, so it gets the unexpected-error
        // message.
        return ErrorRecord{0, {}, std::string(ErrorMessage(kErrUnexpected)), {}, 0};
    }
}

}  // namespace tqivi
