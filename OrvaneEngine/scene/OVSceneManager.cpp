/*
 * Keeps the process-wide list of scenes and the active one, and steers a scene from creation
 * through loading and stepping to unloading. LoadScene finds or creates the scene, reads its
 * config record and passes that to OVScene::Load, while a frame stage steps whatever the list
 * holds. The record may arrive later, so its handler checks the list and the load state again
 * before it acts.
 */
#include "OrvaneEngine/scene/OVSceneManager.h"

#include <algorithm>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

bool OVSceneManager::loadConfigAsync = true;
bool OVSceneManager::loadCallBackByRoutine = false;
bool OVSceneManager::outputLoadTime = false;
bool OVSceneManager::unloadWaitThreadEnd = false;
int32_t OVSceneManager::MaxInstantiateNum = 50;
int32_t OVSceneManager::MaxInstantiateNumAtFirst = 9999;
std::function<void(OVScene*)> OVSceneManager::sceneLoaded;
std::function<void(OVScene*)> OVSceneManager::sceneUnloaded;
std::function<void(OVScene*)> OVSceneManager::activeSceneChanged;
Platform::Ref<OVScene> OVSceneManager::m_ActiveScene;
std::vector<Platform::Ref<OVScene>> OVSceneManager::m_listScene;
int32_t OVSceneManager::buildIndex = 0;
OVSceneManager::ConfigConversion OVSceneManager::conversion_;

// Drops the scenes without unloading them, so sceneUnloaded is not raised. The frame stage and the
// conversion hook stay installed.
void OVSceneManager::Reset() {
    m_ActiveScene = nullptr;
    m_listScene.clear();
    buildIndex = 0;
    loadConfigAsync = true;
    loadCallBackByRoutine = false;
    outputLoadTime = false;
    unloadWaitThreadEnd = false;
    MaxInstantiateNum = 50;
    MaxInstantiateNumAtFirst = 9999;
    sceneLoaded = nullptr;
    sceneUnloaded = nullptr;
    activeSceneChanged = nullptr;
}

// The stage reads m_listScene anew in each run, so scenes added later or after a Reset need no
// further registration.
void OVSceneManager::EnsureFrameStage() {
    // Stages outlive Player::Reset (they are registrations), so one is enough for the process.
    static const int stage = Platform::Player::AddStage(Platform::FrameStage::PostUpdate, "OVScene", [] {
        // A snapshot: a step may load or unload scenes. Its storage is kept, so a steady frame
        // allocates nothing.
        static std::vector<Platform::Ref<OVScene>> scratch;
        auto scenes = std::move(scratch);
        scenes.assign(m_listScene.begin(), m_listScene.end());
        for (const auto& scene : scenes)
            if (auto* s = scene.get()) s->FrameStep();
        scenes.clear();
        scratch = std::move(scenes);
    });
    (void)stage;
}

// Compares addresses through weak(), since the Ref of a scene being destroyed may already read
// dead. Null is refused up front because an expired entry also locks to null and would match it.
bool OVSceneManager::IsRegistered(const OVScene* scene) {
    return scene && std::any_of(m_listScene.begin(), m_listScene.end(),
                                [scene](const Platform::Ref<OVScene>& s) { return s.weak().lock().get() == scene; });
}

// Numbers start at 1 and are not reused after an unload; only Reset starts them over. The scene is
// listed before it becomes active, so an activeSceneChanged handler can already look it up.
Platform::Ref<OVScene> OVSceneManager::CreateScene(const std::string& name) {
    EnsureFrameStage();
    ++buildIndex;
    auto scene = Platform::SceneObject::Create(name)->AddComponent<OVScene>();
    scene->buildIndex(buildIndex);
    m_listScene.push_back(scene);
    SetActiveScene(scene);
    return scene;
}

