#pragma once
// Small text helpers shared inside the SDK layer.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace VornSpace::Text {

inline std::string Trim(std::string_view s) {
    constexpr std::string_view ws = " \t\r\n\v\f";
    size_t b = s.find_first_not_of(ws);
    if (b == std::string_view::npos) return {};
    return std::string(s.substr(b, s.find_last_not_of(ws) - b + 1));
}

inline std::string Lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

}  // namespace VornSpace::Text
