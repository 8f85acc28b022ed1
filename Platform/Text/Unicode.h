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

// The code points of a UTF-8 text; each byte of a malformed sequence reads as U+FFFD.
std::u32string CodePoints(std::string_view utf8);

}  // namespace Platform::Unicode
