#pragma once
// Number texts for the value types' text forms: fixed-point with a given number of decimals and
// the standard format letters the value types accept ("F2", "f4", "G"...).
#include <string>
#include <string_view>

namespace Platform {

// Fixed-point text with `decimals` digits after the point. Ties of the exact binary value round
// away from zero ("0.125" -> "0.13"), other values to the nearest.
std::string FormatFixed(double v, int decimals);

// One number by a format text: "F"/"f" with an optional digit count (default 2), "N"/"n" the same
// with thousands groups, "G"/"g"/"R"/"r" or empty the shortest round-trip text (FormatDouble).
// Any other format is refused with std::invalid_argument.
std::string FormatNumber(double v, std::string_view format);
std::string FormatNumber(float v, std::string_view format);

}  // namespace Platform
