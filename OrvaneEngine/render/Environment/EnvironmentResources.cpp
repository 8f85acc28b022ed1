/*
 * Fetches environment assets through EngineIO, singly, in lists or as the set of defaults. The
 * defaults go through a cache keyed by path, so records share one object and its reference is held
 * by the cache, not by the record. Other loads are passed straight on, and whoever asked must give
 * them back with UnLoadAsset. Group loads count their parts with an AsyncCombiner and call back
 * once, after the last part.
 */
#include "OrvaneEngine/render/Environment/EnvironmentResources.h"

#include "OrvaneEngine/render/Environment/Environment.h"
#include "OrvaneEngine/render/Environment/JsonEnv.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"

namespace OrvaneEngine {
namespace {

std::unique_ptr<EnvironmentResources>& Slot() {
    static std::unique_ptr<EnvironmentResources> instance;
    return instance;
}

// Sets the asset field `name` when `asset` is of the field's kind.
void SetAssetField(Environment& env, const std::string& name, const std::shared_ptr<Platform::Object>& asset) {
    env.ForEachField([&](const EnvironmentFieldInfo& info, auto& field) {
        using F = std::remove_cvref_t<decltype(field)>;
        // The name is compared at run time, but the kind is chosen at compile time, so a name that
        // belongs to a field of another kind changes nothing.
        if (name != info.name) return;
        if constexpr (std::is_same_v<F, std::shared_ptr<Platform::Texture2D>>) {
            // A failed cast leaves the value the field already had.
            if (auto t = std::dynamic_pointer_cast<Platform::Texture2D>(asset)) field = std::move(t);
        } else if constexpr (std::is_same_v<F, std::shared_ptr<Platform::SceneObject>>) {
            if (auto t = std::dynamic_pointer_cast<Platform::SceneObject>(asset)) field = std::move(t);
        }
    });
}

}  // namespace

// The keys must equal the field names in the environment's table, because SetAssetField finds the
// field by them.
EnvironmentResources::EnvironmentResources()
    : _DefalutPaths{
          {"CloudTexture", "OrvaneEngineResources/Nelu/Nelu_1_X/Textures/clouds"},
          {"CloudShadowTexture", "OrvaneEngineResources/Shadow/CloudShadow"},
          {"Lut3DTexture", "OrvaneEngineResources/PostProcesses/Textures/LUTs/NeutralLUT_32"},
          {"SnowTexture", "OrvaneEngineResources/Weather/Snow/terrainsnow"},
          {"SnowParticlePrefab", "OrvaneEngineResources/Weather/Snow/SnowBox"},
          {"RainNoiseTexture", "OrvaneEngineResources/Weather/Rain/RainNoise"},
          {"RainParticlePrefab", "OrvaneEngineResources/Weather/Rain/RainBox"},
          {"OceanFogLut", "OrvaneEngineResources/Water/seashore"},
          {"FogNoiseTexture", "OrvaneEngineResources/Water/WaterNormal"},
      } {}

EnvironmentResources& EnvironmentResources::Instance() {
    auto& slot = Slot();
    // The constructor is private, so std::make_unique could not call it.
    if (!slot) slot.reset(new EnvironmentResources());
    return *slot;
}

void EnvironmentResources::ResetForTest() { Slot().reset(); }

void EnvironmentResources::LoadDefaultAsset(const std::shared_ptr<Environment>& env, std::function<void()> callback) {
    auto combiner = std::make_shared<AsyncCombiner>();
    // Keeps the group open while the loop adds loads. Cached defaults answer within the loop and
    // could otherwise complete it after the first one.
    auto first = combiner->CreateAsyncHandle();
    combiner->AddCompletionCall([callback = std::move(callback)] {
        if (callback) callback();
    });
    for (const auto& [field, path] : _DefalutPaths) {
        auto handle = combiner->CreateAsyncHandle();
        // The key is copied, since the loop's binding only refers to the map entry, and env is
        // held so that the record outlives a slow load.
        LoadDefaultAsset(field, [env, field = field, handle](std::shared_ptr<Platform::Object> asset) mutable {
            if (env && asset) SetAssetField(*env, field, asset);
            handle.Finish();
        });
    }
    first.Finish();
}

// A field name without a default gets null at once.
void EnvironmentResources::LoadDefaultAsset(const std::string& fieldName, EnvAssetCallback callback) {
    auto it = _DefalutPaths.find(fieldName);
    if (it == _DefalutPaths.end()) {
        if (callback) callback(nullptr);
        return;
    }
    LoadDefault(it->second, std::move(callback));
}

// A cached path answers within the call. On a miss the result is stored even when it is null, so
// that path is not requested again.
void EnvironmentResources::LoadDefault(const std::string& path, EnvAssetCallback callback) {
    auto it = _DefalutObjects.find(path);
    if (it != _DefalutObjects.end()) {
        if (callback) callback(it->second);
        return;
    }
    GetObject(path, [this, path, callback = std::move(callback)](std::shared_ptr<Platform::Object> asset) {
        // emplace does not replace an existing entry. If two records ask for the same default
        // before it arrives, both receive the object stored first.
        auto [at, made] = _DefalutObjects.emplace(path, asset);
        // Two loads raced: the first stored result stays and the second reference goes back.
        if (!made) UnLoadAsset(path);
        if (callback) callback(at->second);
    });
}

void EnvironmentResources::GetObject(const std::string& path, EnvAssetCallback callback) {
    if (path.empty()) {
        if (callback) callback(nullptr);
        return;
    }
    EngineIO::Instance()->LoadAssetAsync(
        path, [callback = std::move(callback)](std::shared_ptr<Platform::Object> asset, std::string) {
            if (callback) callback(std::move(asset));
        });
}

// An empty list gives null, not an empty vector, and callers have to tell the two apart.
void EnvironmentResources::GetObjects(const std::vector<std::string>& paths, EnvAssetsCallback callback) {
    if (paths.empty()) {
        if (callback) callback(nullptr);
        return;
    }
    // Sized up front with null entries, so each result goes to its own index whatever order the
    // loads finish in.
    auto out = std::make_shared<std::vector<std::shared_ptr<Platform::Object>>>(paths.size());
    auto combiner = std::make_shared<AsyncCombiner>();
    auto first = combiner->CreateAsyncHandle();
    combiner->AddCompletionCall([out, callback = std::move(callback)] {
        if (callback) callback(out);
    });
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto handle = combiner->CreateAsyncHandle();
        if (paths[i].empty()) {
            // Finished here because no load will do it; the entry stays null.
            handle.Finish();
            continue;
        }
        GetObject(paths[i], [out, i, handle](std::shared_ptr<Platform::Object> asset) mutable {
            (*out)[i] = std::move(asset);
            handle.Finish();
        });
    }
    // Releases the extra handle, so a list made up only of empty paths completes here.
    first.Finish();
}

void EnvironmentResources::UnLoadAsset(const std::string& assetPath) { EngineIO::Instance()->UnLoadAsset(assetPath); }

std::pair<std::string, std::string> EnvironmentResources::GetAssetLoadPath(const std::string& path) {
    std::string full = path;
    for (char& c : full)
        if (c == '$') c = '/';
    // Splits at the last slash: "a$b/c" gives ("a/b", "c"), and "tree" gives an empty folder and
    // "tree".
    const auto slash = full.rfind('/');
    if (slash == std::string::npos) return {std::string(), full};
    return {full.substr(0, slash), full.substr(slash + 1)};
}

std::string EnvironmentResources::GetObjectPath(const Platform::Object* asset) { return JsonEnv::AssetPath(asset); }

}  // namespace OrvaneEngine
