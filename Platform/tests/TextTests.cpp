#include <gtest/gtest.h>

#include "Platform/Text/ToText.h"

using Platform::ToText;

TEST(Text, NumberForms) {
    struct Row {
        double v;
        const char* text;
    };
    for (const Row& r : {Row{1e-05, "1E-05"}, Row{0.0001, "0.0001"}, Row{2.5, "2.5"}, Row{100, "100"},
                         Row{1e15, "1E+15"}, Row{-0.125, "-0.125"}, Row{123456789012345.0, "123456789012345"}}) {
        EXPECT_EQ(Platform::FormatDouble(r.v), r.text) << r.v;
    }
    EXPECT_EQ(Platform::FormatFloat(0.1f), "0.1");
    EXPECT_EQ(ToText(true), "True");
    EXPECT_EQ(ToText(nullptr), "");
    EXPECT_EQ(ToText(std::u16string(u"\u4e2d")), "\xE4\xB8\xAD");
}

TEST(Text, Utf16RoundTripKeepsLoneSurrogates) {
    std::u16string s = u"a";
    s.push_back(0xD800);
    s += u"\U0001F600";
    EXPECT_EQ(Platform::Utf8ToUtf16(Platform::Utf16ToUtf8(s)), s);
}
