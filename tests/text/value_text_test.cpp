/*
 * Tests how text/value_text.h writes and reads values with SI prefixes, and checks the enum text
 * tables of text/enum_texts.h. FormatEngineering picks a band of powers of 1000 from the magnitude
 * and scales the value into it. It prints the value with the given decimals, a sign column that is
 * blank for non-negative values, and the prefix after a space. ParseEngineeringEntry reads a
 * number with an optional prefix and returns the value with its display text.
 */
#include "text/value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "text/enum_texts.h"

namespace tqivi {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct FormatCase {
    double value;
    std::int32_t digits;
    std::string_view text;
};

// Values beyond the outer bands stay in them: 1e21 shows as "1000.000 E" and 1e-16 as "100.0 a".
// Negative zero loses its sign. NaN and both infinities show the dashed placeholder.
constexpr FormatCase kFormatCases[] = {
    {0.0015, 3, " 1.500 m"},
    {1234.5, 3, " 1.235 k"},  // half away from zero on the digits as written
    {-0.0123, 3, "-12.300 m"},
    {0.5, 2, " 500.00 m"},
    {999.9996, 3, " 1000.000 "},  // the band is chosen before rounding
    {0.0, 3, " 0.000 "},
    {-0.0, 3, " 0.000 "},
    {12.0, 0, " 12 "},
    {0.0125, 3, " 12.500 m"},
    {1000.0, 3, " 1.000 k"},  // a band's lower bound belongs to it
    {1e18, 1, " 1.0 E"},
    {1e21, 3, " 1000.000 E"},
    {2.5e15, 1, " 2.5 P"},
    {3e12, 0, " 3 T"},
    {4e9, 0, " 4 G"},
    {5e6, 0, " 5 M"},
    {7e-6, 1, " 7.0 u"},
    {8e-9, 1, " 8.0 n"},
    {9e-12, 1, " 9.0 p"},
    {1e-15, 1, " 1.0 f"},
    {1e-16, 1, " 100.0 a"},
    {1e-21, 3, " 0.001 a"},
    {-2.5, -4, "-3 "},                          // negative decimals count as none
    {1.0 / 3.0, 40, " 333.333333333333300 m"},  // at most kMaxDigits, from the shortest text
    {kNaN, 3, " - - -.- - - "},
    {kInf, 3, " - - -.- - - "},
    {-kInf, 3, " - - -.- - - "},
};

TEST(ValueText, FormatEngineeringTable) {
    for (const FormatCase& c : kFormatCases) {
        SCOPED_TRACE(testing::Message() << c.value << " with " << c.digits);
        EXPECT_EQ(FormatEngineering(c.value, c.digits), c.text);
    }
}

// For a negative value the sign part stays empty and the minus travels in the number. The largest
// double divided by 1e18 is about 1.797e290, which gives 291 integer digits, a point and 3
// decimals.
TEST(ValueText, PartsSplitSignNumberAndPrefix) {
    const EngineeringParts parts = FormatEngineeringParts(-0.0123, 3);
    EXPECT_EQ(parts.sign, "");
    EXPECT_EQ(parts.number, "-12.300");
    EXPECT_EQ(parts.prefix, "m");
    const EngineeringParts huge = FormatEngineeringParts(std::numeric_limits<double>::max(), 3);
    EXPECT_EQ(huge.prefix, "E");
    EXPECT_EQ(huge.number.size(), 291u + 4u);  // 1.797...e290 printed whole, bounded
}

TEST(ValueText, PrefixExponents) {
    // Only the exact single letters listed carry an exponent. Uppercase "K", "mm" and a blank give
    // 0, the same as no prefix.
    constexpr std::pair<std::string_view, std::int32_t> kPrefixes[] = {
        {"E", 18}, {"P", 15}, {"T", 12}, {"G", 9},   {"M", 6},   {"k", 3},
        {"m", -3}, {"u", -6}, {"n", -9}, {"p", -12}, {"f", -15}, {"a", -18},
        {"", 0},   {"K", 0},  {"x", 0},  {"mm", 0},  {" ", 0},
    };
    for (const auto& [letter, exponent] : kPrefixes) {
        SCOPED_TRACE(letter);
        EXPECT_EQ(PrefixExponent(letter), exponent);
    }
}

struct LeadingCase {
    std::string_view text;
    std::optional<double> value;
};

// Text before the number is skipped, so "Vout -3A" gives -3. A bare trailing "e" is left unread,
// so "1e" gives 1. Values out of range and hex forms give nothing.
constexpr LeadingCase kLeadingCases[] = {
    {"12.5", 12.5},
    {"12.5 mV", 12.5},
    {"Vout -3A", -3.0},
    {".5", 0.5},
    {"set to .25 V", 0.25},
    {"x 7", 7.0},
    {"1e3V", 1000.0},
    {"1e", 1.0},
    {"  4  ", 4.0},
    {"", std::nullopt},
    {"volts", std::nullopt},
    {"inf", std::nullopt},
    {"-nan", std::nullopt},
    {"1e999", std::nullopt},  // never the shorter "1e99" the user did not mean
    {"2e-999 V", std::nullopt},
    {"0x1F", std::nullopt},
    {"-0X10", std::nullopt},
};

TEST(ValueText, ParseLeadingNumberTable) {
    for (const LeadingCase& c : kLeadingCases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseLeadingNumber(c.text), c.value);
    }
}

