#pragma once
// Character classes of single code points, from the Unicode character database (ICU), and the
// UTF-8 reading they work on. Pattern-style checks ask these instead of ASCII ranges, so a digit
// or letter of any script counts. Safe on any thread.
#include <string>
#include <string_view>

namespace Platform::Unicode {

// A decimal digit of any script (general category Nd).
bool IsDecimalDigit(char32_t c);
// A word character: a letter of any kind (L*), a decimal digit (Nd) or connector punctuation
// (Pc, such as "_").
bool IsWordChar(char32_t c);

// One UTF-16 unit as a character of its own: a surrogate is no letter and maps to itself.
// A letter of any kind (L*).
bool IsLetter(char16_t unit);
// An upper-case letter (Lu).
bool IsUpper(char16_t unit);
// The simple (one-to-one) case mappings; a unit without one comes back unchanged.
char16_t ToUpper(char16_t unit);
char16_t ToLower(char16_t unit);

// The code points of a UTF-8 text; each byte of a malformed sequence reads as U+FFFD.
std::u32string CodePoints(std::string_view utf8);

}  // namespace Platform::Unicode