// Returns the scene whatever comes of the load, so callers wait for CallBack and then test
// isLoaded(). A name already loaded or loading keeps its content: szDir is not compared.
Platform::Ref<OVScene> OVSceneManager::LoadScene(const std::string& name, const std::string& szDir,
                                                 const Platform::Ref<Platform::Transform>& player, SceneLoadType nType,
                                                 SceneCallBack CallBack, InfoCallBack InfoFinishCallBack) {
    Platform::Ref<OVScene> scene = GetSceneByName(name);
    if (!scene) scene = CreateScene(name);
    // Also run when the record is absent or cannot be read, so neither callback proves that a load
    // succeeded.
    auto done = [scene, CallBack] {
        OVScene* s = scene.get();
        if (CallBack) CallBack(s);
        if (sceneLoaded) sceneLoaded(s);
    };
    // A scene already loaded answers at once; one still loading answers after its running load.
    if (scene->loadState() == 2) {
        scene->CallAfterLoad(done);
        return scene;
    }
    if (scene->loadState() == 1) {
        scene->AddLoadCall(done);
        return scene;
    }
    const std::string recordPath = szDir + "/SceneConfig";
    if (!EngineIO::Instance()->HasFile(recordPath)) {
        Platform::Log::Error("File is not exist: " + recordPath);
        done();
        return scene;
    }
    LoadSceneConfig(szDir, [scene, szDir, player, nType, done, InfoFinishCallBack](std::shared_ptr<OVSceneConfig> config) {
        if (!config) {
            done();
            return;
        }
        if (InfoFinishCallBack) InfoFinishCallBack(config, scene.get());
        if (!scene || !IsRegistered(scene.get())) {
            Platform::Log::Error("Scene is null: " + szDir);
            return;
        }
        // The state may have changed since the request: two LoadScene calls for one name can both
        // see 0 and both ask for the record. The first answer starts the load and the second only
        // adds its callback.
        switch (scene->loadState()) {
            case 2: scene->CallAfterLoad(done); break;
            case 1: scene->AddLoadCall(done); break;
            default: scene->Load(szDir, player, config, nType, done); break;
        }
    });
    return scene;
}

bool OVSceneManager::UnloadScene(const Platform::Ref<OVScene>& scene) { return UnloadSceneObject(scene.get()); }

// The scene leaves the list before Unload runs, so a repeat call, as from the scene's own
// destruction, finds it unregistered and returns false.
bool OVSceneManager::UnloadSceneObject(OVScene* scene) {
    if (!IsRegistered(scene)) return false;
    Platform::Ref<OVScene> ref;
    for (auto it = m_listScene.begin(); it != m_listScene.end(); ++it) {
        if (it->weak().lock().get() == scene) {
            ref = *it;
            m_listScene.erase(it);
            break;
        }
    }
    if (m_ActiveScene.weak().lock().get() == scene) m_ActiveScene = nullptr;
    auto object = scene->gameObject();
    scene->Unload([scene, object] {
        if (object) Platform::Destroy(object);
        if (sceneUnloaded) sceneUnloaded(scene);
    });
    return true;
}

bool OVSceneManager::UnloadScene(int32_t sceneBuildIndex) { return UnloadScene(GetSceneByBuildIndex(sceneBuildIndex)); }

bool OVSceneManager::UnloadScene(const std::string& sceneName) { return UnloadScene(GetSceneByName(sceneName)); }

bool OVSceneManager::SetActiveScene(const Platform::Ref<OVScene>& scene) {
    if (scene.weak().lock().get() == m_ActiveScene.weak().lock().get()) return true;
    m_ActiveScene = scene;
    if (auto* s = scene.get()) s->SetActiveObject();
    if (activeSceneChanged) activeSceneChanged(scene.get());
    return true;
}

// The index is a place in the list, so it shifts down when an earlier scene is unloaded;
// buildIndex does not.
Platform::Ref<OVScene> OVSceneManager::GetSceneAt(int32_t index) {
    if (index < 0 || index >= sceneCount()) return nullptr;
    return m_listScene[static_cast<size_t>(index)];
}

Platform::Ref<OVScene> OVSceneManager::GetSceneByBuildIndex(int32_t index) {
    for (const auto& s : m_listScene)
        if (s && s->buildIndex() == index) return s;
    return nullptr;
}

// CreateScene accepts a name already in use; the earliest created match wins here.
Platform::Ref<OVScene> OVSceneManager::GetSceneByName(const std::string& name) {
    for (const auto& s : m_listScene)
        if (s && s->gameObject() && s->gameObject()->name == name) return s;
    return nullptr;
}

Platform::Ref<OVScene> OVSceneManager::GetSceneByPath(const std::string& scenePath) {
    for (const auto& s : m_listScene)
        if (s && s->path() == scenePath) return s;
    return nullptr;
}

// The hook gets a copy of callBack, so when it answers false the original can still be moved into
// the record load.
void OVSceneManager::LoadSceneConfig(const std::string& strPath,
                                     std::function<void(std::shared_ptr<OVSceneConfig>)> callBack) {
    // The conversion hook is installed only by the authoring library (in the editor).
    if (conversion_ && conversion_(strPath, callBack)) return;
    ResLoad::LoadJsonFromFile<OVSceneConfig>(strPath + "/SceneConfig", std::move(callBack));
}

}  // namespace OrvaneEngine
