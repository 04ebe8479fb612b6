/*
 * Tests FindTomlExcess, which scans TOML text against a TomlBounds and reports the first place
 * where the nesting depth or the key count goes over it. It also tests KeyLimit, which raises the
 * key allowance with the size of the text. Depth counts header parts, dotted key parts, inline
 * tables and arrays together. Text inside strings and comments counts for nothing.
 */
#include "tqivi/toml_bounds.h"

#include <gtest/gtest.h>

#include <string>

namespace tqivi {
namespace {

// The bounds used by most cases: 4 levels of nesting and 6 keys and tables.
constexpr TomlBounds kBounds{.depth = 4, .keys = 6};

// Builds a key of that many dotted parts: Dotted(3) is "k.k.k", and both 0 and 1 give "k".
std::string Dotted(std::size_t keys) {
    std::string key = "k";
    for (std::size_t i = 1; i < keys; ++i) key += ".k";
    return key;
}

// Under a header, depth adds up: "[a.b]" with "c.d" is 4 levels, and one more part makes 5. Tables
// count as keys, so five keys plus "[t]" make 6 and fit, while a sixth key makes 7. An inline
// table's six keys plus "a" make 7.
TEST(TomlBoundsTest, MeasuresEveryWayOfNesting) {
    const struct {
        std::string text;
        bool within;
    } cases[] = {
        {Dotted(4) + " = 1\n", true},
        {Dotted(5) + " = 1\n", false},
        {"[a.b]\nc.d = 1\n", true},
        {"[a.b]\nc.d.e = 1\n", false},
        {"[a.b.c.d.e]\n", false},
        {"[[a.b.c]]\nd = 1\n", false},  // an array of tables: its element is a level of its own
        {"a = { b = { c = { d = 1 } } }\n", true},
        {"a = { b = { c = { d = { e = 1 } } } }\n", false},
        {"a = { b.c = { d.e = 1 } }\n", false},
        {"a = [[[1]]]\n", true},
        {"a = [[[[1]]]]\n", false},
        {"a = [ { b = [ 1, 2 ] } ]\n", true},
        {"a = [ { b = [ [ 1 ] ] } ]\n", false},
        // Dots, brackets and braces inside strings, comments and values are not keys or nesting.
        {"a = \"x.y.z.w.v\"\n\"q.r.s.t.u\" = 1\n", true},
        {"a = '''\n[[[[[\n''' # {{{{{\nb = 1.5e3\n", true},
        {"a = \"\"\"\n\\\"\"\"{{{{{\"\"\"\n", true},
        {"# [a.b.c.d.e]\nx = 1\n", true},
        // The header resets the depth keys start from; a new line ends a value.
        {"[a.b.c]\nx = 1\n[d]\ny.z = 1\n", true},
        {"a = { b = 1 }\nc.d.e.f = 1\n", true},
        {"k1 = 1\nk2 = 1\nk3 = 1\n[t]\nk4 = 1\nk5 = 1\n", true},
        {"k1 = 1\nk2 = 1\nk3 = 1\n[t]\nk4 = 1\nk5 = 1\nk6 = 1\n", false},
        {"a = { k1 = 1, k2 = 2, k3 = 3, k4 = 4, k5 = 5, k6 = 6 }\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(!FindTomlExcess(c.text, kBounds).has_value(), c.within);
    }
}

TEST(TomlBoundsTest, NamesThePlaceAndTheBound) {
    // Lines and columns are 1-based. Two blanks and the 13 characters of Dotted(7) plus a space
    // put the '=' in column 17.
    const auto deep = FindTomlExcess("x = 1\n\n  " + Dotted(7) + " = 1\n", kBounds);
    ASSERT_TRUE(deep);
    EXPECT_EQ(deep->line, 3u);
    EXPECT_EQ(deep->column, 17u);  // at the '=' that would put the value 7 deep
    EXPECT_EQ(deep->problem, "keys nested 7 deep, more than the 4 levels this file may hold");
    const auto many = FindTomlExcess("a=1\nb=1\nc=1\nd=1\ne=1\nf=1\ng=1\n", kBounds);
    ASSERT_TRUE(many);
    EXPECT_EQ(many->line, 7u);
    EXPECT_EQ(many->problem, "more than the 6 keys and tables this file may hold");
}

TEST(TomlBoundsTest, TheKeysATextMayHoldGrowWithItsSize) {
    // The limit is the text's size divided by bytesPerKey, kept between kKeysInAnyText and keys.
    // Integer division drops the 7 spare bytes of 8 * 5000 + 7, and 8 * 20'000 is capped at
    // 10'000.
    constexpr TomlBounds kBySize{.depth = 4, .keys = 10'000, .bytesPerKey = 8};
    const struct {
        std::size_t size, keys;
    } cases[] = {{0, kKeysInAnyText},
                 {8 * kKeysInAnyText, kKeysInAnyText},
                 {8 * 5000 + 7, 5000},
                 {8 * 20'000, 10'000}};
    for (const auto& c : cases) EXPECT_EQ(KeyLimit(kBySize, c.size), c.keys) << c.size;

    // Short keys past the floor are refused; the same keys with bytes enough for each are not.
    std::string keys;
    // One key more than the floor, one per line, so the excess is found on line kKeysInAnyText +
    // 1.
    for (std::size_t i = 0; i <= kKeysInAnyText; ++i) keys += "k" + std::to_string(i) + "=1\n";
    const auto excess = FindTomlExcess(keys, kBySize);
    ASSERT_TRUE(excess);
    EXPECT_EQ(excess->line, kKeysInAnyText + 1);
    EXPECT_EQ(excess->problem,
              "more than the 4096 keys and tables this file may hold at its size (one for every 8 "
              "bytes, at least 4096)");
    // Bytes in a comment count toward the size, so a comment of 8 * kKeysInAnyText dashes lifts
    // the limit above the key count.
    EXPECT_FALSE(FindTomlExcess(keys + "#" + std::string(8 * kKeysInAnyText, '-'), kBySize));
}

TEST(TomlBoundsTest, AKeyFiftyThousandDeepIsMeasuredWithoutRecursion) {
    // Each of the four nesting forms runs 50000 levels deep. The unclosed inline tables and
    // brackets are still reported, so the excess is found before the text ends. The larger key
    // bound for the inline tables lets their 50000 keys pass, so depth is what fails.
    const auto excess = FindTomlExcess(Dotted(50'000) + " = 1\n", {.depth = 32, .keys = 100});
    ASSERT_TRUE(excess);
    EXPECT_EQ(excess->problem,
              "keys nested 50000 deep, more than the 32 levels this file may hold");
    std::string inlineTables = "a = ";
    for (int i = 0; i < 50'000; ++i) inlineTables += "{ b = ";
    EXPECT_TRUE(FindTomlExcess(inlineTables, {.depth = 32, .keys = 100'000}));
    EXPECT_TRUE(FindTomlExcess("a = " + std::string(50'000, '['), {.depth = 32, .keys = 100}));
    EXPECT_TRUE(FindTomlExcess("[" + Dotted(50'000) + "]\n", {.depth = 32, .keys = 100}));
}

}  // namespace
}  // namespace tqivi
