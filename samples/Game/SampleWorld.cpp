#include "samples/Game/SampleWorld.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneEngine/render/Environment/EnvironmentLoader.h"
#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "OrvaneEngine/render/Tools/FPS.h"
#include "OrvaneEngine/render/Tools/FrameBufferCopy.h"
#include "OrvaneEngine/scene/OVSceneManager.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"
#include "OrvaneEngine/water/River.h"
#include "OrvaneEngine/water/Road.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"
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

// Where the player starts (the middle of block (0, 0)) and how it walks: 500 units a second along
// x for the first 8 s, across four blocks.
const Platform::Vec3 kStart{-2500, 0, 2000};
constexpr double kWalkSeconds = 8;
constexpr float kWalkSpeed = 500;

// The fog hook the delivered code would fill: here it logs what the terrain tells it (the per-frame
// refresh once, not every frame).
class LoggingFog : public OrvaneEngine::OVFogManager {
public:
    void EnqueueTheBlock(OrvaneEngine::TerrainBlock* b) override { Say("EnqueueTheBlock " + Name(b)); }
    void ReleaseTheBlock(OrvaneEngine::TerrainBlock* b) override { Say("ReleaseTheBlock " + Name(b)); }
    void TerrainLoadFinish() override { Say("TerrainLoadFinish"); }
    void InitTheFogManager(const std::string& path) override { Say("InitTheFogManager " + path); }
    void UpdateCurrentFog() override {
        if (!updated_) Say("UpdateCurrentFog");
        updated_ = true;
    }
    void ReleaseTheFog() override { Say("ReleaseTheFog"); }
    void PauseDrawFog(bool show) override { Say(std::string("PauseDrawFog ") + (show ? "true" : "false")); }

private:
    static std::string Name(OrvaneEngine::TerrainBlock* b) { return b ? b->_pos.ToShortString() : "none"; }
    static void Say(const std::string& what) { Platform::Log::Info(std::string(kWorldName) + ": fog " + what); }
    bool updated_ = false;
};

// Live strips whose object is shown (rivers and roads come and go with their terrain blocks).
template <typename Manager, typename Get>
int Shown(const Manager* m, int count, Get get) {
    int n = 0;
    if (!m) return 0;
    for (int i = 0; i < count; ++i)
        if (const auto strip = get(i))
            if (const auto obj = strip->GetSceneObject(); obj && obj->activeSelf()) ++n;
    return n;
}

int RiversShown() {
    auto* m = OrvaneEngine::RiverManager::current;
    return Shown(m, m ? m->GetRiverNum() : 0, [m](int i) { return m->GetRiver(i); });
}
int RoadsShown() {
    auto* m = OrvaneEngine::RoadManager::current;
    return Shown(m, m ? m->GetRoadNum() : 0, [m](int i) { return m->GetRoad(i); });
}

// Once a second: the player's block, the blocks still to load, the blocks the terrain tracks, the
// height-map blocks built, the ground height under the player and the rivers and roads shown.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
Platform::Routine LogBlocks(Platform::Ref<Platform::Transform> player) {
    for (;;) {
        co_await Platform::WaitSeconds(1);
        auto scene = OrvaneEngine::OVSceneManager::GetSceneByName(kWorldName);
        if (!scene || !player) co_return;
        auto* terrain = scene->GetTerrainManager();
        auto* map = terrain ? terrain->GetMapInfo() : nullptr;
        if (!map) continue;
        const Platform::Vec3 p = player->position();
        const OrvaneEngine::Pos2L at = map->GetTheCurrentMapIndex(p);
        size_t built = 0;
        if (const auto& registry = terrain->GetTheManager())
            for (const auto& [id, block] : registry->ABlock()) built += block && block->mObj ? 1 : 0;
        char height[32];
        std::snprintf(height, sizeof height, "%.1f", static_cast<double>(terrain->GetHeight(p.x, p.z)));
        Platform::Log::Info(std::string(kWorldName) + ": block (" + std::to_string(at.u) + ", " + std::to_string(at.v) +
                            "), waiting " + std::to_string(terrain->GetWaitLoadNum()) + ", blocks " +
                            std::to_string(map->mTerrainMap.size()) + ", built " + std::to_string(built) + ", height " +
                            height + ", rivers " + std::to_string(RiversShown()) +
                            ", roads " + std::to_string(RoadsShown()));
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
            // The first environment to answer starts the renderer and fades to the evening.
            using Graphics = OrvaneEngine::OrvaneGraphicsManager;
            if (Graphics::IsInited()) return;
            Graphics::Initialize(nullptr, Platform::Camera::main());
            // The sample's water reads the scene behind it, as the world's water does.
            static const int refractionUser = 0;
            OrvaneEngine::FrameBufferCopy::Instance().enableFrameColorCopy(Platform::Camera::main(), &refractionUser,
                                                                          "_Refraction");
            Graphics::Instance()->SetEnvironment(env, 18, 2, [] {
                Platform::Log::Info(std::string(kWorldName) + ": environment at hour 18");
            });
        },
        autoLoadDefaultConfig);
}
}  // namespace

void SampleWorld::Update() {
    // The post fog follows the environment in force, as the delivered pipelines do.
    using Graphics = OrvaneEngine::OrvaneGraphicsManager;
    if (Graphics::IsInited())
        if (const auto& pipeline = Graphics::Instance()->Pipeline())
            if (const auto& env = Graphics::Instance()->Environment()) pipeline->PostFogEnable(env->FogEnable);
    if (started_) {
        if (player_ && walked_ < kWalkSeconds) {
            const double step = std::min(Platform::Time::deltaTime(), kWalkSeconds - walked_);
            walked_ += step;
            player_->position(kStart + Platform::Vec3{kWalkSpeed * static_cast<float>(walked_), 0, 0});
        }
        return;
    }
    if (!OrvaneClient::OVApplication::IsInited) return;
    started_ = true;
    auto player = Platform::SceneObject::Create("Player");
    Platform::DontDestroyOnLoad(player);
    player->transform()->position(kStart);
    player_ = player->transform()->GetComponent<Platform::Transform>();
    auto eye = Platform::SceneObject::Create("Camera", player);
    eye->tag = "MainCamera";
    eye->AddComponent<Platform::Camera>();
    // The overlay raises the rate to measure the device; the player keeps its own pace.
    const int rate = Platform::Application::targetFrameRate();
    eye->AddComponent<OrvaneEngine::FPS>();
    Platform::Application::targetFrameRate(rate);
    OrvaneEngine::OVSceneManager::outputLoadTime = true;
    OrvaneEngine::OVSceneManager::LoadScene(kWorldName, kWorldDir, player->transform()->GetComponent<Platform::Transform>(),
                                            OrvaneEngine::SceneLoadType::All, [](OrvaneEngine::OVScene* scene) {
                                                const bool loaded = scene && scene->isLoaded();
                                                Platform::Log::Info(std::string(kWorldName) + (loaded ? ": loaded" : ": not loaded"));
                                                if (!loaded) return;
                                                LoadEnvironment(0, false);
                                                LoadEnvironment(3, true);
                                            });
    if (auto scene = OrvaneEngine::OVSceneManager::GetSceneByName(kWorldName))
        scene->SetFogManager(std::make_shared<LoggingFog>(), std::string(kWorldDir) + "/Fog");
    StartRoutine(LogProgress());
    StartRoutine(LogBlocks(player_));
}

}  // namespace SampleGame
