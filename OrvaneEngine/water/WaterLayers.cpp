/*
 * Manages the ocean, river and lake layers of a scene and offers them to the scene through hooks.
 * A river starts as a record read from a config file; InitBlock enters it under its terrain
 * blocks, and the river object is built when the block window loads one of them. Update does
 * nothing until m_bUpdate is set, which normally waits for the preloaded materials. Loads answer
 * later through callbacks, so clearing or loading again first makes the pending ones stale. An
 * enabled environment overrides the sun and colour values of the config.
 */
#include "OrvaneEngine/water/WaterLayers.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/water/RiverConfig.h"
#include "OrvaneEngine/water/RiverInfo.h"
#include "OrvaneEngine/render/Environment/Environment.h"
#include "OrvaneEngine/render/OrvaneGraphicsManager.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

// The first manager constructed takes this place, and later ones leave it alone until it is given
// up on destruction or by ClearAll with the root destroyed.
OceanManager* OceanManager::current = nullptr;
RiverManager* RiverManager::current = nullptr;
// Static, so it sets the file form for all river managers; LoadConfigFile reads it at the time of
// the call.
RiverManager::eConfigType RiverManager::ConfigType = RiverManager::eConfigType::json;
bool RiverManager::MeshColliderEnable = false;

namespace {

// Reads the record at `path` as text (empty when missing or not text), giving the reference back.
void LoadRecordText(const std::string& path, std::shared_ptr<bool> cancelled,
                    std::function<void(bool, std::string)> then) {
    // The text is copied out before the asset's reference is given back. That happens even for a
    // cancelled load, so cancelling leaks nothing; only the callback is skipped.
    ResLoad::LoadData(path, [cancelled, then](std::shared_ptr<Platform::Object> obj, std::string name) {
        std::string text;
        auto t = std::dynamic_pointer_cast<Platform::TextAsset>(obj);
        if (t) text = std::string(t->text());
        if (!name.empty()) EngineIO::Instance()->UnLoadAsset(name);
        if (!*cancelled) then(t != nullptr, std::move(text));
    });
}

// The environment in force, null before the graphics manager is up.
const Environment* CurrentEnvironment() {
    // Tested first so that Instance is not asked for before the manager is initialised.
    if (!OrvaneGraphicsManager::IsInited()) return nullptr;
    return OrvaneGraphicsManager::Instance()->Environment().get();
}

// A track's current value (reading it moves its cursor, so a copy is read).
template <typename T>
T Now(const OVSequence<T>& track) {
    OVSequence<T> copy = track;
    return copy.Value();
}

Platform::Ref<Platform::SceneObject> MakeRoot(const std::string& name, const Platform::Ref<Platform::SceneObject>& parent) {
    auto root = Platform::SceneObject::Create(name);
    if (parent) root->transform()->SetParent(parent->transform(), false);
    return root;
}

}  // namespace

OceanManager::OceanManager() : m_TerrainUtil(std::make_unique<TerrainUtil>()) {
    if (!current) current = this;
}

// Pending loads share this flag and hold a plain this pointer, so it must be set before the object
// is gone.
OceanManager::~OceanManager() {
    *cancelled_ = true;
    if (current == this) current = nullptr;
}

// ClearAll comes first because it installs the fresh flag that this load carries. The root object
// survives it and is used again. The callback also runs when no text was found, with an empty
// record.
void OceanManager::Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                        OrvaneTerrain::CallBack<> callBack) {
    ClearAll(false);
    parent_ = parent;
    LoadRecordText(strPath, cancelled_, [this, callBack](bool, std::string text) {
        record_ = std::move(text);
        if (!root_) root_ = MakeRoot("Ocean", parent_);
        if (callBack) callBack();
    });
}

Platform::Ref<Platform::SceneObject> OceanManager::GetRoot(bool bCreate) {
    if (!root_ && bCreate) root_ = MakeRoot("Ocean", parent_);
    return root_;
}

