/*
 * Checks the conversions between values and text, which take input and return a result without any
 * setup or shared state. Numbers are formatted in one direction and parsed in the other, UTF-16
 * goes to UTF-8 and back, and a few string helpers are tried at their edges. The parsers report
 * unusable text as an empty optional, so a valid zero and a failure stay apart.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "Platform/Text/Strings.h"
#include "Platform/Text/ToText.h"

using Platform::ToText;

TEST(Text, NumberForms) {
    struct Row {
        double v;
        const char* text;
    };
    // The rows sit on both sides of the switch to exponent form: 0.0001 is written out but 1e-05
    // is not, and 15 whole digits are written out but 1e15 is not. The exponent has a sign and at
    // least two digits.
    for (const Row& r : {Row{1e-05, "1E-05"}, Row{0.0001, "0.0001"}, Row{2.5, "2.5"}, Row{100, "100"},
                         Row{1e15, "1E+15"}, Row{-0.125, "-0.125"}, Row{123456789012345.0, "123456789012345"}}) {
        EXPECT_EQ(Platform::FormatDouble(r.v), r.text) << r.v;
    }
    // Formatted at float precision. Widened to double first, the same value would show digits like
    // 0.10000000149.
    EXPECT_EQ(Platform::FormatFloat(0.1f), "0.1");
    EXPECT_EQ(ToText(true), "True");
    EXPECT_EQ(ToText(nullptr), "");
    EXPECT_EQ(ToText(std::u16string(u"\u4e2d")), "\xE4\xB8\xAD");
}

TEST(Text, Utf16RoundTripKeepsLoneSurrogates) {
    // Builds the units 61, D800, D83D, DE00. The lone high surrogate stands right before a real
    // pair, so the converter must not join it to the unit that follows.
    std::u16string s = u"a";
    s.push_back(0xD800);
    s += u"\U0001F600";
    EXPECT_EQ(Platform::Utf8ToUtf16(Platform::Utf16ToUtf8(s)), s);
}

TEST(Text, OneReaderOfDecimalNumbers) {
    using Platform::Strings::ParseInteger;
    // The same text read at three widths. An empty optional stands for bad syntax as well as for a
    // value that does not fit: "-129" is good for 64 bits but one below the range of int8_t.
    struct Row {
        const char* text;
        std::optional<int64_t> i64;
        std::optional<uint8_t> u8;
        std::optional<int8_t> i8;
    };
    const Row rows[] = {
        {"5", 5, 5, 5},
        {" \t+5\r\n", 5, 5, 5},  // blanks around, one sign
        {"-5", -5, std::nullopt, -5},
        {"+-5", std::nullopt, std::nullopt, std::nullopt},
        {"-+5", std::nullopt, std::nullopt, std::nullopt},
        {"--5", std::nullopt, std::nullopt, std::nullopt},
        {"- 5", std::nullopt, std::nullopt, std::nullopt},
        {"5 5", std::nullopt, std::nullopt, std::nullopt},
        {"+", std::nullopt, std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt, std::nullopt},
        {"-0", 0, 0, 0},  // unsigned widths take a negative zero
        {"-00", 0, 0, 0},
        {"256", 256, std::nullopt, std::nullopt},
        {"-128", -128, std::nullopt, -128},
        {"-129", -129, std::nullopt, std::nullopt},
        {"0x10", std::nullopt, std::nullopt, std::nullopt},
        {"-9223372036854775808", INT64_MIN, std::nullopt, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(ParseInteger<int64_t>(r.text), r.i64) << r.text;
        EXPECT_EQ(ParseInteger<uint8_t>(r.text), r.u8) << r.text;
        EXPECT_EQ(ParseInteger<int8_t>(r.text), r.i8) << r.text;
    }
    // The largest 64-bit value, beyond the signed range, so unsigned text can't be read by way of
    // int64_t.
    EXPECT_EQ(ParseInteger<uint64_t>("18446744073709551615"), UINT64_MAX);

    using Platform::Strings::ParseDouble;
    EXPECT_EQ(ParseDouble(" -2.5e+1 "), -25.0);
    EXPECT_EQ(ParseDouble("+.5"), 0.5);
    // Unlike the integers, a number too large is not refused but becomes infinity, and one too
    // small becomes zero.
    EXPECT_EQ(ParseDouble("1e400"), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseDouble("1" + std::string(400, '0')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(ParseDouble("1e-400"), 0.0);
    EXPECT_EQ(ParseDouble("-Infinity"), -std::numeric_limits<double>::infinity());
    EXPECT_TRUE(std::isnan(*ParseDouble("NaN")));
    // Infinity is accepted spelled out, not as "inf". Hexadecimal floats and an exponent without
    // digits are refused too.
    for (const char* bad : {"+-1", "1e", "1e+", ".", "inf", "0x1p3", "1 2", ""}) EXPECT_EQ(ParseDouble(bad), std::nullopt) << bad;

    EXPECT_EQ(Platform::Strings::Trim("\v\f a b \r\n"), "a b");
    // Just ASCII letters are lowered; the two bytes of the UTF-8 capital stay as they are.
    EXPECT_EQ(Platform::Strings::Lower("AbC-\xC3\x84"), "abc-\xC3\x84");
    EXPECT_TRUE(Platform::Strings::EndsWithNoCase("refresh_TOKEN", "token"));
    // The text is shorter than the ending and must give false without reading before its start.
    EXPECT_FALSE(Platform::Strings::EndsWithNoCase("ok", "token"));
}
