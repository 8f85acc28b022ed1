/*
 * Runs one streamed scene: it owns the terrain, ocean, road, river and entity managers, loads
 * them, updates them around a centre point and clears them. Load goes from 0 to 1 in m_nLoaded,
 * starts the terrain and, through LoadOther, the other layers, and LoadOver sets 2 and runs the
 * waiting callbacks. FrameStep then drives the enabled layers, and Unload returns the state to 0
 * once the entity layer has cleared. Terrain, roads and rivers work in positions shifted by
 * TerrainOffset, while ocean and entities use the unshifted centre.
 */
#include "OrvaneEngine/scene/OVScene.h"

#include <algorithm>

#include "OrvaneEngine/scene/OVSceneManager.h"
#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Routine.h"

namespace OrvaneEngine {

namespace {
// clang 14 cannot emit the function-type check's prologue on a split coroutine.
#if defined(__clang__)
__attribute__((no_sanitize("function")))
#endif
Platform::Routine CallNextFrame(OrvaneTerrain::CallBack<> call) {
    // `call` is taken by value so that the coroutine owns it across the wait; a reference could
    // dangle by the next frame.
    co_await Platform::NextFrame();
    call();
}

// A dead player or camera counts as none.
template <typename T>
bool Alive(const Platform::Ref<T>& ref) {
    return static_cast<bool>(ref);
}
}  // namespace

// Gives the last part of the path: "Scenes/City" becomes "City". A path without a slash, or with
// its last slash at the very start such as "/City", comes back whole.
std::string SceneLoadName(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0) return path;
    return path.substr(slash + 1);
}

// The hooks are read here once, so the upper layers must be installed before a scene is made. An
// empty hook leaves its manager null, which is why later code tests each manager before use.
OVScene::OVScene() {
    auto& hooks = SceneLayers::Hooks();
    m_TerrainManager = std::make_unique<TerrainManager>();
    if (hooks.makeOcean) m_OceanManager = hooks.makeOcean();
    if (hooks.makeRoad) m_RoadManager = hooks.makeRoad();
    if (hooks.makeRiver) m_RiverManager = hooks.makeRiver();
    if (hooks.makeEntity) m_EntityManager = hooks.makeEntity();
}

OVScene::~OVScene() = default;

Platform::Vec3 OVScene::TerrainOffset() const {
    if (!m_LoadRange) return {0, 0, 0};
    // The 2D offset lies in the ground plane, so its y becomes z: (10, 20) gives (10, 0, 20).
    return {m_LoadRange->terrainOffset.x, 0, m_LoadRange->terrainOffset.y};
}

// The player comes first, then the camera, then the world origin; a dead reference falls through
// to the next choice.
Platform::Vec3 OVScene::GetCenterPos() const {
    if (auto* player = m_Player.get()) return player->position();
    if (auto* cam = m_Camera.get()) return cam->transform()->position();
    return {0, 0, 0};
}

