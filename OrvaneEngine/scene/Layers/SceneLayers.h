#pragma once
// What the scene calls in the layers above it (water and entities link scene, never the other
// way): an interface per layer and installer hooks the upper library fills from its Install().
// An empty hook means the layer is not in this build; the scene then skips it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/IO/Callbacks.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/RenderTextureFormat.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

class OVScene;
class TerrainUtil;  // the water layers' terrain adapter (its own issue)
class Environment;  // the renderer's environment record

// Ocean layer.
class IOceanLayer {
public:
    virtual ~IOceanLayer() = default;
    virtual TerrainUtil* GetTerrainUtil() = 0;
    virtual void Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                      OrvaneTerrain::CallBack<> callBack) = 0;
    virtual Platform::Ref<Platform::SceneObject> GetRoot(bool bCreate) = 0;
    virtual void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam) = 0;
    virtual bool PickOn(float x, float y, float z, float objectRadius, float& height) = 0;
    virtual void SetEnvironment(const Environment* env) = 0;
    virtual void ClearAll(bool bDestroyRoot) = 0;
    // Publishes this manager as its class's `current`.
    virtual void MakeCurrent() = 0;
};

// Road layer; the river layer adds its pick and environment.
class IRoadLayer {
public:
    virtual ~IRoadLayer() = default;
    virtual TerrainUtil* GetTerrainUtil() = 0;
    virtual void Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                      OrvaneTerrain::CallBack<> callBack) = 0;
    virtual Platform::Ref<Platform::SceneObject> GetRoot(bool bCreate) = 0;
    virtual void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam,
                        bool CheckBlockByCamera) = 0;
    virtual void PreloadPlace(float x, float y, float z) = 0;
    virtual void ClearAll(bool bDestroyRoot) = 0;
    virtual void MakeCurrent() = 0;
};

class IRiverLayer : public IRoadLayer {
public:
    virtual bool PickOn(float x, float y, float z, float objectRadius, float& height) = 0;
    virtual void SetEnvironment(const Environment* env) = 0;
};

// Entity layer (the entity streamer's calls the scene makes).
class IEntityLayer {
public:
    virtual ~IEntityLayer() = default;
    virtual void SetLoadRange(float fLoadRadius, float fScanRadius, float offsetX, float offsetZ) = 0;
    virtual void SetCenterPos(float posX, float posZ) = 0;
    virtual void SetMaxInstantiateNum(int32_t nNum) = 0;
    virtual void SetScanRadiusScale(float fScale) = 0;
    virtual void SetImpostorDistance(float fDis) = 0;
    virtual void Load(const std::string& strPath, std::shared_ptr<EntityConfig> config,
                      const Platform::Ref<Platform::SceneObject>& parent, OrvaneTerrain::CallBack<> callBack) = 0;
    virtual void Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam,
                        bool CheckBlockByCamera) = 0;
    virtual int32_t GetWaitLoadNum() = 0;
    virtual Platform::Ref<Platform::SceneObject> GetRoot() = 0;
    virtual void SetActive(bool value) = 0;
    virtual void SetThread(bool bEnable, OrvaneTerrain::CallBack<> callBack = nullptr) = 0;
    virtual void ApplyConfigChanged() = 0;
    virtual void ClearAll(OrvaneTerrain::CallBack<> callBack, bool bDestroyRoot) = 0;
    virtual void MakeCurrent() = 0;
};

// The single instanced renderer.
class IInstancedRenderer {
public:
    virtual ~IInstancedRenderer() = default;
    virtual void SetVisible(bool bVisible) = 0;
    virtual void ForceUpdateAllGeometryInstancingGroup() = 0;
    virtual void ManualRender(const Platform::Ref<Platform::Camera>& camera, bool ShadowCaster) = 0;
    // Whether its scene object is active.
    virtual bool IsObjectActive() const = 0;
};

// An impostor runner (the atlas, the snapshot runner).
class IImpostorRunner {
public:
    virtual ~IImpostorRunner() = default;
    virtual void Pause() = 0;
    virtual void Continue() = 0;
    virtual bool IsPaused() const = 0;
};

struct SceneLayers {
    // Layer factories, called once per scene at its construction.
    std::function<std::unique_ptr<IOceanLayer>()> makeOcean;
    std::function<std::unique_ptr<IRoadLayer>()> makeRoad;
    std::function<std::unique_ptr<IRiverLayer>()> makeRiver;
    std::function<std::unique_ptr<IEntityLayer>()> makeEntity;
    // The static lake registry's pick.
    std::function<bool(float x, float y, float z, float objectRadius, float& height)> lakePickOn;
    // The kept instanced renderer and impostor runners (made on first use by their layer).
    std::function<IInstancedRenderer*()> instancedRenderer;
    std::function<IImpostorRunner*()> impostorAtlas;
    std::function<IImpostorRunner*()> impostorSnapshot;
    // Device answers: filled by the renderer's device-capabilities layer (cached there); empty
    // until it is installed.
    struct DeviceAnswers {
        std::function<bool()> supportsInstancing;
        std::function<bool(Platform::RenderTextureFormat format)> supportsRenderTextureFormat;
    } device;
    // The extra-light step run after the layers each frame, and its refresh on a scene change.
    struct LightStep {
        std::function<void(OVScene& scene)> update;
        std::function<void()> needRefuse;
    } light;

    static SceneLayers& Hooks();
    // Test isolation: every hook empty.
    static void Reset() { Hooks() = SceneLayers(); }
};

}  // namespace OrvaneEngine