// Without sea levels the centre stays where it was.
void OceanManager::Update(float x, float y, float z, const Platform::Ref<Platform::Camera>&) {
    if (seaLevels.empty()) return;
    centre_ = {x, y, z};
}

// Takes the first level in list order that is not below y, which need not be the nearest. With
// levels 5 and 8, y 6 gives 8 and true; y 9 gives 9 back and false.
bool OceanManager::PickOn(float, float y, float, float, float& height) {
    for (float level : seaLevels) {
        if (level >= y) {
            height = level;
            return true;
        }
    }
    height = y;
    return false;
}

void OceanManager::ClearAll(bool bDestroyRoot) {
    *cancelled_ = true;
    // Loads under way keep the old flag, now true. The next load needs a new one, or its result
    // would be dropped as well.
    cancelled_ = std::make_shared<bool>(false);
    seaLevels.clear();
    record_.clear();
    if (bDestroyRoot) {
        if (root_) Platform::Destroy(root_);
        root_ = {};
        if (current == this) current = nullptr;
    }
}

RiverManager::RiverManager() : StripLayerCore("River") {
    if (!current) current = this;
}

// The generation ends before the rivers are destroyed, so no arriving config or material can reach
// a half-destroyed manager. The base destructor then returns the materials.
RiverManager::~RiverManager() {
    NewGeneration();
    ClearAllRiver();
    if (current == this) current = nullptr;
}

// The order matters: stop arrivals, destroy the rivers, then let ClearLayer release the materials
// those rivers may be using.
void RiverManager::ClearAll(bool bDestroyRoot) {
    NewGeneration();
    ForgetRivers();
    ClearLayer(bDestroyRoot);
    if (bDestroyRoot && current == this) current = nullptr;
}

void RiverManager::ForgetRivers() {
    ClearAllRiver();
    m_listRiver.clear();
    m_mMapID.clear();
}

// The window is bound before the config is read, so its callbacks are in place when Update starts
// to run. The callback is called only once a config has been read.
void RiverManager::Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>& parent,
                        OrvaneTerrain::CallBack<> callBack) {
    ClearAll(false);
    m_Parent = parent;
    BindWindow([this](Pos2L p) { LoadBlock(p); }, [this](Pos2L p) { UnloadBlock(p); },
               [this](Pos2L p, bool v) { SetBlockVisible(p, v); });
    ReadConfig(strPath, [this, callBack] {
        GetRoot(true);
        if (callBack) callBack();
    });
}

void RiverManager::ReadConfig(const std::string& strPath, OrvaneTerrain::CallBack<> done) {
    m_strConfigPath = strPath;
    // Holds Update back until this read has finished, so no block is loaded from a half-read
    // config.
    m_bUpdate = false;
    NewGeneration();
    if (!EngineIO::Instance()->HasFile(strPath)) {
        // With no file there are no rivers to wait for, but Update may run and keep the light
        // direction current.
        m_bUpdate = true;
        return;
    }
    LoadConfigFile(strPath, [this, alive = Generation(), done](std::shared_ptr<RiverConfig> config) {
        if (!Alive(alive)) return;  // cleared or loaded again meanwhile
        if (!config) {
            m_bUpdate = true;
            return;
        }
        // The config's values go in first and the environment second, so an enabled environment
        // wins and a disabled one leaves the config's values in force.
        SunDirection = config->SunDirection;
        NorthPoleOffset = config->NorthPoleOffset;
        if (const Environment* env = CurrentEnvironment()) SetEnvironment(env);
        // Only the completion opens Update, so rivers are not built by the window before their
        // materials have answered. The records below are added without waiting for it.
        PreLoadMaterials(*config, [this] { m_bUpdate = true; });
        const int32_t ver = config->GetVersionID();
        if (config->Rivers)
            for (const auto& record : *config->Rivers) AddRiverData(record, ver);
        InitBlock();
        if (done) done();
    });
}

