// The Content-Range and Content-Length readers over arbitrary header values: whatever they accept
// is a consistent range, and reading it back from its own text gives the same numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "Remotepackage/Download/ContentRange.h"

using namespace Remotepackage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    if (auto range = ParseContentRange(text)) {
        if (range->first < 0 || range->last < range->first) std::abort();
        if (range->total != -1 && range->total <= range->last) std::abort();
        std::string again = "bytes " + std::to_string(range->first) + "-" + std::to_string(range->last) + "/" +
                            (range->total < 0 ? std::string("*") : std::to_string(range->total));
        auto back = ParseContentRange(again);
        if (!back || back->first != range->first || back->last != range->last || back->total != range->total) std::abort();
    }
    if (auto length = ParseContentLength(text)) {
        if (*length < 0) std::abort();
        if (ParseContentLength(std::to_string(*length)) != length) std::abort();
    }
    return 0;
}
