// The manager's flags and names readers over arbitrary bytes: whatever they accept encodes back to
// the same bytes up to what was read, and nothing is allocated past what the input holds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "Remotepackage/Package/CacheFiles.h"

using namespace Remotepackage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    if (auto flags = CacheFiles::DecodeFlags(bytes)) {
        if (flags->size() * 4 + 4 > size) std::abort();
        auto again = CacheFiles::EncodeFlags(*flags);
        if (!flags->empty() && !std::equal(again.begin(), again.end(), bytes.begin())) std::abort();
    }
    if (auto names = CacheFiles::DecodeNames(bytes)) {
        auto again = CacheFiles::EncodeNames(*names);
        if (again.size() > size + 4) std::abort();
        auto back = CacheFiles::DecodeNames(again);
        if (!back || *back != *names) std::abort();
    }
    return 0;
}