// An unreadable, missing or unsupported config arrives as null, which ReadConfig takes as the end
// of the load. Staleness is judged there by generation, so the flag given to LoadRecordText is a
// throwaway that stays false.
void RiverManager::LoadConfigFile(const std::string& strPath,
                                  std::function<void(std::shared_ptr<RiverConfig>)> arrived) {
    switch (ConfigType) {
        case eConfigType::asset:
            ResLoad::LoadAssetFromFile<RiverConfigAsset>(strPath, [arrived](std::shared_ptr<RiverConfigAsset> asset) {
                arrived(asset ? asset->config : nullptr);
            });
            break;
        case eConfigType::json:
            // Read record by record, so a bad river costs that river alone.
            LoadRecordText(strPath, std::make_shared<bool>(false), [arrived](bool found, std::string text) {
                arrived(found ? RiverFile::Read(text) : nullptr);
            });
            break;
        default:
            arrived(nullptr);
            Platform::Log::Error("Load Config type is error:" + strPath);
            break;
    }
}

// Works at once, without a file. The existing rivers are dropped before the text is parsed, so
// text that cannot be read leaves the manager with none. Neither materials nor the environment are
// dealt with here.
void RiverManager::ReadConfigText(const std::string& text) {
    ForgetRivers();
    auto config = RiverFile::Read(text);
    if (!config) return;
    SunDirection = config->SunDirection;
    NorthPoleOffset = config->NorthPoleOffset;
    if (config->Rivers)
        for (const auto& data : *config->Rivers) AddRiverData(data, config->GetVersionID());
    InitBlock();
}

void RiverManager::PreLoadMaterials(const RiverConfig& config, std::function<void()> completion) {
    if (!config.Rivers) {
        if (completion) completion();
        return;
    }
    // These point into the config's records, which is enough because PreloadPaths copies the
    // strings before it returns.
    std::vector<const std::optional<std::string>*> paths;
    for (const auto& record : *config.Rivers)
        if (record) {
            paths.push_back(&record->materialPath);
            paths.push_back(&record->materialEdge);
        }
    PreloadPaths(paths, std::move(completion));
}

// Rivers already built reload their material to follow the new setting; the others have none to
// reload yet.
void RiverManager::UseInstantiateMaterial(bool value) {
    if (value == m_UseInstantiateMaterial) return;
    m_UseInstantiateMaterial = value;
    for (const auto& info : m_listRiver)
        if (info->pRiver) info->pRiver->ReLoadMaterial();
}

// Adds the record only. The river object comes later, from LoadBlock or one of the create calls.
void RiverManager::AddRiverData(const std::shared_ptr<RiverConfig::RiverData>& data, int32_t ver) {
    if (!data) return;
    auto info = std::make_shared<RiverInfo>();
    info->nID = data->nID;
    info->nVer = ver;
    info->pData = data;
    m_listRiver.push_back(std::move(info));
}

// Builds the block map anew from the records. When the terrain grid is not usable the map stays
// empty, and the window's callbacks then find no rivers to act on.
void RiverManager::InitBlock() {
    m_mMapID.clear();
    if (!m_TerrainUtil->IsBlockOK()) return;
    for (const auto& info : m_listRiver) AddToBlock(*info);
}

void RiverManager::AddToBlock(const RiverInfo& info) {
    if (info.pData) AddBlockIDs(info.nID, info.pData->BlockIndex);
}

// A river lying in blocks 3 and 4 passes through here once for each. The environment is applied
// after Create because a river built just now has not received it from SetEnvironment.
void RiverManager::LoadBlock(const Pos2L& pos) {
    for (int32_t id : IdsAt(pos.id))
        if (auto info = FindRiverInfo(id)) {
            info->Create(this, m_Root);
            info->LoadBlock(pos.id);
            if (info->pRiver)
                if (const Environment* env = CurrentEnvironment()) SetEnvToMaterial(info->pRiver->GetMaterial(), env);
        }
}

