/*
 * Holds the one installed I/O core and implements the default core, which loads by path and counts
 * references per path. A load raises the count, asks the store, puts the asset in the entry and
 * calls back; an asynchronous load leaves the last two steps to a routine. UnLoadAsset lowers the
 * count and drops the entry at zero, so each load needs one matching unload.
 */
#include "OrvaneEngine/scene/IO/EngineIO.h"

#include <functional>

#include "OrvaneEngine/scene/IO/EngineResPreload.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Time/Routine.h"

namespace OrvaneEngine {

std::shared_ptr<IEngineIO> EngineIO::_core;

std::shared_ptr<IEngineIO> EngineIO::Instance() {
    if (!_core) _core = std::make_shared<DefaultEngineIO>(true);
    return _core;
}

void EngineIO::SetIOCore(std::shared_ptr<IEngineIO> core) {
    // Copied here because the next line moves core away. It is installed before Init runs.
    _core = core;
    EngineResPreload::Instance().Init(std::move(core));
}

bool EngineIO::IsNull() { return _core == nullptr; }

// False with no core installed, and true for a class derived from DefaultEngineIO as well.
bool EngineIO::IsDefaultEngineIO() { return dynamic_cast<DefaultEngineIO*>(_core.get()) != nullptr; }

void EngineIO::Reset() { _core.reset(); }

void DefaultEngineIO::Keep(const std::string& path, const std::shared_ptr<Platform::Object>& asset) {
    if (!asset) return;
    auto it = resourceDic.find(path);
    // An unload during an asynchronous load may have erased the entry. Using find instead of
    // operator[] avoids bringing it back with a count of 0.
    if (it != resourceDic.end()) it->second.obj = asset;
}

void DefaultEngineIO::LoadAsset(const std::string& path, AssetCallback callback) {
    // Comes before Keep, which fills only an existing entry. A failed load stays counted, with a
    // null object.
    Count(path);
    auto asset = Platform::Resources::Load(path);
    Keep(path, asset);
    if (callback) callback(asset, path);
}

namespace {
// clang 14 cannot emit the function-type check's prologue on a split coroutine.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
Platform::Routine WaitThen(std::shared_ptr<Platform::AsyncOperation> operation, std::function<void()> then) {
    // Both parameters are taken by value, so the coroutine frame owns them while it is suspended.
    co_await Platform::WaitFor(std::move(operation));
    then();
}
}  // namespace

void DefaultEngineIO::LoadAssetAsync(const std::string& path, AssetCallback callback) {
    Count(path);
    // Null when no shared_ptr owns this object; the load then runs synchronously, since nothing
    // could keep the object alive for a later callback.
    auto self = weak_from_this().lock();
    if (!_bLoadAsync || !OVSceneManager::GetActiveScene() || !self) {
        auto asset = Platform::Resources::Load(path);
        Keep(path, asset);
        if (callback) callback(asset, path);
        return;
    }
    // Owned by this object, not the scene: a scene destroyed mid-load still gets its callback run.
    auto request = Platform::Resources::LoadAsync(path);
    // Capturing self keeps the object alive until the callback has run, and path is copied because
    // the caller's string may be gone by then.
    auto done = [self = std::move(self), path, request, callback = std::move(callback)] {
        auto asset = request->asset();
        self->Keep(path, asset);
        if (callback) callback(asset, path);
    };
    Platform::RoutineScheduler::Start(WaitThen(request, std::move(done)), [] { return true; }, this);
}

void DefaultEngineIO::UnLoadAsset(const std::string& name) {
    if (name.empty()) return;
    auto it = resourceDic.find(name);
    if (it == resourceDic.end()) return;
    // A count of 2 drops to 1 and returns here; a count of 1 drops to 0 and goes on.
    if (--it->second.Count > 0) return;
    // Moved out first, because erase destroys the entry. A null asset fails all three casts, so
    // nothing is unloaded for it.
    auto asset = std::move(it->second.obj);
    resourceDic.erase(it);
    if (std::dynamic_pointer_cast<Platform::TextAsset>(asset) || std::dynamic_pointer_cast<Platform::Material>(asset) ||
        std::dynamic_pointer_cast<Platform::Texture2D>(asset))
        Platform::Resources::UnloadAsset(asset);
}

std::shared_ptr<Platform::Shader> DefaultEngineIO::ShaderFind(const std::string& name) { return Platform::Shader::Find(name); }

std::shared_ptr<Platform::ComputeShader> DefaultEngineIO::ComputeShaderFind(const std::string& path) {
    // Goes straight to the store, so resourceDic does not count it. The cast gives null for a
    // missing asset or one of another type.
    return std::dynamic_pointer_cast<Platform::ComputeShader>(Platform::Resources::Load("shader/" + path));
}

int DefaultEngineIO::GetRefCount(const std::string& path) {
    auto it = resourceDic.find(path);
    return it == resourceDic.end() ? 0 : it->second.Count;
}

}  // namespace OrvaneEngine
