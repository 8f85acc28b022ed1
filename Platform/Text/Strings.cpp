/*
 * Trims, lowers and compares text by ASCII rules, and reads decimal numbers. The trimming
 * functions return views into the caller's text, which must outlive them. ParseDouble checks the
 * whole grammar by hand first and leaves just the conversion to from_chars, so what is accepted
 * does not depend on the looser forms from_chars knows.
 */
#include "Platform/Text/Strings.h"

#include <cmath>

namespace Platform::Strings {

namespace {
char LowerOf(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

std::string_view TrimStart(std::string_view s) {
    while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
    return s;
}

std::string_view TrimEnd(std::string_view s) {
    while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
    return s;
}

std::string_view Trim(std::string_view s) { return TrimEnd(TrimStart(s)); }

std::string Lower(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = LowerOf(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (LowerOf(a[i]) != LowerOf(b[i])) return false;
    return true;
}

bool EndsWithNoCase(std::string_view s, std::string_view suffix) {
    // The size test comes first because substr would otherwise start at a wrapped-around position.
    return s.size() >= suffix.size() && EqualsNoCase(s.substr(s.size() - suffix.size()), suffix);
}

std::optional<double> ParseDouble(std::string_view text) {
    std::string_view s = Trim(text);
    bool negative = false;
    std::string_view body = s;
    if (!body.empty() && (body[0] == '+' || body[0] == '-')) {
        negative = body[0] == '-';
        body.remove_prefix(1);
    }
    // This compares the text after the sign, while the NaN test takes the text with it:
    // "+Infinity" is read, "-NaN" is not.
    if (body == "Infinity") return negative ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    if (s == "NaN") return std::numeric_limits<double>::quiet_NaN();
    // Digits, an optional point and fraction, an optional exponent; nothing else (no hex, no "inf").
    std::size_t i = 0, digits = 0;
    while (i < body.size() && IsDigit(body[i])) ++i, ++digits;
    if (i < body.size() && body[i] == '.') {
        ++i;
        while (i < body.size() && IsDigit(body[i])) ++i, ++digits;
    }
    // The count covers both sides of the point, so "5." and ".5" pass but "." and an empty text do
    // not.
    if (digits == 0) return std::nullopt;
    std::size_t exponent = std::string_view::npos;
    if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
        exponent = i++;
        if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
        std::size_t expDigits = 0;
        while (i < body.size() && IsDigit(body[i])) ++i, ++expDigits;
        if (expDigits == 0) return std::nullopt;
    }
    if (i != body.size()) return std::nullopt;
    // from_chars takes no "+" in the exponent: only then is the text copied.
    std::string withoutPlus;
    // The number is converted without its sign, since from_chars refuses a leading "+"; the sign
    // is put back at the end, which also makes "-0" a negative zero.
    std::string_view number = body;
    if (exponent != std::string_view::npos && number[exponent + 1] == '+') {
        withoutPlus.assign(body);
        withoutPlus.erase(exponent + 1, 1);
        number = withoutPlus;
    }
    double v = 0;
    auto [p, ec] = std::from_chars(number.data(), number.data() + number.size(), v);
    if (ec == std::errc::result_out_of_range) {
        // The error code is the same for too large and too small, so the exponent's sign decides:
        // "1e-400" gives 0 and "1e400" infinity.
        bool tiny = exponent != std::string_view::npos && number[exponent + 1] == '-';
        v = tiny ? 0.0 : std::numeric_limits<double>::infinity();
    } else if (ec != std::errc()) {
        return std::nullopt;
    }
    return negative ? -v : v;
}

}  // namespace Platform::Strings
