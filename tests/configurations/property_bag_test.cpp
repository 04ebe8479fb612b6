/*
 * Tests the property bag, an ordered key-value store of text, doubles, 32- and 16-bit integers,
 * booleans and byte arrays, and its binary encoding. Values encoded with Contents and decoded with
 * SetContents must keep their kind and exact bits. Keys are case-sensitive and keep the order of
 * their first write, and a write whose value equals its given default removes the key. Typed reads
 * convert between kinds, throwing invalid_argument or overflow_error when they cannot. Malformed
 * contents fail with kFaultBadRecordLength naming a byte offset, and the bag is left as it was.
 */
#include "tqivi/property_bag.h"

#include <gtest/gtest.h>

#include <optional>

#include <bit>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "configurations/byte_io.h"
#include "errors/error_codes.h"
#include "support/error_check.h"
#include "tqivi/error.h"

namespace tqivi {
namespace {

using Limits = std::numeric_limits<double>;

// Builds doubles from raw bits, so NaN payloads and sign bits can be written exactly.
double FromBits(std::uint64_t bits) { return std::bit_cast<double>(bits); }

// The copy is made only through the encoded bytes, so it exercises both the encoder and the
// decoder.
CPropertyBag RoundTrip(const CPropertyBag& bag) {
    CPropertyBag copy;
    copy.SetContents(bag.Contents());
    return copy;
}

// ---- Round trip of every kind ----

struct RoundTripCase {
    const char* name;
    PropertyValue value;
};

// The text with NUL is built with an explicit length of 10, so the NUL and the bytes after it are
// part of the value.
const std::vector<RoundTripCase> kRoundTripCases{
    {"empty text", std::string()},
    {"text", std::string("SamplePowerSupply")},
    {"8-bit text with NUL", std::string("\xC2\xB5V \xFF\0end", 10)},
    {"zero", 0.0},
    {"negative zero", -0.0},
    {"quiet NaN with payload", FromBits(0x7FF8'0000'0000'1234)},
    {"negative NaN", FromBits(0xFFF8'0000'0000'0000)},
    {"signalling NaN bits", FromBits(0x7FF0'0000'0000'0001)},
    {"+inf", Limits::infinity()},
    {"-inf", -Limits::infinity()},
    {"smallest subnormal", Limits::denorm_min()},
    {"largest double", Limits::max()},
    {"one tenth", 0.1},
    {"int32 min", std::numeric_limits<std::int32_t>::min()},
    {"int32 max", std::numeric_limits<std::int32_t>::max()},
    {"int16 min", std::numeric_limits<std::int16_t>::min()},
    {"int16 max", std::numeric_limits<std::int16_t>::max()},
    {"true", true},
    {"false", false},
    {"empty bytes", PropertyBytes{}},
    {"bytes", PropertyBytes{0x00, 0xFF, 0x80, 0x7F}},
};

// Each value is checked alone, both for kind and bits and for identical re-encoding, and then all
// of them together in one bag.
TEST(PropertyBagRoundTrip, EveryKindComesBackWithTheSameKindAndBits) {
    CPropertyBag all;
    for (const auto& c : kRoundTripCases) {
        SCOPED_TRACE(c.name);
        CPropertyBag bag;
        bag.WriteProperty("Key", c.value);
        const CPropertyBag copy = RoundTrip(bag);
        ASSERT_EQ(copy.Count(), 1u);
        EXPECT_TRUE(SameValue(copy.ReadProperty("Key", std::string("absent")), c.value));
        EXPECT_EQ(copy.Contents(), bag.Contents());
        all.WriteProperty(c.name, c.value);
    }
    // All together: the same keys in the same order with the same values.
    const CPropertyBag copy = RoundTrip(all);
    EXPECT_EQ(copy.Count(), kRoundTripCases.size());
    EXPECT_TRUE(copy == all);
}

// A nested bag is carried as a byte array; decoding the outer bag and then the inner bytes gives
// back an equal inner bag.
TEST(PropertyBagRoundTrip, NestedContentsSurviveAsAByteArray) {
    CPropertyBag inner;
    inner.WriteProperty("UIStyle", std::int32_t{2});
    inner.WriteProperty("Channels_Item1_Channel_VoltageLevel", -0.0);
    CPropertyBag outer;
    outer.WriteProperty("Bag", inner.Contents());

    CPropertyBag innerBack;
    innerBack.SetContents(RoundTrip(outer).ReadBytes("Bag"));
    EXPECT_TRUE(innerBack == inner);
}

// An empty bag encodes to no bytes at all, not even a header, and empty bytes decode to an empty
// bag. Both directions hold.
TEST(PropertyBagRoundTrip, EmptyBagIsNoBytesAndNoBytesEmptyTheBag) {
    CPropertyBag bag;
    EXPECT_TRUE(bag.Contents().empty());
    bag.WriteProperty("a", 1.0);
    bag.SetContents({});
    EXPECT_EQ(bag.Count(), 0u);
    EXPECT_TRUE(bag.Contents().empty());
}

// ---- Storage, keys and write-with-default ----

TEST(PropertyBagStore, KeysCompareWithCaseAndKeepFirstWriteOrder) {
    CPropertyBag bag;
    bag.WriteProperty("Name", std::string("a"));
    bag.WriteProperty("name", std::string("b"));
    bag.WriteProperty("Other", true);
    bag.WriteProperty("Name", std::int32_t{5});  // rewritten in place, kind may change

    CPropertyBag expected;
    expected.WriteProperty("Name", std::int32_t{5});
    expected.WriteProperty("name", std::string("b"));
    expected.WriteProperty("Other", true);
    EXPECT_TRUE(bag == expected);
    EXPECT_EQ(bag.Contents(), expected.Contents());
    EXPECT_EQ(bag.Keys(), (std::vector<std::string>{"Name", "name", "Other"}));
    EXPECT_FALSE(bag.Contains("NAME"));
}

// An absent key returns the default as given, with its kind (int16) and its sign bit (-0.0);
// ReadBytes with no default gives empty bytes.
TEST(PropertyBagStore, AbsentKeyGivesTheDefaultUnconverted) {
    const CPropertyBag bag;
    EXPECT_TRUE(SameValue(bag.ReadProperty("x", std::int16_t{7}), std::int16_t{7}));
    EXPECT_EQ(bag.ReadString("x", "dflt"), "dflt");
    EXPECT_EQ(bag.ReadInt32("x", -1), -1);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(bag.ReadDouble("x", -0.0)),
              std::bit_cast<std::uint64_t>(-0.0));
    EXPECT_TRUE(bag.ReadBool("x", true));
    EXPECT_TRUE(bag.ReadBytes("x").empty());
}

struct DefaultCase {
    const char* name;
    PropertyValue value;
    PropertyValue defaultValue;
    bool stored;
};

// A value equals its default only when kind and bits match. Thus -0.0 against 0.0, different NaN
// payloads, int32 against int16, true against 1, and texts that differ in case are all stored.
TEST(PropertyBagStore, ValueEqualToItsDefaultIsNotStored) {
    const double nanA = FromBits(0x7FF8'0000'0000'0001);
    const double nanB = FromBits(0x7FF8'0000'0000'0002);
    const std::vector<DefaultCase> cases{
        {"equal doubles", 0.0, 0.0, false},
        {"negative zero against zero", -0.0, 0.0, true},
        {"zero against negative zero", 0.0, -0.0, true},
        {"same NaN bits", nanA, nanA, false},
        {"different NaN bits", nanA, nanB, true},
        {"equal int32", std::int32_t{4}, std::int32_t{4}, false},
        {"same number, other kind", std::int32_t{1}, std::int16_t{1}, true},
        {"int against double", std::int32_t{0}, 0.0, true},
        {"true against int 1", true, std::int32_t{1}, true},
        {"equal bools", false, false, false},
        {"equal texts", std::string("Sample"), std::string("Sample"), false},
        {"texts differing in case", std::string("a"), std::string("A"), true},
        {"empty bytes", PropertyBytes{}, PropertyBytes{}, false},
        {"different bytes", PropertyBytes{1}, PropertyBytes{}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPropertyBag bag;
        bag.WriteProperty("First", true);
        bag.WriteProperty("Key", std::string("previous"));
        bag.WriteProperty("Last", true);
        // The key sits between two others, so the case where the value matches its default must
        // remove an existing entry; the fresh bag below checks the case with no earlier entry.
        bag.WriteProperty("Key", c.value, c.defaultValue);
        EXPECT_EQ(bag.Contains("Key"), c.stored);
        EXPECT_EQ(bag.Count(), c.stored ? 3u : 2u);
        if (c.stored) {
            EXPECT_TRUE(SameValue(bag.ReadProperty("Key", false), c.value));
        }

        CPropertyBag fresh;
        fresh.WriteProperty("Key", c.value, c.defaultValue);
        EXPECT_EQ(fresh.Count(), c.stored ? 1u : 0u);
    }
}

// Removal leaves "A", "C" and "D" in their order. A later rewrite of "C" stays in place and does
// not move to the end.
TEST(PropertyBagStore, RemovingByDefaultKeepsTheOrderOfTheRest) {
    CPropertyBag bag;
    bag.WriteProperty("A", std::int32_t{1});
    bag.WriteProperty("B", std::int32_t{2});
    bag.WriteProperty("C", std::int32_t{3});
    bag.WriteProperty("B", std::int32_t{0}, std::int32_t{0});
    bag.WriteProperty("D", std::int32_t{0});  // no default: always stored

    CPropertyBag expected;
    expected.WriteProperty("A", std::int32_t{1});
    expected.WriteProperty("C", std::int32_t{3});
    expected.WriteProperty("D", std::int32_t{0});
    EXPECT_TRUE(bag == expected);
    // The keys after the removed one are still found where they now are.
    EXPECT_EQ(bag.ReadInt32("C", -1), 3);
    EXPECT_EQ(bag.ReadInt32("D", -1), 0);
    EXPECT_FALSE(bag.Contains("B"));
    bag.WriteProperty("C", std::int32_t{4});
    EXPECT_EQ(bag.Keys(), (std::vector<std::string>{"A", "C", "D"}));
    EXPECT_EQ(bag.ReadInt32("C", -1), 4);
}

// UnreadKeys lists, in stored order, the keys that no typed read has found. Contains does not
// count as a read, and reading an absent key marks nothing.
TEST(PropertyBagStore, UnreadKeysAreThoseNoReadAskedFor) {
    CPropertyBag written;
    for (const char* key : {"Known", "Misspelt", "Probed", "Foreign"})
        written.WriteProperty(key, std::int32_t{1});
    CPropertyBag bag;
    bag.SetContents(written.Contents());
    EXPECT_EQ(bag.UnreadKeys(), written.Keys());
    bag.ReadInt32("Known", 0);
    bag.ReadInt32("Mispelt", 0);  // absent: marks nothing
    // Contains is used here to show that checking for a key does not mark it as read.
    EXPECT_TRUE(bag.Contains("Probed"));
    EXPECT_EQ(bag.UnreadKeys(), (std::vector<std::string>{"Misspelt", "Foreign"}));
}

// ---- Conversions of typed reads ----

enum class As { kText, kDouble, kInt32, kInt16, kBool, kBytes };

// Maps each kind to its typed read of key "k". The final return is reached only for a value
// outside the enumeration.
PropertyValue ReadAs(const CPropertyBag& bag, As as) {
    switch (as) {
        case As::kText:
            return bag.ReadString("k", "");
        case As::kDouble:
            return bag.ReadDouble("k", 0);
        case As::kInt32:
            return bag.ReadInt32("k", 0);
        case As::kInt16:
            return bag.ReadInt16("k", 0);
        case As::kBool:
            return bag.ReadBool("k", false);
        case As::kBytes:
            return bag.ReadBytes("k");
    }
    return {};
}

struct ConversionCase {
    PropertyValue stored;
    As as;
    PropertyValue expected;
};

// Doubles go to integers by nearest value with ties to even: 2.5 gives 2, 3.5 gives 4, -2.5 gives
// -2. Text is trimmed, parsed as a number and then converted, so "\t3.5\n" read as int32 gives 4.
// Booleans come from any non-zero number, including NaN, or from "True" and "False" in any case.
// Doubles print in shortest form, such as "0.1", "1e+300" and "-0".
TEST(PropertyBagConversion, TypedReadsConvertLikeALooselyTypedCaller) {
    const std::vector<ConversionCase> cases{
        // integers and booleans
        {std::int32_t{7}, As::kDouble, 7.0},
        {std::int32_t{-7}, As::kInt16, std::int16_t{-7}},
        {std::int32_t{7}, As::kText, std::string("7")},
        {std::int32_t{-2}, As::kBool, true},
        {std::int32_t{0}, As::kBool, false},
        {std::int16_t{-5}, As::kInt32, std::int32_t{-5}},
        {std::int16_t{-5}, As::kText, std::string("-5")},
        {true, As::kInt32, std::int32_t{1}},
        {true, As::kInt16, std::int16_t{1}},
        {false, As::kDouble, 0.0},
        {true, As::kText, std::string("True")},
        {false, As::kText, std::string("False")},
        // doubles: nearest integer, ties to even
        {2.5, As::kInt32, std::int32_t{2}},
        {3.5, As::kInt32, std::int32_t{4}},
        {-2.5, As::kInt32, std::int32_t{-2}},
        {2.4999, As::kInt16, std::int16_t{2}},
        {-0.5, As::kInt32, std::int32_t{0}},
        {2147483647.4, As::kInt32, std::int32_t{2147483647}},
        {-2147483648.5, As::kInt32, std::numeric_limits<std::int32_t>::min()},
        {-32768.5, As::kInt16, std::int16_t{-32768}},
        {0.1, As::kText, std::string("0.1")},
        {1e300, As::kText, std::string("1e+300")},
        {-0.0, As::kText, std::string("-0")},
        {Limits::infinity(), As::kText, std::string("inf")},
        {Limits::quiet_NaN(), As::kBool, true},
        {-0.0, As::kBool, false},
        // text
        {std::string("12"), As::kInt32, std::int32_t{12}},
        {std::string(" 3.5 "), As::kDouble, 3.5},
        {std::string("\t3.5\n"), As::kInt32, std::int32_t{4}},
        {std::string("+1e3"), As::kInt16, std::int16_t{1000}},
        {std::string("-0"), As::kDouble, -0.0},
        {std::string("inf"), As::kDouble, Limits::infinity()},
        {std::string("1e-400"), As::kDouble, 0.0},
        {std::string("-0.0001e-400"), As::kDouble, -0.0},
        {std::string("True"), As::kBool, true},
        {std::string(" fALSE "), As::kBool, false},
        {std::string("2"), As::kBool, true},
        {std::string("0.0"), As::kBool, false},
        {std::string("\xC2\xB5V"), As::kText, std::string("\xC2\xB5V")},
        {PropertyBytes{1, 2}, As::kBytes, PropertyBytes{1, 2}},
    };
    for (const auto& c : cases) {
        // The trace shows the stored value and the numeric index of the requested kind.
        SCOPED_TRACE(testing::PrintToString(c.stored) + " read as kind " +
                     std::to_string(static_cast<int>(c.as)));
        CPropertyBag bag;
        bag.WriteProperty("k", c.stored);
        const PropertyValue got = ReadAs(bag, c.as);
        EXPECT_TRUE(SameValue(got, c.expected)) << testing::PrintToString(got);
    }
}

enum class Fault { kTypeMismatch, kOverflow };

struct FailingConversionCase {
    PropertyValue stored;
    As as;
    Fault fault;
};

// A kind that cannot convert, or text that is not a whole number, throws invalid_argument, so
// "0x10", "12abc" and "True" read as int32 all fail. A value outside the target range throws
// overflow_error: 2147483647.5 rounds to even 2147483648 and 32767.5 to 32768. Text such as
// "1e400" overflows while parsing, even before the boolean test.
TEST(PropertyBagConversion, UnconvertibleIsTypeMismatchAndOutOfRangeIsOverflow) {
    const std::vector<FailingConversionCase> cases{
        {PropertyBytes{1}, As::kText, Fault::kTypeMismatch},
        {PropertyBytes{1}, As::kDouble, Fault::kTypeMismatch},
        {PropertyBytes{}, As::kInt32, Fault::kTypeMismatch},
        {PropertyBytes{1}, As::kInt16, Fault::kTypeMismatch},
        {PropertyBytes{1}, As::kBool, Fault::kTypeMismatch},
        {std::string("x"), As::kBytes, Fault::kTypeMismatch},
        {std::int32_t{1}, As::kBytes, Fault::kTypeMismatch},
        {std::string("abc"), As::kInt32, Fault::kTypeMismatch},
        {std::string(""), As::kDouble, Fault::kTypeMismatch},
        {std::string("   "), As::kInt16, Fault::kTypeMismatch},
        {std::string("12abc"), As::kInt32, Fault::kTypeMismatch},
        {std::string("1 2"), As::kDouble, Fault::kTypeMismatch},
        {std::string("+-1"), As::kDouble, Fault::kTypeMismatch},
        {std::string("0x10"), As::kInt32, Fault::kTypeMismatch},
        {std::string("True"), As::kInt32, Fault::kTypeMismatch},
        {std::string("yes"), As::kBool, Fault::kTypeMismatch},
        {std::int32_t{40000}, As::kInt16, Fault::kOverflow},
        {std::int32_t{-32769}, As::kInt16, Fault::kOverflow},
        {2147483647.5, As::kInt32, Fault::kOverflow},
        {32767.5, As::kInt16, Fault::kOverflow},
        {Limits::quiet_NaN(), As::kInt32, Fault::kOverflow},
        {Limits::infinity(), As::kInt32, Fault::kOverflow},
        {-Limits::infinity(), As::kInt16, Fault::kOverflow},
        {std::string("70000"), As::kInt16, Fault::kOverflow},
        {std::string("nan"), As::kInt32, Fault::kOverflow},
        {std::string("1e400"), As::kDouble, Fault::kOverflow},
        {std::string("-1e400"), As::kBool, Fault::kOverflow},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.stored) + " read as kind " +
                     std::to_string(static_cast<int>(c.as)));
        CPropertyBag bag;
        bag.WriteProperty("k", c.stored);
        if (c.fault == Fault::kTypeMismatch)
            EXPECT_THROW(ReadAs(bag, c.as), std::invalid_argument);
        else
            EXPECT_THROW(ReadAs(bag, c.as), std::overflow_error);
    }
}

// ---- Malformed contents ----

// Encodings built byte by byte, independently of the encoder, so these tests also pin the format.
struct Encoding {
    // Encoded bytes, appended to by each builder call in order.
    PropertyBytes bytes;

    // Writes the magic "TQPB", a version byte and a little-endian count, 9 bytes in all, so the
    // first entry starts at offset 9.
    Encoding& Header(std::uint32_t count, std::uint8_t version = 1) {
        write_bytes(bytes, std::vector<std::uint8_t>{'T', 'Q', 'P', 'B'});
        write_u8(bytes, version);
        write_u32le(bytes, count);
        return *this;
    }
    // A 4-byte length and then the raw characters, so a one-character key takes 5 bytes.
    Encoding& Counted(std::string_view text) {
        write_u32le(bytes, static_cast<std::uint32_t>(text.size()));
        for (const char c : text) write_u8(bytes, static_cast<std::uint8_t>(c));
        return *this;
    }
    // Writes the key, kind 3 and a 4-byte little-endian value.
    Encoding& Int32(std::string_view key, std::uint32_t value) {
        Counted(key);
        write_u8(bytes, 3);
        write_u32le(bytes, value);
        return *this;
    }
    // Writes the key, kind 5 and one value byte; the cases below show that only 0 and 1 are
    // accepted.
    Encoding& Bool(std::string_view key, std::uint8_t value) {
        Counted(key);
        write_u8(bytes, 5);
        write_u8(bytes, value);
        return *this;
    }
    Encoding& Raw(std::vector<std::uint8_t> raw) {
        write_bytes(bytes, raw);
        return *this;
    }
    // Drops bytes from the end to cut a field short.
    Encoding& Cut(std::size_t count) {
        bytes.resize(bytes.size() - count);
        return *this;
    }
};

TEST(PropertyBagContents, HandBuiltEncodingMatchesTheEncoder) {
    CPropertyBag bag;
    bag.WriteProperty("UIStyle", std::int32_t{2});
    bag.WriteProperty("Enabled", false);
    // Two entries: 9 header bytes, then 16 for the int32 entry and 13 for the boolean entry.
    EXPECT_EQ(bag.Contents(), Encoding{}.Header(2).Int32("UIStyle", 2).Bool("Enabled", 0).bytes);
}

struct MalformedCase {
    const char* name;
    PropertyBytes bytes;
    const char* offset;  // "byte offset N" the description must name
};

// The offset is where the bad field starts. The magic sits at 0, the version at 4 and the count at
// 5, and the first key length at 9. A one-character key ends at 13, so its kind is at 14 and its
// value at 15. For "fewer entries than counted", the second entry starts at 16 with a zero-length
// key, has its kind at 20 and lacks the value at 21.
TEST(PropertyBagContents, MalformedBytesFailWith59AndLeaveTheBagUnchanged) {
    const std::vector<MalformedCase> cases{
        {"wrong magic", Encoding{}.Raw({'T', 'Q', 'P', 'X', 1, 0, 0, 0, 0}).bytes, "byte offset 0"},
        {"magic cut short", {'T', 'Q'}, "byte offset 0"},
        {"unknown version", Encoding{}.Header(1, 2).Bool("a", 1).bytes, "byte offset 4"},
        {"version missing", {'T', 'Q', 'P', 'B'}, "byte offset 4"},
        {"count cut short", Encoding{}.Header(1).Cut(2).bytes, "byte offset 5"},
        {"count of zero", Encoding{}.Header(0).bytes, "byte offset 5"},
        {"count beyond the bytes", Encoding{}.Header(0xFFFF'FFFF).Bool("a", 1).bytes,
         "byte offset 5"},
        {"key length beyond the bytes",
         Encoding{}.Header(1).Raw({0xF0, 0xFF, 0xFF, 0x7F, 5, 1}).bytes, "byte offset 9"},
        {"unknown kind", Encoding{}.Header(1).Counted("a").Raw({9, 0}).bytes, "byte offset 14"},
        {"kind zero", Encoding{}.Header(1).Counted("a").Raw({0, 0}).bytes, "byte offset 14"},
        {"boolean byte 2", Encoding{}.Header(1).Bool("a", 2).bytes, "byte offset 15"},
        {"boolean byte 255", Encoding{}.Header(1).Bool("a", 255).bytes, "byte offset 15"},
        {"double cut short", Encoding{}.Header(1).Counted("d").Raw({2, 0, 0, 0, 0, 0, 0, 0}).bytes,
         "byte offset 15"},
        {"int16 cut short", Encoding{}.Header(1).Counted("s").Raw({4, 0, 0, 0, 0}).Cut(4).bytes,
         "byte offset 15"},
        {"text length beyond the bytes",
         Encoding{}.Header(1).Counted("t").Raw({1, 200, 0, 0, 0, 'x'}).bytes, "byte offset 15"},
        {"bytes length beyond the bytes",
         Encoding{}.Header(1).Counted("b").Raw({6, 2, 0, 0, 0, 7}).bytes, "byte offset 15"},
        {"fewer entries than counted", Encoding{}.Header(2).Bool("a", 1).Raw({0, 0, 0, 0, 5}).bytes,
         "byte offset 21"},
        {"duplicate key", Encoding{}.Header(2).Bool("a", 1).Int32("a", 1).bytes, "byte offset 16"},
        {"trailing byte", Encoding{}.Header(1).Bool("a", 1).Raw({0}).bytes, "byte offset 16"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CPropertyBag bag;
        bag.WriteProperty("Kept", 1.5);
        bag.WriteProperty("Also", std::string("kept"));
        const PropertyBytes before = bag.Contents();
        std::optional<TQIviError> error;
        EXPECT_TRUE(test::ThrowsError([&] { bag.SetContents(c.bytes); }, kFaultBadRecordLength,
                                      "Contents", &error));
        if (error) {
            EXPECT_NE(error->Description().find(c.offset), std::string::npos)
                << error->Description();
        }
        // Decoding is all or nothing: a failure leaves the two earlier entries exactly as they
        // were.
        EXPECT_EQ(bag.Contents(), before);
    }
}

// Each "Dup\x01" entry takes 4 + 4 + 1 + 1 = 10 bytes, so the second one starts at 9 + 10 = 19.
// The non-printable byte appears escaped as \x01 in the description.
TEST(PropertyBagContents, DescriptionNamesTheFault) {
    CPropertyBag bag;
    std::optional<TQIviError> error;
    ASSERT_TRUE(test::ThrowsError(
        [&] { bag.SetContents(Encoding{}.Header(2).Bool("Dup\x01", 1).Bool("Dup\x01", 0).bytes); },
        kFaultBadRecordLength, "Contents", &error));
    EXPECT_EQ(error->Description(),
              "Malformed property bag contents: duplicate key \"Dup\\x01\" at byte offset 19.");
}

// ---- Golden file: a change of the format fails here ----

PropertyBytes ReadDataFile(const char* name) {
    // Returns empty when TQIVI_TEST_DATA is unset or the file cannot be read, and the assertion
    // reports that as not found.
    const char* dir = std::getenv("TQIVI_TEST_DATA");
    if (dir == nullptr) return {};
    std::ifstream in(std::filesystem::path(dir) / name, std::ios::binary);
    return PropertyBytes{std::istreambuf_iterator<char>(in), {}};
}

// The golden contents must decode to the expected bag and encode back to the same bytes. A bag
// built fresh must encode to them as well.
TEST(PropertyBagContents, GoldenFileDecodesAndReencodesByteForByte) {
    const PropertyBytes golden = ReadDataFile("bag_contents_v1.bin");
    ASSERT_FALSE(golden.empty()) << "TQIVI_TEST_DATA/bag_contents_v1.bin not found";

    CPropertyBag inner;
    inner.WriteProperty("UIStyle", std::int32_t{2});
    CPropertyBag expected;
    expected.WriteProperty("LogicalName", std::string("Bench \xC2\xB5V"));
    expected.WriteProperty("VoltageLevel", 12.5);
    expected.WriteProperty("AutoQueryFlags", std::int32_t{-1});
    expected.WriteProperty("Count16", std::int16_t{-32768});
    expected.WriteProperty("Enabled", true);
    expected.WriteProperty("Bag", inner.Contents());

    CPropertyBag decoded;
    decoded.SetContents(golden);
    EXPECT_TRUE(decoded == expected);
    EXPECT_EQ(decoded.Contents(), golden);
    EXPECT_EQ(expected.Contents(), golden);
}

}  // namespace
}  // namespace tqivi