// Each track is read at its current value. The colour goes to the record as well as to the live
// river, so the two agree and rivers not yet built have it in their record.
void RiverManager::SetEnvironment(const Environment* env) {
    if (!env || !env->RiverEnable) return;
    SunDirection = Now(env->RiverSunDirection);
    NorthPoleOffset = Now(env->RiverNorthPoleOffset);
    const Platform::Color c = Now(env->RiverWaterColor);
    for (const auto& info : m_listRiver) {
        if (info->pData) info->pData->WaterColor = c;
        if (info->pRiver) {
            info->pRiver->SetWaterColor(c);
            SetEnvToMaterial(info->pRiver->GetMaterial(), env);
        }
    }
}

void RiverManager::SetEnvToMaterial(const std::shared_ptr<Platform::Material>& material, const Environment* env) {
    if (!material || !env || !env->RiverEnable) return;
    material->SetColor("_WaterColor", Now(env->RiverWaterColor));
    material->SetColor("_SkyColor", Now(env->RiverSkyColor));
    material->SetFloat("_WaterDepthAlpha", env->RiverWaterDepthAlpha);
    material->SetFloat("_WavePower", env->RiverWavePower);
    material->SetColor("_Specular", Now(env->RiverSpecularColor));
    material->SetFloat("_Smoothness", env->RiverSmoothness);
    material->SetFloat("_BumpPower", env->RiverBumpPower);
    material->SetFloat("_FresnelBias", env->RiverFresnelBias);
    material->SetFloat("_FresnelPower", env->RiverFresnelPower);
    material->SetFloat("_FresnelStrength", env->RiverFresnelStrength);
}

// Unlike LoadBlock this creates nothing; an id without a matching info is skipped.
void RiverManager::UnloadBlock(const Pos2L& pos) {
    for (int32_t id : IdsAt(pos.id))
        if (auto info = FindRiverInfo(id)) info->DestroyBlock(pos.id);
}

void RiverManager::SetBlockVisible(const Pos2L& pos, bool visible) {
    for (int32_t id : IdsAt(pos.id))
        if (auto info = FindRiverInfo(id)) info->SetBlockVisible(pos.id, visible);
}

// The height is set to position.y before the search and is not changed by a hit.
bool RiverManager::PickOn(const Platform::Vec3& position, float objectRadius, float& height) {
    height = position.y;
    for (const auto& info : m_listRiver)
        if (info->pRiver && info->pRiver->CheckOnRiver(position, objectRadius)) return true;
    return false;
}

void RiverManager::Update(const Platform::Vec3& position, const Platform::Ref<Platform::Camera>& cam,
                          bool CheckBlockByCamera) {
    if (!m_bUpdate) return;
    UpdateLightDir();
    // An empty camera reference is passed when the caller does not want blocks checked by camera.
    m_BlockStateUtils.UpdateBlock(position, CheckBlockByCamera ? cam : Platform::Ref<Platform::Camera>{},
                                  m_TerrainUtil->TerrainManager());
}

// Depends on the window being ready, not on m_bUpdate, so it can run while Update is still held
// back.
void RiverManager::PreloadPlace(const Platform::Vec3& position) {
    if (m_BlockStateUtils.IsOK())
        m_BlockStateUtils.PreloadPlace(position.x, position.y, position.z, m_TerrainUtil->TerrainManager());
}

// The light is looked up only while the stored reference is empty, so a scene without a
// directional light is searched again on each call.
Platform::Ref<Platform::Light> RiverManager::MainLight() {
    if (!_mainLight) {
        auto lights = Platform::Light::GetLights(Platform::LightType::Directional, 0);
        if (!lights.empty()) _mainLight = lights.front();
    }
    return _mainLight;
}

