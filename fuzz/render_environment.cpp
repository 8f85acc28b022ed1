// Arbitrary text as an environment file: a refusal (FormatException) or a map, never a crash;
// a record that decoded always encodes.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "OrvaneEngine/render/Environment/JsonEnv.h"
#include "OrvaneEngineCore/Base/Exceptions.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    OrvaneEngine::Environment env;
    try {
        (void)OrvaneEngine::JsonEnv::Decode(text, env);
    } catch (const OrvaneEngineCore::FormatException&) {
        return 0;
    }
    try {
        (void)OrvaneEngine::JsonEnv::Encode(env);
    } catch (const OrvaneEngineCore::FormatException&) {
        // Only a non-finite node refuses, and the reader never makes one.
        __builtin_trap();
    }
    return 0;
}