// Returns true when a load was started or the scene is already loading or loaded; in the latter
// case neither the arguments nor CallBack are used. A null config returns false and changes
// nothing. CallBack can run before this returns if the layers answer at once and
// loadCallBackByRoutine is off.
bool OVScene::Load(const std::string& szDir, const Platform::Ref<Platform::Transform>& player,
                   std::shared_ptr<OVSceneConfig> config, SceneLoadType nType, OrvaneTerrain::CallBack<> CallBack) {
    if (m_nLoaded > 0) return true;
    if (!config) return false;
    m_nLoaded = 1;
    m_nLoadProgress = 0;
    m_nTerrainMax = 0;
    m_nEntityMax = 0;
    if (OVSceneManager::outputLoadTime) m_stopwatch = std::make_unique<Platform::Stopwatch>(Platform::Stopwatch::StartNew());
    m_ScenePath = szDir;
    if (Alive(player)) SetPlayer(player);
    m_Config = config;
    m_LoadRange = config->rangeInfo;
    m_bCheckBlockByCamera = m_LoadRange && m_LoadRange->checkBlockByCamera;
    // Needs the player and range set above. Starting from the present position keeps the first
    // FrameStep from reporting a move that did not happen.
    m_lastPos = GetCenterPos() + TerrainOffset();

    if (HasLayer(nType, SceneLoadType::Terrain)) {
        if (!_asyncCombiner) {
            _asyncCombiner = std::make_shared<AsyncCombiner>();
            _asyncCombiner->AddCompletionCall([this, CallBack] {
                // A combiner left here would make the next Load skip the block above, and that
                // load's CallBack would not be registered.
                _asyncCombiner.reset();
                LoadOver(CallBack);
            });
        }
        // The handles keep the combiner alive while a job may still report.
        auto terrainDone = std::make_shared<AsyncCombiner::AsyncHandle>(_asyncCombiner->CreateAsyncHandle());
        // Both handles are taken before either load starts, so a load that answers at once still
        // leaves the other handle open and LoadOver waits for both.
        auto otherDone = std::make_shared<AsyncCombiner::AsyncHandle>(_asyncCombiner->CreateAsyncHandle());
        if (m_LoadRange)
            m_TerrainManager->SetLoadRange(m_LoadRange->terrainRange.x, m_LoadRange->terrainRange.y,
                                           m_LoadRange->terrainOffset.x, m_LoadRange->terrainOffset.y,
                                           m_bCheckBlockByCamera, m_LoadRange->loadAllTerrainBlock);
        m_TerrainManager->Load(config->terrainInfo, gameObject(), m_Player, m_Camera, [terrainDone] { terrainDone->Finish(); });
        LoadOther(szDir, m_TerrainManager.get(), nType, [otherDone] { otherDone->Finish(); });
    } else {
        // Without terrain there is one job to wait for, so LoadOther's callback leads straight to
        // LoadOver.
        LoadOther(szDir, nullptr, nType, [this, CallBack] { LoadOver(CallBack); });
    }
    return true;
}

// CallBack waits for the entity layer alone; ocean, road and river are started with a null
// callback and are not waited for. `terrain` is null when the load type leaves terrain out.
void OVScene::LoadOther(const std::string& szDir, TerrainManager* terrain, SceneLoadType nType,
                        OrvaneTerrain::CallBack<> CallBack) {
    // The water and road layers read heights and block state through their adapters.
    const Platform::Vec3 origin = m_Config && m_Config->terrainInfo ? m_Config->terrainInfo->OriginalPoint : Platform::Vec3{0, 0, 0};
    // Bound before the loads below, and also for layers that nType leaves out, so that an adapter
    // does not keep the terrain of an earlier load.
    auto bind = [terrain, origin](TerrainUtil* util) {
        if (util) util->InitTerrainInterface(terrain, origin);
    };
    if (m_OceanManager) bind(m_OceanManager->GetTerrainUtil());
    if (m_RoadManager) bind(m_RoadManager->GetTerrainUtil());
    if (m_RiverManager) bind(m_RiverManager->GetTerrainUtil());
    const auto parent = gameObject();
    if (HasLayer(nType, SceneLoadType::Ocean) && m_OceanManager) m_OceanManager->Load(szDir + m_OceanConfig, parent, nullptr);
    if (HasLayer(nType, SceneLoadType::Road) && m_RoadManager) m_RoadManager->Load(szDir + m_RoadConfig, parent, nullptr);
    if (HasLayer(nType, SceneLoadType::River) && m_RiverManager) m_RiverManager->Load(szDir + m_RiverConfig, parent, nullptr);
    if (HasLayer(nType, SceneLoadType::Entity) && m_EntityManager) {
        if (m_LoadRange)
            m_EntityManager->SetLoadRange(m_LoadRange->entityRange, m_LoadRange->entityScanRadius,
                                          m_LoadRange->entityOffset.x, m_LoadRange->entityOffset.y);
        m_EntityManager->SetImpostorDistance(static_cast<float>(m_LoadRange ? m_LoadRange->entityImpostorDistance : 600));
        // This instantiate limit holds during the first load; the callback below changes it to the
        // running limit before it reports completion.
        m_EntityManager->SetMaxInstantiateNum(OVSceneManager::MaxInstantiateNumAtFirst);
        const auto c = GetCenterPos();
        m_EntityManager->SetCenterPos(c.x, c.z);
        IEntityLayer* entity = m_EntityManager.get();
        m_EntityManager->Load(szDir + m_EntityConfig, m_Config ? m_Config->entityInfo : nullptr, parent, [entity, CallBack] {
            entity->SetMaxInstantiateNum(OVSceneManager::MaxInstantiateNum);
            if (CallBack) CallBack();
        });
        // The entity callback has taken over CallBack, so falling through would call it a second
        // time.
        return;
    }
    if (CallBack) CallBack();
}

