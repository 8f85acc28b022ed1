#pragma once
// The scene registry: the list of loaded worlds in creation order, the active one, the load of
// each world's "SceneConfig" record and the process-wide settings the scene layers read.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Config/OVSceneConfig.h"
#include "OrvaneEngine/scene/OVScene.h"

namespace OrvaneEngine {

class OVSceneManager {
public:
    using SceneCallBack = OrvaneTerrain::CallBack<OVScene*>;
    using InfoCallBack = OrvaneTerrain::CallBack<std::shared_ptr<OVSceneConfig>, OVScene*>;

    // World records load through IEngineIO::LoadAssetAsync while on, else LoadAsset.
    static bool loadConfigAsync;         // default true
    static bool loadCallBackByRoutine;   // a finished scene load calls back one frame later
    static bool outputLoadTime;          // time each scene load and log it
    static bool unloadWaitThreadEnd;     // the entity layer waits for its scan thread on clear
    static int32_t MaxInstantiateNum;         // 50: entity instantiations a frame after the first load
    static int32_t MaxInstantiateNumAtFirst;  // 9999: during the first load

    static std::function<void(OVScene*)> sceneLoaded;
    static std::function<void(OVScene*)> sceneUnloaded;
    static std::function<void(OVScene*)> activeSceneChanged;

    static Platform::Ref<OVScene> LoadScene(const std::string& name, const std::string& szDir,
                                            const Platform::Ref<Platform::Transform>& player, SceneLoadType nType,
                                            SceneCallBack CallBack = nullptr, InfoCallBack InfoFinishCallBack = nullptr);
    static Platform::Ref<OVScene> CreateScene(const std::string& name);
    static bool UnloadScene(const Platform::Ref<OVScene>& scene);
    static bool UnloadScene(int32_t sceneBuildIndex);
    static bool UnloadScene(const std::string& sceneName);
    static bool UnloadScene(const char* sceneName) { return UnloadScene(std::string(sceneName)); }
    static bool SetActiveScene(const Platform::Ref<OVScene>& scene);
    static Platform::Ref<OVScene> GetActiveScene() { return m_ActiveScene; }
    static int32_t sceneCount() { return static_cast<int32_t>(m_listScene.size()); }
    static Platform::Ref<OVScene> GetSceneAt(int32_t index);
    static Platform::Ref<OVScene> GetSceneByBuildIndex(int32_t buildIndex);
    static Platform::Ref<OVScene> GetSceneByName(const std::string& name);
    static Platform::Ref<OVScene> GetSceneByPath(const std::string& scenePath);
    static void LoadSceneConfig(const std::string& strPath,
                                std::function<void(std::shared_ptr<OVSceneConfig>)> callBack);

    // Installed by the authoring library: for a scene folder holding only the older records,
    // starts their conversion (the callback gets the record or null) and answers true; false when
    // the folder is not such a scene.
    using ConfigConversion =
        std::function<bool(const std::string& sceneDir, std::function<void(std::shared_ptr<OVSceneConfig>)> callback)>;
    static void SetConfigConversion(ConfigConversion conversion) { conversion_ = std::move(conversion); }
    static const ConfigConversion& configConversion() { return conversion_; }

    // A scene's own unload on destroy or quit (its Ref may already read dead there).
    static bool UnloadSceneObject(OVScene* scene);

    // Test isolation: no scenes, no events, every setting at its initial value.
    static void Reset();

private:
    static bool IsRegistered(const OVScene* scene);
    static void EnsureFrameStage();

    static Platform::Ref<OVScene> m_ActiveScene;
    static std::vector<Platform::Ref<OVScene>> m_listScene;
    static int32_t buildIndex;
    static ConfigConversion conversion_;
};

}  // namespace OrvaneEngine
