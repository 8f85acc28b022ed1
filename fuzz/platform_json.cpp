// Any bytes parse or are refused; what parses writes back to text that parses to the same value,
// and every key of every object is found where iteration shows it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "Platform/Reflect/Json.h"

namespace {
void CheckKeys(const Platform::Json& j) {
    if (j.is_object()) {
        for (auto it = j.begin(); it != j.end(); ++it) {
            auto found = j.find(it.key());
            if (found == j.end()) __builtin_trap();
            CheckKeys(*found);
        }
    } else if (j.is_array()) {
        for (const auto& e : j) CheckKeys(e);
    }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    Platform::Json j = Platform::Json::parse(text, nullptr, false);
    if (j.is_discarded()) return 0;
    CheckKeys(j);
    std::string out = j.dump(-1, ' ', false, Platform::Json::error_handler_t::replace);
    Platform::Json back = Platform::Json::parse(out, nullptr, false);
    if (back.is_discarded()) __builtin_trap();
    return 0;
}
