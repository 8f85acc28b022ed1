/*
 * Turns the text of the two length headers into numbers and returns nullopt for malformed input.
 * Both parsers trim the outer blanks and hand each number to one digit reader, so signs, inner
 * blanks and overflow are refused in a single place.
 */
#include "Remotepackage/Download/ContentRange.h"

#include <limits>

#include "Platform/Text/Strings.h"

namespace Remotepackage {

namespace {

// Decimal digits only, within int64.
std::optional<int64_t> Digits(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        int digit = c - '0';
        // Tested before multiplying, since signed overflow is undefined: after 922337203685477580
        // a digit 7 still fits, an 8 is refused.
        if (value > (std::numeric_limits<int64_t>::max() - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

}  // namespace

std::optional<ContentRange> ParseContentRange(std::string_view text) {
    text = Platform::Strings::Trim(text);
    constexpr std::string_view unit = "bytes";
    if (text.size() <= unit.size() || !Platform::Strings::EqualsNoCase(text.substr(0, unit.size()), unit)) return std::nullopt;
    text.remove_prefix(unit.size());
    size_t blanks = 0;
    while (blanks < text.size() && text[blanks] == ' ') ++blanks;
    if (blanks == 0) return std::nullopt;
    text.remove_prefix(blanks);
    size_t dash = text.find('-');
    size_t slash = text.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    auto first = Digits(text.substr(0, dash));
    auto last = Digits(text.substr(dash + 1, slash - dash - 1));
    std::string_view totalText = text.substr(slash + 1);
    if (!first || !last || *last < *first) return std::nullopt;
    ContentRange range{*first, *last, -1};
    if (totalText != "*") {
        auto total = Digits(totalText);
        // Positions count from zero, so the last one must stay below the total: "bytes 0-99/100"
        // passes, "bytes 0-100/100" does not.
        if (!total || *last >= *total) return std::nullopt;
        range.total = *total;
    }
    return range;
}

std::optional<int64_t> ParseContentLength(std::string_view text) { return Digits(Platform::Strings::Trim(text)); }

}  // namespace Remotepackage
