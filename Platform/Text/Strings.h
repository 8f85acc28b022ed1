#pragma once
// Small text helpers every layer shares: blanks, case, and the one reader of decimal numbers.
// Blanks are space, TAB, CR, LF, VT and FF; case is ASCII only.
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

namespace Platform::Strings {

constexpr std::string_view kBlanks = " \t\r\n\v\f";

// The same set as kBlanks: TAB, LF, VT, FF and CR are 9..13.
constexpr bool IsBlank(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
std::string_view TrimStart(std::string_view s);
std::string_view TrimEnd(std::string_view s);
std::string_view Trim(std::string_view s);
std::string Lower(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
bool EndsWithNoCase(std::string_view s, std::string_view suffix);

// A decimal integer of T's width: blanks around it allowed, at most one sign ("+" or "-") right
// before the digits, nothing else. An unsigned T takes "-0" (any run of zeros) as 0. Out of range
// or malformed: nullopt.
template <typename T>
    requires std::is_integral_v<T> && (!std::is_same_v<T, bool>)
std::optional<T> ParseInteger(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
        negative = s[0] == '-';
        s.remove_prefix(1);
    }
    if (s.empty() || s[0] < '0' || s[0] > '9') return std::nullopt;
    if constexpr (std::is_unsigned_v<T>) {
        if (negative) {
            if (s.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
            return T{0};
        }
        T v{};
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
        if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
        return v;
    } else {
        // Read the magnitude unsigned so that the lowest value (-2^63) reads too.
        using U = std::make_unsigned_t<T>;
        U m{};
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), m);
        if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
        const U limit = static_cast<U>(std::numeric_limits<T>::max()) + (negative ? 1u : 0u);
        if (m > limit) return std::nullopt;
        if (!negative) return static_cast<T>(m);
        return m == limit ? std::numeric_limits<T>::min() : static_cast<T>(-static_cast<T>(m));
    }
}

inline std::optional<int64_t> ParseInt64(std::string_view s) { return ParseInteger<int64_t>(s); }
inline std::optional<uint64_t> ParseUInt64(std::string_view s) { return ParseInteger<uint64_t>(s); }

// A decimal number with "." as the point: blanks around, one optional sign, digits with an
// optional fraction, an optional exponent ("e" or "E", an optional sign, digits); also
// "Infinity" with a sign and "NaN". Overflow reads as infinity, underflow as zero.
std::optional<double> ParseDouble(std::string_view text);

}  // namespace Platform::Strings