// Turns the main light's direction around the vertical axis, tilts it, and publishes it to the
// shaders as a global vector. Without a light the last published value stays.
void RiverManager::UpdateLightDir() {
    const auto light = MainLight();
    if (!light) return;
    using Platform::Vec3;
    auto normalize = [](const Vec3& v) {
        const float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
        return len <= 1e-5f ? Vec3(0, 0, 0) : Vec3(v.x / len, v.y / len, v.z / len);
    };
    const Vec3 up(0, 1, 0);
    Vec3 d = -light->transform()->forward();
    const Vec3 off = d - up;
    // A light straight overhead has no horizontal part, so x is nudged slightly; otherwise the
    // turn would do nothing and h would be zero.
    if (off.x * off.x + off.y * off.y + off.z * off.z < 9.9999994e-11f) d.x = 0.0001f;
    const float a = SunDirection * 0.017453292f;
    const float c = std::cos(a), s = std::sin(a);
    // SunDirection is in degrees. At 90 the cosine is 0 and the sine 1, so a direction along x (1,
    // 0, 0) becomes (0, 0, -1). The height is not changed by the turn.
    d = Vec3(d.x * c + d.z * s, d.y, -d.x * s + d.z * c);
    const Vec3 h = normalize(Vec3(d.x, 0, d.z));
    // A positive offset blends towards straight up, a negative one towards the horizon, and 0
    // changes nothing. At 0.5 the direction goes half of the way up; beyond 1 or -1 the blend is
    // capped.
    if (NorthPoleOffset > 0) d = d + (up - d) * std::min(NorthPoleOffset, 1.0f);
    else d = d + (h - d) * std::min(-NorthPoleOffset, 1.0f);
    // Blending two unit vectors shortens the result, so the length is restored here.
    d = normalize(d);
    static const int id = Platform::Shader::PropertyToID("g_RiverLightDir");
    Platform::Shader::SetGlobalVector(id, Platform::Vec4(d.x, d.y, d.z, 0));
}

Platform::Ref<River> RiverManager::GetRiver(int32_t index) const {
    auto info = GetRiverInfo(index);
    return info ? info->pRiver : Platform::Ref<River>{};
}

// Takes a place in the list, not a river id, and that place shifts when an earlier river is
// removed. Use FindRiverInfo for an id.
std::shared_ptr<RiverInfo> RiverManager::GetRiverInfo(int32_t index) const {
    if (index < 0 || index >= GetRiverNum()) return nullptr;
    return m_listRiver[static_cast<size_t>(index)];
}

std::shared_ptr<RiverConfig::RiverData> RiverManager::GetRiverData(int32_t index) const {
    auto info = GetRiverInfo(index);
    return info ? info->pData : nullptr;
}

// Returns the first match, so with repeated ids the later rivers cannot be reached by id.
std::shared_ptr<RiverInfo> RiverManager::FindRiverInfo(int32_t id) const {
    for (const auto& info : m_listRiver)
        if (info->nID == id) return info;
    return nullptr;
}

int32_t RiverManager::GetRiverIndex(const Platform::Ref<River>& river) const {
    // Without this test a null river would match the first entry whose river has not been built.
    if (!river) return -1;
    for (size_t i = 0; i < m_listRiver.size(); ++i)
        if (m_listRiver[i]->pRiver == river) return static_cast<int32_t>(i);
    return -1;
}

Platform::Ref<River> RiverManager::PickRiver(const Platform::Ref<Platform::SceneObject>& obj) const {
    for (const auto& info : m_listRiver)
        if (info->pRiver && info->pRiver->CheckPick(obj)) return info->pRiver;
    return {};
}

// One above the highest id in use, and at least 1. Ids 1, 2 and 7 give 8; an empty list gives 1.
int32_t RiverManager::GetNewID() const {
    int32_t id = 0;
    for (const auto& info : m_listRiver) id = std::max(id, info->nID);
    return id + 1;
}

// Takes the entry out of the list without destroying the river object. Its id may remain in the
// block map, where lookups skip an id that has no entry.
void RiverManager::RemoveRiver(const Platform::Ref<River>& river) {
    const int32_t i = GetRiverIndex(river);
    if (i >= 0) m_listRiver.erase(m_listRiver.begin() + i);
}

