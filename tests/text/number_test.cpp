/*
 * Tests the number grammar of tqivi/number.h through tables. ParseNumber accepts only a text that
 * is a whole number, with surrounding blanks allowed. ParseNumberPrefix tells how many leading
 * characters form a number. ReadNumber also reports whether a number overflows or underflows a
 * double. ParseInteger bounds a number to a given range. Each case runs under SCOPED_TRACE, so a
 * failure names the text that caused it.
 */
#include "tqivi/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace tqivi {
namespace {

struct NumberCase {
    std::string_view text;
    std::optional<double> whole;  // ParseNumber
    // Leading blanks are not part of a prefix: "  7  " parses as a whole number yet has no prefix.
    std::size_t prefix;           // characters ParseNumberPrefix takes, 0 for none
};

// The prefix stops where the grammar stops. "12V" yields 2 characters, "1e" and "1e+" yield only
// "1" because an exponent needs a digit, and "0x10" yields only "0". Infinities, NaN and
// out-of-range magnitudes such as "1e400" yield nothing at all.
constexpr NumberCase kNumberCases[] = {
    {"5", 5.0, 1},
    {"+10", 10.0, 3},
    {"-2.5", -2.5, 4},
    {".5", 0.5, 2},
    {"5.", 5.0, 2},
    {"1e3", 1000.0, 3},
    {"1E-3", 0.001, 4},
    {"2.5e+2", 250.0, 6},
    {"  7  ", 7.0, 0},
    {"12V", std::nullopt, 2},
    {"1e", std::nullopt, 1},
    {"1e+", std::nullopt, 1},
    {"", std::nullopt, 0},
    {"+", std::nullopt, 0},
    {".", std::nullopt, 0},
    {"-.", std::nullopt, 0},
    {"inf", std::nullopt, 0},
    {"nan", std::nullopt, 0},
    {"-infinity", std::nullopt, 0},
    {"0x10", std::nullopt, 1},
    {"1e400", std::nullopt, 0},
    {"-1e400", std::nullopt, 0},
    {"1e-400", std::nullopt, 0},
    {"++1", std::nullopt, 0},
    {"1 2", std::nullopt, 1},
};

TEST(NumberGrammar, WholeTextsAndPrefixes) {
    for (const NumberCase& c : kNumberCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseNumber(c.text), c.whole);
        const auto prefix = ParseNumberPrefix(c.text);
        if (c.prefix == 0) {
            EXPECT_FALSE(prefix.has_value());
        } else {
            ASSERT_TRUE(prefix.has_value());
            EXPECT_EQ(prefix->length, c.prefix);
        }
    }
}

TEST(NumberGrammar, ReadingTellsOverflowFromUnderflow) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const struct {
        std::string_view text;
        std::optional<NumberRange> range;  // none: no number
        double value;
    } cases[] = {
        {" 2.5 ", NumberRange::InRange, 2.5},
        {"1.7e308", NumberRange::InRange, 1.7e308},
        {"4e-320", NumberRange::InRange, 4e-320},  // subnormal, still a double
        {"0.001e311", NumberRange::InRange, 1e308},
        {"1e400", NumberRange::Overflow, kInf},
        {"-1e400", NumberRange::Overflow, -kInf},
        {"+1e309", NumberRange::Overflow, kInf},
        {"1000e-400", NumberRange::Underflow, 0.0},
        {"1e-400", NumberRange::Underflow, 0.0},
        {"-0.0001e-400", NumberRange::Underflow, -0.0},
        {"1e400x", std::nullopt, 0.0},
        {"inf", std::nullopt, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const auto reading = ReadNumber(c.text);
        ASSERT_EQ(reading.has_value(), c.range.has_value());
        if (!reading) continue;
        EXPECT_EQ(reading->range, c.range);
        EXPECT_EQ(reading->value, c.value);
        EXPECT_EQ(std::signbit(reading->value), std::signbit(c.value));
        // The plain readers take only what fits.
        EXPECT_EQ(ParseNumber(c.text).has_value(), c.range == NumberRange::InRange);
    }
}

// The bounds are the int32 limits held as int64, so "2147483648", one past the maximum, is refused
// while "-2147483648" is accepted. Fractions, doubled signs, a lone sign and hex are not integers.
TEST(NumberGrammar, IntegersWithinTheirType) {
    constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    const struct {
        std::string_view text;
        std::optional<std::int64_t> value;
    } cases[] = {{"10", 10},
                 {"+10", 10},
                 {"-3", -3},
                 {" 42 ", 42},
                 {"2147483647", kMax},
                 {"2147483648", std::nullopt},
                 {"-2147483648", kMin},
                 {"1.5", std::nullopt},
                 {"+-1", std::nullopt},
                 {"+", std::nullopt},
                 {"", std::nullopt},
                 {"0x1", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseInteger(c.text, kMin, kMax), c.value);
    }
}

}  // namespace
}  // namespace tqivi
