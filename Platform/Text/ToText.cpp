/*
 * Formats floating-point numbers by taking the digits and exponent from to_chars and placing the
 * decimal point itself.
 */
#include "Platform/Text/ToText.h"

#include <cmath>
#include <cstdlib>

namespace Platform {

namespace {
// Turns the shortest scientific text of to_chars ("d.ddde-05") into the system's form.
template <typename F>
std::string Format(F v) {
    if (std::isnan(v)) return "NaN";
    if (std::isinf(v)) return v > 0 ? "Infinity" : "-Infinity";
    if (v == 0) return std::signbit(v) ? "-0" : "0";
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string sci(buf, res.ptr);
    size_t e = sci.find('e');
    // The exponent counts from the first digit: 1234.5 arrives as "1.2345e+03", so digits is
    // "12345" and exp is 3.
    int exp = std::atoi(sci.c_str() + e + 1);
    std::string mant = sci.substr(0, e);
    bool neg = mant[0] == '-';
    if (neg) mant.erase(0, 1);
    std::string digits;
    for (char c : mant)
        if (c != '.') digits.push_back(c);
    std::string out = neg ? "-" : "";
    if (exp < -4 || exp >= 15) {
        out += digits.substr(0, 1);
        if (digits.size() > 1) out += "." + digits.substr(1);
        char eb[16];
        std::snprintf(eb, sizeof eb, "E%c%02d", exp < 0 ? '-' : '+', std::abs(exp));
        out += eb;
    } else if (exp < 0) {
        // For 0.00012, exp is -4: three zeros, then "12".
        out += "0." + std::string(static_cast<size_t>(-exp - 1), '0') + digits;
    } else if (static_cast<size_t>(exp) + 1 >= digits.size()) {
        // 1500 has digits "15" and exp 3, so two zeros fill it up to four places.
        out += digits + std::string(static_cast<size_t>(exp) + 1 - digits.size(), '0');
    } else {
        out += digits.substr(0, static_cast<size_t>(exp) + 1) + "." + digits.substr(static_cast<size_t>(exp) + 1);
    }
    return out;
}
}  // namespace

std::string FormatDouble(double v) { return Format(v); }
// Kept as float: widened to double first, 0.1f would print as 0.10000000149011612.
std::string FormatFloat(float v) { return Format(v); }

}  // namespace Platform