void RiverManager::CreateRiverByID(int32_t id, const Platform::Ref<Platform::SceneObject>& parent) {
    if (auto info = FindRiverInfo(id)) info->Create(this, parent);
}

void RiverManager::CreateAllRiver(const Platform::Ref<Platform::SceneObject>& parent) {
    for (const auto& info : m_listRiver) info->Create(this, parent);
}

// The new river is built at once under parent, and SaveData runs before the entry joins the list.
// It is not entered in the block map here; InitBlock does that when it next runs.
Platform::Ref<River> RiverManager::NewRiver(const Platform::Ref<Platform::SceneObject>& parent) {
    auto info = std::make_shared<RiverInfo>();
    info->nID = GetNewID();
    info->pRiver = River::Create(info->nID, this, parent);
    info->SaveData(true);
    m_listRiver.push_back(info);
    return info->pRiver;
}

void RiverManager::SaveRiverData(bool bSaveBit) {
    for (const auto& info : m_listRiver) info->SaveData(bSaveBit);
}

void RiverManager::SaveOneRiverData(int32_t id, bool bSaveBit) {
    if (auto info = FindRiverInfo(id)) info->SaveData(bSaveBit);
}

// The records are refreshed before they are handed over, and the config shares them instead of
// holding copies. With no rivers config.Rivers is left unset.
void RiverManager::SaveDataToConfig(RiverConfig& config, bool bSaveBit) {
    if (m_listRiver.empty()) return;
    SaveRiverData(bSaveBit);
    auto& rivers = config.Rivers.emplace();
    for (const auto& info : m_listRiver) rivers.push_back(info->pData);
}

// Destroys the river objects but keeps the entries and their records, so the rivers can be created
// again. ForgetRivers drops the entries too.
void RiverManager::ClearAllRiver() {
    for (const auto& info : m_listRiver)
        if (info->pRiver) {
            info->pRiver->Destroy();
            info->pRiver = {};
        }
}

// Nothing is written and the result is false, yet the call still has an effect: with bSaveBit
// passed on, SaveData runs for each river.
bool RiverManager::SaveConfig(const std::string& strPath, bool bSaveBit) {
    RiverConfig config;
    config.Version = "2.0";
    config.SunDirection = SunDirection;
    config.NorthPoleOffset = NorthPoleOffset;
    SaveDataToConfig(config, bSaveBit);
    return RefuseSave("RiverManager", strPath);
}

std::vector<Lake>& Lake::lakes() {
    // Built on first use, so it does not depend on the order in which static objects are set up.
    static std::vector<Lake> list;
    return list;
}

// Tests the lake's rectangle widened by the radius on all sides, edges included. For x from 0 to
// 10 and a radius of 2, x -1 is inside and x 13 is not. Corners are square, not rounded, and the
// height returned is y with or without a hit.
bool Lake::PickOn(float x, float y, float z, float objectRadius, float& height) {
    height = y;
    for (const Lake& l : lakes())
        if (x >= l.minX - objectRadius && x <= l.maxX + objectRadius && z >= l.minZ - objectRadius &&
            z <= l.maxZ + objectRadius)
            return true;
    return false;
}

namespace Water {
// Sets factories only; a manager is constructed when a hook is called, and its constructor may
// then claim the current pointer.
void Install() {
    auto& hooks = SceneLayers::Hooks();
    hooks.makeOcean = [] { return std::make_unique<OceanManager>(); };
    hooks.makeRoad = [] { return std::make_unique<RoadManager>(); };
    hooks.makeRiver = [] { return std::make_unique<RiverManager>(); };
    hooks.lakePickOn = &Lake::PickOn;
}
// Empties the hooks again. Managers already made belong to whoever asked for them and are not
// affected.
void Uninstall() {
    auto& hooks = SceneLayers::Hooks();
    hooks.makeOcean = nullptr;
    hooks.makeRoad = nullptr;
    hooks.makeRiver = nullptr;
    hooks.lakePickOn = nullptr;
}
}  // namespace Water

}  // namespace OrvaneEngine
