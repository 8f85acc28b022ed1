// Arbitrary text as an environment file: a refusal (FormatException) or a map, never a crash;
// a record that decoded always encodes. Then the same text loaded end to end over an engine I/O
// that answers at once: exactly one answer, and nothing left registered or held after Unload.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "OrvaneEngine/render/Environment/EnvironmentLoader.h"
#include "OrvaneEngine/render/Environment/EnvironmentResources.h"
#include "OrvaneEngine/render/Environment/JsonEnv.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace {

// The text at one path; every other path is missing. Counts references per path.
class OneFileIO : public OrvaneEngine::IEngineIO {
public:
    std::shared_ptr<Platform::Object> text;
    std::map<std::string, int> refs;
    bool HasFile(const std::string&) override { return true; }
    void LoadAsset(const std::string& path, OrvaneEngine::AssetCallback cb) override { LoadAssetAsync(path, std::move(cb)); }
    void LoadAssetAsync(const std::string& path, OrvaneEngine::AssetCallback cb) override {
        ++refs[path];
        cb(path == "Fuzz/Env" ? text : nullptr, path);
    }
    void UnLoadAsset(const std::string& name) override {
        if (--refs[name] == 0) refs.erase(name);
    }
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string&) override { return nullptr; }
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string&) override { return nullptr; }
    int GetRefCount(const std::string& path) override { return refs.count(path) ? refs[path] : 0; }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    {
        OrvaneEngine::Environment env;
        bool decoded = true;
        try {
            (void)OrvaneEngine::JsonEnv::Decode(text, env);
        } catch (const OrvaneEngineCore::FormatException&) {
            decoded = false;
        }
        if (decoded) {
            try {
                (void)OrvaneEngine::JsonEnv::Encode(env);
            } catch (const OrvaneEngineCore::FormatException&) {
                // Only a non-finite node refuses, and the reader never makes one.
                __builtin_trap();
            }
        }
    }

    static const bool quiet = [] {
        Platform::Log::SetSink([](const Platform::LogMessage&) {});
        return true;
    }();
    (void)quiet;
    auto io = std::make_shared<OneFileIO>();
    io->text = std::make_shared<Platform::TextAsset>("Fuzz/Env", std::vector<uint8_t>(data, data + size));
    OrvaneEngine::EngineIO::SetIOCore(io);
    for (bool autoDefault : {false, true}) {
        int answers = 0;
        std::shared_ptr<OrvaneEngine::Environment> got;
        OrvaneEngine::EnvironmentLoader::LoadJson(
            "Fuzz/Env", [&](std::shared_ptr<OrvaneEngine::Environment> env) { ++answers, got = std::move(env); }, autoDefault);
        if (answers != 1) __builtin_trap();
        OrvaneEngine::EnvironmentLoader::Unload(got);
        if (!OrvaneEngine::EnvironmentLoader::GetEnvironmentPath(got).empty()) __builtin_trap();
    }
    // Only the defaults (kept for the process) may still hold a reference.
    const auto& defaults = OrvaneEngine::EnvironmentResources::Instance().DefalutObjects();
    for (const auto& [path, count] : io->refs)
        if (!defaults.count(path)) __builtin_trap();
    OrvaneEngine::EnvironmentResources::ResetForTest();
    OrvaneEngine::EngineIO::Reset();
    return 0;
}
