#pragma once
// Readers of the two length headers of a ranged answer. Both take outside bytes: anything that is
// not exactly the form (signs, blanks inside, more digits than 64 bits hold) is refused.
#include <cstdint>
#include <optional>
#include <string_view>

namespace Remotepackage {

struct ContentRange {
    int64_t first = 0;
    int64_t last = 0;
    int64_t total = -1;  // -1: "*", not known
};

// "bytes first-last/total" or "bytes first-last/*" (the unit in any case, blanks around the whole);
// refused as well: a last byte before the first, or at or past a known total.
std::optional<ContentRange> ParseContentRange(std::string_view text);
// A Content-Length value: decimal digits only (blanks around).
std::optional<int64_t> ParseContentLength(std::string_view text);

}  // namespace Remotepackage