void OVScene::LoadOver(OrvaneTerrain::CallBack<> CallBack) {
    // A second completion for the same load ends here, so the callbacks run once.
    if (m_nLoaded == 2) return;
    m_nLoaded = 2;
    if (OVSceneManager::outputLoadTime && m_stopwatch && m_stopwatch->IsRunning()) {
        m_stopwatch->Stop();
        Platform::Log::Info("场景" + SceneLoadName(m_ScenePath) + "加载耗时：" +
                            std::to_string(m_stopwatch->ElapsedMilliseconds()));
    }
    // The queue is taken out before it runs, so a callback that calls AddLoadCall does not alter
    // the list being walked.
    auto queued = std::move(m_afterLoad);
    m_afterLoad.clear();
    // The callback given to Load runs first, then the queued ones in the order they were added.
    OrvaneTerrain::CallBack<> all = [CallBack, queued] {
        if (CallBack) CallBack();
        for (const auto& call : queued)
            if (call) call();
    };
    if (!CallBack && queued.empty()) return;
    CallAfterLoad(std::move(all));
}

// With loadCallBackByRoutine on, the call runs in the next frame; otherwise it runs before this
// returns, possibly still inside Load.
void OVScene::CallAfterLoad(OrvaneTerrain::CallBack<> call) {
    if (OVSceneManager::loadCallBackByRoutine)
        StartRoutine(CallNextFrame(std::move(call)));
    else
        call();
}

// Calls must be added before LoadOver takes the queue. Unload drops those still waiting without
// running them.
void OVScene::AddLoadCall(OrvaneTerrain::CallBack<> call) { m_afterLoad.push_back(std::move(call)); }

// Terrain gives up to 30 points and entities up to 70, each by the share of its highest waiting
// count that is done. With 5 of 20 blocks and 40 of 100 entities waiting, the target is 22 + 42 =
// 64. A part that has had nothing waiting counts as done. A rising count can lower the target, but
// the shown progress never drops here.
void OVScene::UpdateLoadProgress() {
    if (m_nLoadProgress >= 100) return;
    const int32_t w = m_TerrainManager ? m_TerrainManager->GetWaitLoadNum() : 0;
    m_nTerrainMax = std::max(m_nTerrainMax, w);
    const int32_t terrainPart = m_nTerrainMax <= 0 ? 30 : (m_nTerrainMax - w) * 30 / m_nTerrainMax;
    const int32_t e = m_EntityManager ? m_EntityManager->GetWaitLoadNum() : 0;
    m_nEntityMax = std::max(m_nEntityMax, e);
    const int32_t entityPart = m_nEntityMax <= 0 ? 70 : (m_nEntityMax - e) * 70 / m_nEntityMax;
    const int32_t target = terrainPart + entityPart;
    if (m_nLoadProgress < target) {
        const int32_t gap = target - m_nLoadProgress;
        // Moves half the gap per frame to smooth the display: towards 64 it goes 32, 48, 56, 60,
        // 62, 63, 64. The step of 1 is needed because half of a gap of 1 rounds to 0 and would
        // stall.
        m_nLoadProgress += gap < 4 ? 1 : gap / 2;
    }
}

