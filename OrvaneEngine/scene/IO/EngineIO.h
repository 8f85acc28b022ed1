#pragma once
// The installed engine I/O (EngineIO) and the built-in one over the resource store
// (DefaultEngineIO). Main thread only.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "OrvaneEngine/scene/IO/IEngineIO.h"

namespace OrvaneEngine {

class EngineIO {
public:
    // The installed core; with none, a DefaultEngineIO loading asynchronously is made and
    // installed (without the preload SetIOCore runs).
    static std::shared_ptr<IEngineIO> Instance();
    // Installs `core` (replacing any) and runs EngineResPreload's Init with it.
    static void SetIOCore(std::shared_ptr<IEngineIO> core);
    static bool IsNull();
    static bool IsDefaultEngineIO();
    // Tests: no core again.
    static void Reset();

private:
    static std::shared_ptr<IEngineIO> _core;
};

struct ObjectCount {
    std::shared_ptr<Platform::Object> obj;
    int32_t Count = 0;
};

// Loads from the resource store (keys refused by SafePath load nothing, still counted). Made with
// std::make_shared: an asynchronous load keeps it alive until it has called back.
class DefaultEngineIO : public IEngineIO, public std::enable_shared_from_this<DefaultEngineIO> {
public:
    explicit DefaultEngineIO(bool loadAsync = true) : _bLoadAsync(loadAsync) {}

    std::map<std::string, ObjectCount> resourceDic;
    bool _bLoadAsync;

    // Always true: the store cannot tell before loading.
    bool HasFile(const std::string& path) override { return true; }
    void LoadAsset(const std::string& path, AssetCallback callback) override;
    // Asynchronous while an active scene exists and _bLoadAsync is on, else as LoadAsset (counted
    // once). The wait runs as a routine owned by this object, so it ends even when the scene goes.
    void LoadAssetAsync(const std::string& path, AssetCallback callback) override;
    // At the last reference the entry goes; a text asset, material or texture is also unloaded
    // from the store, anything else only forgotten.
    void UnLoadAsset(const std::string& name) override;
    std::shared_ptr<Platform::Shader> ShaderFind(const std::string& name) override;
    // "shader/" + path from the store, when it is a compute shader.
    std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string& path) override;
    int GetRefCount(const std::string& path) override;

private:
    void Count(const std::string& path) { ++resourceDic[path].Count; }
    void Keep(const std::string& path, const std::shared_ptr<Platform::Object>& asset);
};

}  // namespace OrvaneEngine
