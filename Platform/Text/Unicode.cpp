/*
 * Answers questions about characters from ICU's general categories and splits UTF-8 into code
 * points. The functions on char16_t treat surrogates apart, since half of a pair has no letter or
 * case of its own.
 */
#include "Platform/Text/Unicode.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace Platform::Unicode {

bool IsDecimalDigit(char32_t c) { return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER; }

bool IsWordChar(char32_t c) {
    switch (u_charType(static_cast<UChar32>(c))) {
        case U_UPPERCASE_LETTER:
        case U_LOWERCASE_LETTER:
        case U_TITLECASE_LETTER:
        case U_MODIFIER_LETTER:
        case U_OTHER_LETTER:
        case U_DECIMAL_DIGIT_NUMBER:
        case U_CONNECTOR_PUNCTUATION: return true;
        default: return false;
    }
}

namespace {
bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }
char16_t Mapped(char16_t unit, UChar32 (*map)(UChar32)) {
    if (IsSurrogate(unit)) return unit;
    const UChar32 m = map(unit);
    // A mapping that leaves the 16-bit range cannot be returned as one unit, so the input comes
    // back instead.
    return m >= 0 && m <= 0xFFFF ? static_cast<char16_t>(m) : unit;
}
}  // namespace

bool IsLetter(char16_t unit) {
    if (IsSurrogate(unit)) return false;
    const int8_t type = u_charType(unit);
    // ICU numbers its five letter categories consecutively, from upper-case to other letters, so a
    // range test covers them.
    return type >= U_UPPERCASE_LETTER && type <= U_OTHER_LETTER;
}
bool IsUpper(char16_t unit) { return !IsSurrogate(unit) && u_charType(unit) == U_UPPERCASE_LETTER; }
char16_t ToUpper(char16_t unit) { return Mapped(unit, u_toupper); }
char16_t ToLower(char16_t unit) { return Mapped(unit, u_tolower); }

std::u32string CodePoints(std::string_view utf8) {
    std::u32string out;
    const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
    const int32_t length = static_cast<int32_t>(utf8.size());
    for (int32_t i = 0; i < length;) {
        const int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0) {
            out.push_back(U'\uFFFD');
            // U8_NEXT may have stepped over several bytes; going back to the second makes the
            // truncated E2 82 give two U+FFFD rather than one.
            i = start + 1;
        } else {
            out.push_back(static_cast<char32_t>(c));
        }
    }
    return out;
}

}  // namespace Platform::Unicode