struct EntryCase {
    std::string_view text;
    std::string_view unit;
    std::optional<double> value;
    std::string_view display;
};

// The display picks its own prefix from the value rather than keeping the typed one: "1e3k"
// becomes "1.000 MV", and "0 kV" becomes "0.000 V". The display has no leading sign column. "1e308
// k" fails because scaling by the prefix overflows.
constexpr EntryCase kEntryCases[] = {
    {"2.5k", "V", 2500.0, "2.500 kV"},
    {"-3 mV", "V", -0.003, "-3.000 mV"},
    {"12", "V", 12.0, "12.000 V"},
    {"0", "V", 0.0, "0.000 V"},
    {"0 kV", "V", 0.0, "0.000 V"},
    {"5m", "A", 0.005, "5.000 mA"},
    {"5M", "A", 5e6, "5.000 MA"},
    {"2.5 k", "V", 2500.0, "2.500 kV"},
    {"1.5 kilo", "V", 1500.0, "1.500 kV"},
    {"5 Amps", "A", 5.0, "5.000 A"},  // a letter inside a word is no prefix
    {"Vout 250u", "A", 250e-6, "250.000 uA"},
    {"1e3k", "V", 1e6, "1.000 MV"},
    {"1e308 k", "V", std::nullopt, ""},
    {"abc", "V", std::nullopt, ""},
    {"inf V", "V", std::nullopt, ""},
    {"", "V", std::nullopt, ""},
};

TEST(ValueText, ParseEngineeringEntryTable) {
    for (const EntryCase& c : kEntryCases) {
        SCOPED_TRACE(c.text);
        const auto entry = ParseEngineeringEntry(c.text, c.unit, 3);
        ASSERT_EQ(entry.has_value(), c.value.has_value());
        if (!entry) continue;
        EXPECT_DOUBLE_EQ(entry->value, *c.value);
        EXPECT_EQ(entry->display, c.display);
    }
}

// Log10Magnitude works on the absolute value. For zero it gives -infinity unless its flag is set,
// in which case it gives 0.
TEST(ValueText, SmallHelpers) {
    EXPECT_EQ(Log10Magnitude(-1000.0, false), 3.0);
    EXPECT_EQ(Log10Magnitude(0.0, true), 0.0);
    EXPECT_EQ(Log10Magnitude(0.0, false), -kInf);
    EXPECT_EQ(MinOf(1.0, 2.0), 1.0);
    EXPECT_EQ(MaxOf(1.0, 2.0), 2.0);
    EXPECT_EQ(BoolToBit(true), 1);
    EXPECT_EQ(BoolToBit(false), 0);
}

TEST(EnumTexts, FixedTables) {
    EXPECT_EQ(TQIviDCPowerEnum::UIStyleTexts(),
              (std::vector<EnumText>{
                  {"Invisible at Runtime", 0}, {"Allow Control", 1}, {"Display Only", 2}}));
    EXPECT_EQ(TQIviDCPowerEnum::CurrentLimitBehaviorTexts(),
              (std::vector<EnumText>{{"Regulate Voltage", 0}, {"Trip Output", 1}}));
    EXPECT_EQ(TQIviDCPowerEnum::OutputRangeModeTexts(),
              (std::vector<EnumText>{
                  {"Automatic", -1}, {"Use VoltageRange", 1}, {"Use CurrentRange", 0}}));
}

// The argument is a bit mask. Without bit 1 there are no sources at all. Bit 2 adds "Software" at
// index 2, which makes 21 entries instead of 20. Every entry keeps its own value, so "TTL0" is 3
// wherever it stands.
TEST(EnumTexts, TriggerSourcesFollowTheExtensions) {
    EXPECT_TRUE(TQIviDCPowerEnum::TriggerSourceTexts(0).empty());
    EXPECT_TRUE(TQIviDCPowerEnum::TriggerSourceTexts(2 | 4).empty());
    const auto noSoftware = TQIviDCPowerEnum::TriggerSourceTexts(1);
    ASSERT_EQ(noSoftware.size(), 20u);
    EXPECT_EQ(noSoftware[2], (EnumText{"TTL0", 3}));
    const auto all = TQIviDCPowerEnum::TriggerSourceTexts(3);
    ASSERT_EQ(all.size(), 21u);
    EXPECT_EQ(all[2], (EnumText{"Software", 2}));
    EXPECT_EQ(all[13], (EnumText{"PXI Star", 13}));
    EXPECT_EQ(all[20], (EnumText{"RTSI6", 20}));
}

}  // namespace
}  // namespace tqivi
