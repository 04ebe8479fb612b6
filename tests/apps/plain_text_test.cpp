// What the hosts print of numbers and of text from files and instruments.
#include "shared/plain_text.h"

#include <gtest/gtest.h>

#include <limits>
#include <sstream>
#include <string>

#include "tqdcpower/live_view.h"

namespace tqivi::cli {
namespace {

TEST(PlainText, NumbersKeepEveryDigitTheyHaveAndNoMore) {
    const struct {
        double value;
        int decimals;
        std::string text;
    } cases[] = {
        {5.0, 3, "5.000"},
        {-0.0004, 3, "-0.000"},
        {0.1, 3, "0.100"},
        {123456789012345.0, 1, "123456789012345.0"},
        {1e15, 3, "1.000e+15"},
        {1e40, 3, "1.000e+40"},
        {9.9e37, 3, "9.900e+37"},  // an instrument's overflow value
        {-1e300, 2, "-1.00e+300"},
        {std::numeric_limits<double>::quiet_NaN(), 3, "nan"},
        {-std::numeric_limits<double>::infinity(), 3, "-inf"},
    };
    for (const auto& c : cases) EXPECT_EQ(FormatNumber(c.value, c.decimals), c.text) << c.text;
}

TEST(PlainText, ControlsAndBrokenBytesAreEscapedAndColumnsCountedByWidth) {
    const struct {
        std::string text;
        std::string shown;
        std::size_t width;  // of shown
    } cases[] = {
        {"Channel1", "Channel1", 8},
        {"a\tb\r\nc", "a b  c", 6},
        {"\x1b[2Jgone", "\\x1B[2Jgone", 11},  // would clear the screen
        {"bell\x07", "bell\\x07", 8},
        {"\xC2\x9B"
         "31m",
         "\\xC2\\x9B31m", 11},  // C1 control sequence introducer
        {"cut \xE2\x82", "cut \\xE2\\x82", 12},
        {"\xFF", "\\xFF", 4},
        {"5 \xC2\xB5V", "5 \xC2\xB5V", 4},                // micro sign, two bytes, one column
        {"e\xCC\x81t\xC3\xA9", "e\xCC\x81t\xC3\xA9", 3},  // a combining accent takes no column
        {"\xE9\x9B\xBB\xE6\xBA\x90", "\xE9\x9B\xBB\xE6\xBA\x90", 4},      // two CJK ideographs
        {"\xEC\xB6\x9C\xEB\xA0\xA5 1", "\xEC\xB6\x9C\xEB\xA0\xA5 1", 6},  // Hangul
        {"\xEF\xBC\xA1V", "\xEF\xBC\xA1V", 3},                            // fullwidth A, then V
        {"\xF0\x9F\x94\x8B", "\xF0\x9F\x94\x8B", 2},                      // an emoji (battery)
        {"a\u200Bb", "a\u200Bb", 2},  // zero-width space (E2 80 8B)
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(OneLine(c.text), c.shown);
        EXPECT_EQ(DisplayWidth(c.shown), c.width);
    }
    EXPECT_EQ(PadRight("\xC2\xB5V", 4), "\xC2\xB5V  ");
    EXPECT_EQ(PadLeft("\xC2\xB5V", 4), "  \xC2\xB5V");
    EXPECT_EQ(PadRight("longer", 2), "longer");
    EXPECT_EQ(PadRight("\xE9\x9B\xBB", 4), "\xE9\x9B\xBB  ");  // a wide character fills two
}

TEST(PlainText, HugeReadingsKeepTheLiveTablesColumnsApart) {
    std::ostringstream out;
    LiveView view(out, "title", 200);
    view.ShowOutputs({{"\xC2\xB5Out", 9.9e37, -1e40}});
    const auto picture = view.Picture();
    ASSERT_GE(picture.size(), 3u);
    EXPECT_EQ(picture[2], "  \xC2\xB5Out         9.900e+37 -1.000e+40         -         -  -");
}

}  // namespace
}  // namespace tqivi::cli
