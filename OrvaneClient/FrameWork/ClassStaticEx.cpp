#include "OrvaneClient/FrameWork/ClassStaticEx.h"

#include <charconv>
#include <cmath>

#include "Platform/Text/Strings.h"

namespace FrameWork {

namespace {

template <typename T>
T IntOrZero(std::string_view text) {
    return Platform::Strings::ParseInteger<T>(text).value_or(0);
}

bool Digit(char c) { return c >= '0' && c <= '9'; }

// Blanks around, a sign, digits with an optional "." fraction (digits on at least one side),
// an optional exponent; the number's value when it fits T, else 0.
template <typename T>
T FloatOrZero(std::string_view text) {
    std::string_view s = Platform::Strings::Trim(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    size_t i = 0, digits = 0;
    while (i < s.size() && Digit(s[i])) ++i, ++digits;
    if (i < s.size() && s[i] == '.')
        for (++i; i < s.size() && Digit(s[i]); ++i) ++digits;
    if (digits == 0) return 0;
    if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
        size_t e = i + 1;
        if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
        size_t start = e;
        while (e < s.size() && Digit(s[e])) ++e;
        if (e == start) return 0;
        i = e;
    }
    if (i != s.size()) return 0;
    T value = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::general);
    // Out of range either way: too large is refused; too small is 0 anyway.
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return 0;
    return negative ? -value : value;
}

}  // namespace

int32_t ClassStaticEx::ToInt(std::string_view text) { return IntOrZero<int32_t>(text); }
uint32_t ClassStaticEx::ToUInt(std::string_view text) { return IntOrZero<uint32_t>(text); }
uint8_t ClassStaticEx::ToByte(std::string_view text) { return IntOrZero<uint8_t>(text); }
int16_t ClassStaticEx::ToShort(std::string_view text) { return IntOrZero<int16_t>(text); }
int64_t ClassStaticEx::ToLong(std::string_view text) { return IntOrZero<int64_t>(text); }
float ClassStaticEx::ToFloat(std::string_view text) { return FloatOrZero<float>(text); }
double ClassStaticEx::ToDouble(std::string_view text) { return FloatOrZero<double>(text); }

}  // namespace FrameWork
