// Any text through the redaction scan: it must neither crash nor keep a value it took out.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Root/sdk/Log/Log.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    auto secrets = VornSpace::Log::SecretsIn(text);
    std::string out = VornSpace::Log::RedactText(text, secrets);
    for (const auto& s : secrets)
        if (s.find('*') == std::string::npos && out.find(s) != std::string::npos) std::abort();
    VornSpace::Log::Redact(Platform::Json(text));
    return 0;
}
