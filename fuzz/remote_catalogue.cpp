// The catalogue reader over arbitrary bytes: whatever it accepts prints its text form, writes, and
// reads back to the same catalogue (the same bytes once written again).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <vector>

#include "Remotepackage/Package/RemoteResConfig.h"

using namespace Remotepackage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    std::shared_ptr<RemoteResConfig> config;
    try {
        config = RemoteResConfig::From(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    (void)config->ToString();
    std::vector<uint8_t> again = config->ToBytes();
    if (RemoteResConfig::From(again)->ToBytes() != again) std::abort();
    return 0;
}