void OVScene::FrameStep() {
    // Comes before the active check, so progress keeps moving while the scene is inactive.
    UpdateLoadProgress();
    if (!m_bActive) return;
    const Platform::Vec3 c = GetCenterPos();
    const Platform::Vec3 t = c + TerrainOffset();
    // Measured from the last reported position, not the last frame, so slow movement adds up:
    // steps of 0.4 along a line are reported on the third, at 1.2.
    if ((t - m_lastPos).Magnitude() >= 1.0f) {
        m_lastPos = t;
        if (posChanged) posChanged(t);
    }
    // A dead camera is passed on as null, so the layers need not test for one.
    const Platform::Ref<Platform::Camera> cam = Alive(m_Camera) ? m_Camera : nullptr;
    if (m_bEnableTerrain && m_TerrainManager) m_TerrainManager->Update(t.x, t.y, t.z, cam, m_bCheckBlockByCamera);
    if (m_bEnableOcean && m_OceanManager) m_OceanManager->Update(c.x, c.y, c.z, cam);
    if (m_bEnableRoad && m_RoadManager) m_RoadManager->Update(t.x, t.y, t.z, cam, m_bCheckBlockByCamera);
    if (m_bEnableRiver && m_RiverManager) m_RiverManager->Update(t.x, t.y, t.z, cam, m_bCheckBlockByCamera);
    if (m_bEnableEntity && m_EntityManager) m_EntityManager->Update(c.x, c.y, c.z, cam, m_bCheckBlockByCamera);
    if (auto& light = SceneLayers::Hooks().light.update) light(*this);
}

// The other layers are cleared at once, but the entity layer may answer later. Until it does,
// m_nLoaded keeps its value, so a Load on a loaded scene returns true without starting anything.
void OVScene::Unload(OrvaneTerrain::CallBack<> CallBack) {
    if (m_TerrainManager) m_TerrainManager->ClearAll(true);
    if (m_OceanManager) m_OceanManager->ClearAll(true);
    if (m_RoadManager) m_RoadManager->ClearAll(true);
    if (m_RiverManager) m_RiverManager->ClearAll(true);
    // Held so the scene outlives an entity clear that answers later.
    auto keep = self_.lock();
    auto done = [this, keep, CallBack] {
        m_nLoaded = 0;
        m_nLoadProgress = 0;
        m_afterLoad.clear();
        // Called after the reset, so the callback may start a new Load on this scene.
        if (CallBack) CallBack();
    };
    if (m_EntityManager)
        m_EntityManager->ClearAll(done, true);
    else
        done();
}

void OVScene::SetPlayer(const Platform::Ref<Platform::Transform>& player) {
    if (player.get() != m_Player.get()) {
        m_Player = player;
        if (m_TerrainManager) m_TerrainManager->SetThePlayer(player);
    }
    auto* p = player.get();
    // A live camera is kept when the player changes, and clearing the player does not clear the
    // camera. The search below tries the player itself before its children.
    if (!p || Alive(m_Camera)) return;
    if (auto own = p->GetComponent<Platform::Camera>())
        SetCamera(own);
    else if (auto child = p->gameObject()->GetComponentInChildren<Platform::Camera>(true))
        SetCamera(child);
}

void OVScene::SetCamera(const Platform::Ref<Platform::Camera>& cam) {
    // The layers are not told here; FrameStep passes the camera along with each update.
    if (cam.get() != m_Camera.get()) m_Camera = cam;
}

