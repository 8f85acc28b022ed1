#include "samples/Game/SampleWorld.h"

#include <string>

#include "OrvaneClient/App/OVApplication.h"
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
                                                Platform::Log::Info(std::string(kWorldName) +
                                                                    (scene && scene->isLoaded() ? ": loaded" : ": not loaded"));
                                            });
    StartRoutine(LogProgress());
}

}  // namespace SampleGame
