/*
 * Turns numbers into text by fixed-point or shortest form. FormatNumber picks the form from the
 * first letter and reads the digit count; FormatFixed prints the value and corrects exact ties by
 * editing the digits as text, and Group then adds the thousands commas.
 */
#include "Platform/Math/NumberFormat.h"

#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <algorithm>

#include "Platform/Text/ToText.h"

namespace Platform {

namespace {
// decimals <= 139 and |v| <= 1.8e308 fit: 1 + 309 + 1 + 139 characters.
std::string Printf(double v, int decimals) {
    char buf[512];
    int n = std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
    // snprintf reports the length it wanted, which is capped to what the buffer holds; an error
    // gives empty text.
    return std::string(buf, n < 0 ? 0 : std::min<size_t>(static_cast<size_t>(n), sizeof buf - 1));
}

// Adds one unit in the last digit of a plain decimal text (sign kept).
std::string RoundUpLastDigit(std::string s) {
    size_t i = s.size();
    while (i > 0) {
        --i;
        char& c = s[i];
        if (c == '.' ) continue;
        if (c == '-') break;
        if (c == '9') {
            c = '0';
            continue;
        }
        ++c;
        return s;
    }
    // Reached when every digit was a 9 and turned to 0, so a leading 1 is added behind the sign:
    // "-9.99" becomes "-10.00".
    bool negative = !s.empty() && s[0] == '-';
    return negative ? "-1" + s.substr(1) : "1" + s;
}

// A lone letter takes the fallback; "F3" gives 3. Checking the limit at each digit also stops long
// digit runs from overflowing.
int ParseDigits(std::string_view format, int fallback) {
    if (format.size() <= 1) return fallback;
    int n = 0;
    for (char c : format.substr(1)) {
        if (c < '0' || c > '9') throw std::invalid_argument("Format specifier was invalid.");
        n = n * 10 + (c - '0');
        if (n > 99) throw std::invalid_argument("Format specifier was invalid.");
    }
    return n;
}

std::string Group(const std::string& fixed) {
    size_t start = (!fixed.empty() && fixed[0] == '-') ? 1 : 0;
    size_t point = fixed.find('.');
    size_t end = point == std::string::npos ? fixed.size() : point;
    std::string out = fixed.substr(0, start);
    for (size_t i = start; i < end; ++i) {
        out.push_back(fixed[i]);
        // Counts the whole digits still to come, so "1234567.50" becomes "1,234,567.50". The sign
        // is skipped, or "-123" would gain a comma after it.
        size_t left = end - i - 1;
        if (left > 0 && left % 3 == 0) out.push_back(',');
    }
    out += fixed.substr(end);
    return out;
}
}  // namespace

std::string FormatFixed(double v, int decimals) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    decimals = std::clamp(decimals, 0, 99);
    // A tie shows as "5" followed by zeros in the exact expansion beyond the kept digits.
    std::string wide = Printf(v, decimals + 40);
    // Index of the first dropped digit. 0.125 at two decimals shows a lone 5 there and becomes
    // "0.13"; 1.005 is stored slightly lower, shows 4999..., and prints as "1.00".
    size_t cut = wide.size() - 40;
    bool tie = wide[cut] == '5' && wide.find_first_not_of('0', cut + 1) == std::string::npos;
    if (!tie) return Printf(v, decimals);
    // Without decimals the point is dropped too: 2.5 keeps "2" and becomes "3".
    std::string kept = wide.substr(0, decimals == 0 ? cut - 1 : cut);
    return RoundUpLastDigit(kept);
}

std::string FormatNumber(double v, std::string_view format) {
    if (format.empty()) return FormatDouble(v);
    switch (format[0]) {
        case 'F':
        case 'f':
            return FormatFixed(v, ParseDigits(format, 2));
        case 'N':
        case 'n':
            return Group(FormatFixed(v, ParseDigits(format, 2)));
        case 'G':
        case 'g':
        case 'R':
        case 'r':
            // The shortest form takes no digit count, so "G3" ends at the throw below.
            if (format.size() == 1) return FormatDouble(v);
            break;
        default:
            break;
    }
    throw std::invalid_argument("Format specifier was invalid.");
}

std::string FormatNumber(float v, std::string_view format) {
    // Handled before widening: as a double, 0.1f would show its extra digits, 0.10000000149011612.
    if (format.empty() || ((format[0] == 'G' || format[0] == 'g' || format[0] == 'R' || format[0] == 'r') &&
                           format.size() == 1))
        return FormatFloat(v);
    return FormatNumber(static_cast<double>(v), format);
}

}  // namespace Platform
