/*
 * Checks three mappings of the error layer. The message table must have unique codes, and lookups
 * must return the exact stored text. Driver statuses fold into signed families, and values outside
 * every family pass through unchanged. MapFault turns fault numbers, and the records that
 * DescribeCurrentException builds from caught C++ exceptions, into single control codes.
 */
#include "errors/error_codes.h"

#include <gtest/gtest.h>

#include <any>
#include <filesystem>
#include <functional>
#include <new>
#include <set>
#include <stdexcept>
#include <variant>

#include "errors/fault_mapping.h"
#include "tqivi/error.h"

namespace tqivi {
namespace {

// Each code may appear once, and lookup by code must find its own entry.
TEST(ErrorTable, CodesAreUniqueAndEveryMessageIsFound) {
    std::set<std::int32_t> seen;
    for (const auto& entry : kErrorTable) {
        SCOPED_TRACE(entry.code);
        EXPECT_TRUE(seen.insert(entry.code).second);
        EXPECT_FALSE(entry.message.empty());
        EXPECT_EQ(ErrorMessage(entry.code), entry.message);
    }
    // A code missing from the table gives the empty string.
    EXPECT_EQ(ErrorMessage(12345), "");
}

// Texts are compared exactly, including doubled blanks, line breaks and trailing fragments that
// callers append to.
TEST(ErrorTable, TextsKeepTheirDoubleBlanksAndLineBreaks) {
    EXPECT_EQ(ErrorMessage(31618),
              "Invalid assignment.  The object does not belong to this control.");
    EXPECT_EQ(ErrorMessage(40000), "An error has occurred.\n\nError ");
    EXPECT_EQ(ErrorMessage(40001), "Extension capability not supported by instrument driver.  (");
    EXPECT_EQ(ErrorMessage(31619), "Session Manager: ");
    EXPECT_EQ(ErrorMessage(31600),
              "To access this property or method, you must first initialize the device by "
              "calling the Init method.");
}

struct FoldCase {
    std::uint32_t status;
    std::int32_t folded;
};

class DriverStatusFolding : public testing::TestWithParam<FoldCase> {};

// The status is cast to a signed int32 first, so the high-bit statuses arrive negative.
TEST_P(DriverStatusFolding, FoldsIntoItsFamily) {
    EXPECT_EQ(FoldDriverStatus(static_cast<std::int32_t>(GetParam().status)), GetParam().folded);
}

// Worked folds: 0xBFFA2012 gives -31000 - 0x12 = -31018, 0x3FFA4001 gives 31500 + 1, 0xBFFA0011
// gives -(30700 + 17), and 0xBFFF0015 gives -(30500 + 21). 0x3FFF0080 is a single exception that
// maps to 31629, while 0x3FFF0081 follows 30500 + 0x81.
INSTANTIATE_TEST_SUITE_P(
    Families, DriverStatusFolding,
    testing::Values(FoldCase{0xBFFA2012u, -31018}, FoldCase{0x3FFA2001u, 31001},
                    FoldCase{0xBFFA3FFFu, -31000 - 0xFFF}, FoldCase{0x3FFA4001u, 31501},
                    FoldCase{0xBFFA6FFFu, -31500 - 0xFFF}, FoldCase{0xBFFA0011u, -30717},
                    FoldCase{0xBFFA0012u, -30718}, FoldCase{0x3FFA0005u, 30705},
                    FoldCase{0xBFFC0001u, -30901}, FoldCase{0x3FFCFFFFu, 30900 + 0xFFFF},
                    FoldCase{0xBFFF0015u, -30521}, FoldCase{0x3FFF0080u, 31629},
                    FoldCase{0x3FFF0081u, 30500 + 0x81},
                    // Outside every family: unchanged.
                    FoldCase{0x12345678u, 0x12345678},
                    FoldCase{0xBFFA7000u, static_cast<std::int32_t>(0xBFFA7000u)}, FoldCase{0u, 0},
                    FoldCase{1001u, 1001}));

struct FaultCase {
    std::int32_t number;
    std::int32_t code;
};

class FaultTable : public testing::TestWithParam<FaultCase> {};

// Several fault numbers share one code, and unknown numbers fall back to 30000.
TEST_P(FaultTable, MapsOntoOneControlCode) {
    EXPECT_EQ(MapFault(GetParam().number), GetParam().code);
}

// The sign is dropped first, so -31600 and 31600 both give 31600. Table codes through 39999 keep
// their number, while 40000 falls back to 30000. INT32_MIN, whose magnitude does not fit in int32,
// still gives 30000.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultTable,
    testing::Values(FaultCase{13, 30003}, FaultCase{6, 30006}, FaultCase{7, 30007},
                    FaultCase{14, 30007}, FaultCase{28, 30007}, FaultCase{9, 31611},
                    FaultCase{11, 30004}, FaultCase{48, 31605}, FaultCase{49, 31605},
                    FaultCase{453, 31605}, FaultCase{53, 31606}, FaultCase{52, 31607},
                    FaultCase{60, 31607}, FaultCase{76, 31607}, FaultCase{77, 30000},
                    FaultCase{382, 31608}, FaultCase{393, 31608}, FaultCase{60040, 31609},
                    FaultCase{60041, 31607}, FaultCase{60042, 31615}, FaultCase{17304, 31614},
                    FaultCase{5, 30000}, FaultCase{0, 30000},
                    // Table codes keep their number; the sign is dropped first.
                    FaultCase{-31600, 31600}, FaultCase{31600, 31600}, FaultCase{-30717, 30717},
                    FaultCase{39999, 39999}, FaultCase{40000, 30000}, FaultCase{-60040, 31609},
                    FaultCase{INT32_MIN, 30000}));

struct ExceptionCase {
    const char* name;
    std::function<void()> raise;
    std::int32_t code;
};

// Each case throws inside raise; the handler turns the exception in flight into a record whose
// number must map to the listed code.
TEST(FaultMapping, CxxFaultKindsMapOntoTheFaultTable) {
    const std::vector<ExceptionCase> cases{
        {"bad_alloc", [] { throw std::bad_alloc(); }, 30007},
        {"length_error", [] { throw std::length_error("too long"); }, 30007},
        {"out_of_range", [] { throw std::out_of_range("index 9"); }, 31611},
        {"overflow_error", [] { throw std::overflow_error("too big"); }, 30006},
        {"underflow_error", [] { throw std::underflow_error("too small"); }, 30006},
        {"range_error", [] { throw std::range_error("range"); }, 30006},
        {"division by zero", [] { throw DivisionByZeroError("divided by zero"); }, 30004},
        {"invalid_argument", [] { throw std::invalid_argument("not a number"); }, 30003},
        {"bad_variant_access", [] { (void)std::get<int>(std::variant<int, double>(1.0)); }, 30003},
        {"bad_any_cast", [] { (void)std::any_cast<int>(std::any(1.0)); }, 30003},
        {"missing file", [] { (void)std::filesystem::file_size("/nonexistent/tqivi/file"); },
         31606},
        {"file system fault",
         [] {
             // A filesystem_error carrying permission_denied maps differently from the
             // missing-file case above.
             throw std::filesystem::filesystem_error(
                 "denied", std::make_error_code(std::errc::permission_denied));
         },
         31607},
        {"library", [] { throw SharedLibraryError(SharedLibraryError::Kind::Library, "libx.so"); },
         31605},
        {"symbol",
         [] { throw SharedLibraryError(SharedLibraryError::Kind::Symbol, "IviDCPwr_init"); },
         31605},
        {"other std exception", [] { throw std::runtime_error("boom"); }, 30000},
        {"not an exception", [] { throw 42; }, 30000},
        {"table error", [] { throw TQIviError(-31602, "src", "busy"); }, 31602},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        try {
            c.raise();
            // Reached only if raise returned without throwing.
            ADD_FAILURE() << "nothing thrown";
        } catch (...) {
            // Called inside the catch handler, where the exception being handled is still current.
            const ErrorRecord record = DescribeCurrentException();
            EXPECT_EQ(MapFault(record.number), c.code);
            // Every kind, including a thrown int, must yield some description.
            EXPECT_FALSE(record.description.empty());
        }
    }
}

}  // namespace
}  // namespace tqivi
