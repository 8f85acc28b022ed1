#pragma once
// UTF-8 <-> UTF-16 conversion. Invalid input never throws: a bad UTF-8 sequence becomes U+FFFD,
// a lone surrogate is written as its own three-byte form (so texts holding one survive a trip).
#include <string>
#include <string_view>

namespace Platform {

std::u16string Utf8ToUtf16(std::string_view utf8);
std::string Utf16ToUtf8(std::u16string_view utf16);
// The same into a kept string (cleared first), so a caller converting every frame reuses its
// capacity.
void Utf16ToUtf8(std::u16string_view utf16, std::string& out);

}  // namespace Platform

namespace Platform {

// Well-formed UTF-8: no stray or missing continuation bytes, no over-long forms, no surrogates,
// nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

}  // namespace Platform
