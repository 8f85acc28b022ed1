// Any bytes as the launcher's language table: every entry has a name without CR LF, and every
// text formats with and without numbers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Platform/Threads/Log.h"
#include "Root/launcher/GameLoading.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Platform::Log::SetSink([](const Platform::LogMessage&) {});
        return true;
    }();
    (void)ready;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    auto table = GameLoading::ParseLang(text);
    for (const auto& [name, value] : table) {
        if (name.find("\r\n") != std::string::npos || name.find('=') != std::string::npos) __builtin_trap();
        if (GameLoading::FormatLang(value, {}) != value) __builtin_trap();
        (void)GameLoading::FormatLang(value, {1.5, -2, 1e300, 0});
    }
    return 0;
}