// nType is compared as a whole value, not as bits: 1, 2, 4, 8 or 16 picks one layer and 255 picks
// all five, while 3 matches nothing. The flag also decides whether FrameStep updates the layer.
void OVScene::SetEnable(bool bEnable, int32_t nType) {
    const bool all = nType == 255;
    auto show = [bEnable](const Platform::Ref<Platform::SceneObject>& root) {
        if (auto* r = root.get()) r->SetActive(bEnable);
    };
    if ((all || nType == 1) && m_bEnableTerrain != bEnable) {
        m_bEnableTerrain = bEnable;
        if (m_TerrainManager) show(m_TerrainManager->GetRoot());
    }
    if ((all || nType == 2) && m_bEnableOcean != bEnable) {
        m_bEnableOcean = bEnable;
        // Passing false asks for the root without creating one, and `show` accepts a null root.
        if (m_OceanManager) show(m_OceanManager->GetRoot(false));
    }
    if ((all || nType == 4) && m_bEnableRoad != bEnable) {
        m_bEnableRoad = bEnable;
        if (m_RoadManager) show(m_RoadManager->GetRoot(false));
    }
    if ((all || nType == 8) && m_bEnableRiver != bEnable) {
        m_bEnableRiver = bEnable;
        if (m_RiverManager) show(m_RiverManager->GetRoot(false));
    }
    if ((all || nType == 16) && m_bEnableEntity != bEnable) {
        m_bEnableEntity = bEnable;
        // Without a root, the flag alone changes; the thread and the instanced renderer are left
        // as they are.
        if (m_EntityManager && m_EntityManager->GetRoot()) {
            show(m_EntityManager->GetRoot());
            m_EntityManager->SetThread(bEnable);
            if (auto& instanced = SceneLayers::Hooks().instancedRenderer)
                if (auto* renderer = instanced()) renderer->SetVisible(bEnable);
        }
    }
}

bool OVScene::GetEnable(int32_t nType) const {
    switch (nType) {
        case 1:
        // 255 answers for terrain alone, not for all layers together.
        case 255: return m_bEnableTerrain;
        case 2: return m_bEnableOcean;
        case 4: return m_bEnableRoad;
        case 8: return m_bEnableRiver;
        case 16: return m_bEnableEntity;
        default: return false;
    }
}

void OVScene::SetActive(bool value) {
    if (m_bActive == value) return;
    // Set before the scene manager is called, so a nested SetActive with the same value stops at
    // the check above.
    m_bActive = value;
    if (m_EntityManager) m_EntityManager->SetActive(value);
    if (auto object = gameObject()) object->SetActive(value);
    SetActiveObject();
    auto self = Platform::Ref<OVScene>(std::static_pointer_cast<OVScene>(self_.lock()));
    if (value) {
        if (OVSceneManager::GetActiveScene().get() != this) OVSceneManager::SetActiveScene(self);
    } else if (OVSceneManager::GetActiveScene().get() == this && OVSceneManager::sceneCount() > 1) {
        // Hands the active role to a scene that is still switched on. The search does not stop at
        // the first match, so with several the last in the list is set last.
        for (int32_t i = 0; i < OVSceneManager::sceneCount(); ++i) {
            auto scene = OVSceneManager::GetSceneAt(i);
            if (scene && scene->activeSelf()) OVSceneManager::SetActiveScene(scene);
        }
    }
}

// Makes this scene's managers the ones found through their classes' `current`, then refreshes the
// light step, which therefore sees the new managers.
void OVScene::SetActiveObject() {
    TerrainManager::current = m_TerrainManager.get();
    if (m_OceanManager) m_OceanManager->MakeCurrent();
    if (m_RoadManager) m_RoadManager->MakeCurrent();
    if (m_RiverManager) m_RiverManager->MakeCurrent();
    if (m_EntityManager) m_EntityManager->MakeCurrent();
    if (auto& refresh = SceneLayers::Hooks().light.needRefuse) refresh();
}

// The result refers to m_pick, which the next call overwrites, so copy it to keep it. Water is
// tested after terrain and replaces a terrain hit; among water layers the first hit wins, in the
// order ocean, river, lake.
const OVScenePick& OVScene::PickOn(float x, float y, float z, float objectRadius) {
    m_pick.type = OVScenePick::PickType::None;
    m_pick.height = 0;
    float h = 0;
    if (m_TerrainManager && m_TerrainManager->PickOn(x, y, z, h)) {
        m_pick.type = OVScenePick::PickType::Terrain;
        m_pick.height = h;
        // The water tests start from the ground: a query at y = 50 over ground at 12 asks the
        // ocean with y = 12.
        y = h;
    }
    if (m_OceanManager && m_OceanManager->PickOn(x, y, z, objectRadius, h)) {
        m_pick.type = OVScenePick::PickType::Ocean;
        m_pick.height = h;
    } else if (m_RiverManager && m_RiverManager->PickOn(x, y, z, objectRadius, h)) {
        m_pick.type = OVScenePick::PickType::River;
    } else if (auto& lake = SceneLayers::Hooks().lakePickOn; lake && lake(x, y, z, objectRadius, h)) {
        m_pick.type = OVScenePick::PickType::Lake;
    }
    return m_pick;
}

