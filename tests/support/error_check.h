// One check for a thrown control error: its number and source together, and a failure when the
// body throws nothing or something else.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <exception>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tqivi/error.h"

namespace tqivi::test {

/// Whether body throws a TQIviError with this number and source. The error is copied to
/// *caught when given, for further checks of its description.
inline testing::AssertionResult ThrowsError(const std::function<void()>& body, std::int32_t number,
                                            std::string_view source,
                                            std::optional<TQIviError>* caught = nullptr) {
    try {
        body();
    } catch (const TQIviError& e) {
        if (caught) caught->emplace(e);
        if (e.Number() == number && e.Source() == source) return testing::AssertionSuccess();
        return testing::AssertionFailure()
               << "threw " << e.Number() << " from \"" << e.Source() << "\" (" << e.Description()
               << "), expected " << number << " from \"" << std::string(source) << '"';
    } catch (const std::exception& e) {
        return testing::AssertionFailure() << "threw another exception: " << e.what();
    }
    return testing::AssertionFailure()
           << "threw nothing, expected " << number << " from \"" << std::string(source) << '"';
}

}  // namespace tqivi::test

/// EXPECT_TQIVI_ERROR(statement, number, source): the statement throws that control error.
#define EXPECT_TQIVI_ERROR(statement, number, source) \
    EXPECT_TRUE(::tqivi::test::ThrowsError([&] { statement; }, number, source))
