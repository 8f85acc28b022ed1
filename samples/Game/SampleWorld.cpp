#include "samples/Game/SampleWorld.h"

#include <string>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneEngine/render/Environment/EnvironmentLoader.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Routine.h"

namespace SampleGame {

namespace {
const char* kWorldName = "SampleWorld";
const char* kWorldDir = "SceneResourcesData/SampleWorld";

// clang 14 cannot emit the function-type check's prologue on a split coroutine.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
Platform::Routine LogProgress() {
    for (;;) {
        co_await Platform::WaitSeconds(1);
        auto scene = OrvaneEngine::OVSceneManager::GetSceneByName(kWorldName);
        if (!scene) co_return;
        const int progress = scene->GetLoadProgress();
        Platform::Log::Info(std::string(kWorldName) + ": progress " + std::to_string(progress));
        if (progress >= 100) co_return;
    }
}

// The world's environment for one weather: the id, the path it was registered under and the
// number of asset paths it holds (a missing file with defaults is registered and holds none).
void LoadEnvironment(int weather, bool autoLoadDefaultConfig) {
    const int64_t id = OrvaneEngine::EnvironmentLoader::GetEnvironmentID(7, weather);
    const std::string path = std::string(kWorldDir) + "/EnvironmentConfig_" + std::to_string(id);
    OrvaneEngine::EnvironmentLoader::LoadJson(
        path,
        [id](std::shared_ptr<OrvaneEngine::Environment> env) {
            std::string line = std::string(kWorldName) + ": environment " + std::to_string(id);
            if (!env) {
                Platform::Log::Info(line + ": none");
                return;
            }
            const auto* info = OrvaneEngine::EnvironmentLoader::Info(env);
            Platform::Log::Info(line + ": path " + OrvaneEngine::EnvironmentLoader::GetEnvironmentPath(env) + ", assets " +
                                std::to_string(info ? info->_Objects.size() : 0));
        },
        autoLoadDefaultConfig);
}
}  // namespace

void SampleWorld::Update() {
    if (started_ || !OrvaneClient::OVApplication::IsInited) return;
    started_ = true;
    auto player = Platform::SceneObject::Create("Player");
    Platform::DontDestroyOnLoad(player);
    auto eye = Platform::SceneObject::Create("Camera", player);
    eye->tag = "MainCamera";
    eye->AddComponent<Platform::Camera>();
    OrvaneEngine::OVSceneManager::outputLoadTime = true;
    OrvaneEngine::OVSceneManager::LoadScene(kWorldName, kWorldDir, player->transform()->GetComponent<Platform::Transform>(),
                                            OrvaneEngine::SceneLoadType::All, [](OrvaneEngine::OVScene* scene) {
                                                const bool loaded = scene && scene->isLoaded();
                                                Platform::Log::Info(std::string(kWorldName) + (loaded ? ": loaded" : ": not loaded"));
                                                if (!loaded) return;
                                                LoadEnvironment(0, false);
                                                LoadEnvironment(3, true);
                                            });
    StartRoutine(LogProgress());
}

}  // namespace SampleGame