bool OVScene::CheckNeedLoad(float x, float y, float z) {
    if (!m_bEnableTerrain || !m_TerrainManager) return false;
    // Callers pass unshifted positions; the terrain offset is added here, as in FrameStep.
    const auto p = Platform::Vec3{x, y, z} + TerrainOffset();
    return m_TerrainManager->CheckNeedLoad(p.x, p.y, p.z);
}

bool OVScene::PreloadPlace(float x, float y, float z, SceneLoadType, OrvaneTerrain::CallBack<Platform::Vec3> CallBack) {
    const Platform::Vec3 given{x, y, z};
    const Platform::Vec3 p = given + TerrainOffset();
    if (m_bEnableRoad && m_RoadManager) m_RoadManager->PreloadPlace(p.x, p.y, p.z);
    if (m_bEnableRiver && m_RiverManager) m_RiverManager->PreloadPlace(p.x, p.y, p.z);
    // The terrain loads around the shifted point but also gets the position as given, so the
    // caller's own coordinates can be handed back.
    if (m_bEnableTerrain && m_TerrainManager) return m_TerrainManager->PreloadPlace(p, std::move(CallBack), given);
    // With terrain off or absent, the callback runs at once although the result is false, so false
    // does not mean that it was dropped.
    if (CallBack) CallBack(given);
    return false;
}

void OVScene::ApplyConfigChanged() {
    // The config comes from Load, so before the first load there is nothing to apply.
    if (!m_Config) return;
    if (m_Config->rangeInfo) {
        // A new terrainOffset also moves the shifted position, so the next FrameStep can fire
        // posChanged although the player stood still.
        m_LoadRange = m_Config->rangeInfo;
        // The scene's own camera flag keeps the value read at load.
        if (m_TerrainManager)
            m_TerrainManager->SetLoadRange(m_LoadRange->terrainRange.x, m_LoadRange->terrainRange.y,
                                           m_LoadRange->terrainOffset.x, m_LoadRange->terrainOffset.y,
                                           m_LoadRange->checkBlockByCamera, m_LoadRange->loadAllTerrainBlock);
        if (m_EntityManager)
            m_EntityManager->SetLoadRange(m_LoadRange->entityRange, m_LoadRange->entityScanRadius,
                                          m_LoadRange->entityOffset.x, m_LoadRange->entityOffset.y);
    }
    // Runs after the new range is set, so the entity layer applies its config with the current
    // radii.
    if (m_Config->entityInfo && m_EntityManager) m_EntityManager->ApplyConfigChanged();
}

void OVScene::SetScanRadiusScale(float scale) {
    // NaN reads as 0, like any value not above 0.
    const float clamped = !(scale > 0) ? 0.f : (scale > 2 ? 2.f : scale);
    // Compares the clamped value: 3 and then 5 both become 2, so the second call does nothing.
    if (clamped == m_ScanRadiusScale) return;
    m_ScanRadiusScale = clamped;
    if (m_EntityManager) m_EntityManager->SetScanRadiusScale(clamped);
}

void OVScene::SetEnvironment(const Environment* env) {
    if (m_OceanManager) m_OceanManager->SetEnvironment(env);
    if (m_RiverManager) m_RiverManager->SetEnvironment(env);
}

void OVScene::SetFogManager(std::shared_ptr<OVFogManager> fogMgr, const std::string& path) {
    if (m_TerrainManager) m_TerrainManager->SetFogManager(std::move(fogMgr), path);
}

void OVScene::SetFogActive(bool show) {
    if (m_TerrainManager)
        if (auto* fog = m_TerrainManager->GetFogManager()) fog->PauseDrawFog(show);
}

void OVScene::OnDestroy() { OVSceneManager::UnloadSceneObject(this); }

void OVScene::OnApplicationQuit() { OVSceneManager::UnloadSceneObject(this); }

}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::OVScene);
