#pragma once
// The one loader every asset, shader and record of the world goes through. Every load takes one
// reference on its path (a missing asset too) and calls back exactly once with the asset or null
// and the name to give back with UnLoadAsset.
#include <memory>
#include <string>

#include "OrvaneEngine/scene/IO/Callbacks.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/Object.h"

namespace OrvaneEngine {

using AssetCallback = OrvaneTerrain::CallBack<std::shared_ptr<Platform::Object>, std::string>;

class IEngineIO {
public:
    virtual ~IEngineIO() = default;
    virtual bool HasFile(const std::string& path) = 0;
    virtual void LoadAsset(const std::string& path, AssetCallback callback) = 0;
    virtual void LoadAssetAsync(const std::string& path, AssetCallback callback) = 0;
    virtual void UnLoadAsset(const std::string& name) = 0;
    virtual std::shared_ptr<Platform::Shader> ShaderFind(const std::string& name) = 0;
    virtual std::shared_ptr<Platform::ComputeShader> ComputeShaderFind(const std::string& path) = 0;
    virtual int GetRefCount(const std::string& path) = 0;
};

}  // namespace OrvaneEngine
