/*
 * Streams one terrain around the player, or creates its whole grid at once, and reports when a
 * batch of loads has ended. Load leads through Init and an optional mesh preload to LoadTarrain,
 * which sets up the block window and the map info manager. The window then calls LoadBlock and
 * UnloadBlock, while Update starts the queued loads one per call. Combiner handles join the loads
 * into a batch whose completion reaches LoadFinish and the stored callbacks. Asynchronous
 * callbacks hold a copy of the cancelled_ mark, which ClearAll and the destructor set so that late
 * results leave this object alone.
 */
#include "OrvaneEngine/scene/Terrain/TerrainManager.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/IO/ResLoad.h"
#include "OrvaneEngine/scene/Terrain/BlockByTerrain.h"
#include "OrvaneEngine/scene/Terrain/BlockByTex.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

TerrainManager* TerrainManager::current = nullptr;

namespace {

// Built on first use, so a factory can be set even during static initialisation. While it is
// empty, CreateBlock falls back to DefaultBlock.
TerrainManager::BlockFactory& Factory() {
    static TerrainManager::BlockFactory factory;
    return factory;
}

TerrainManager::TexRegistrySetup& TexSetup() {
    static TerrainManager::TexRegistrySetup setup = &OVTerrainManager::CreateForTerrain;
    return setup;
}

// The kind is m_MapModel: 0 for engine terrain, 1 for a height map. Other kinds give null, which
// LoadBlock and LoadTheLocalMap skip.
std::shared_ptr<TerrainBlock> DefaultBlock(int32_t kind, const Pos2L&) {
    if (kind == 0) return std::make_shared<BlockByTerrain>();
    if (kind == 1) return std::make_shared<BlockByTex>();
    return nullptr;
}

void GiveBack(const std::string& name) {
    if (!name.empty()) EngineIO::Instance()->UnLoadAsset(name);
}

}  // namespace

void TerrainManager::SetBlockFactory(BlockFactory factory) { Factory() = std::move(factory); }
// An empty setup puts the default back instead of leaving height-map terrains without a registry
// maker.
void TerrainManager::SetTexRegistrySetup(TexRegistrySetup setup) {
    TexSetup() = setup ? std::move(setup) : TexRegistrySetup(&OVTerrainManager::CreateForTerrain);
}

// The first live manager becomes current; one made while it is still registered does not replace
// it.
TerrainManager::TerrainManager() {
    if (!current) current = this;
}

// Pending callbacks own a share of the mark, so they can still read it after this object is gone
// and return before using the dangling this.
TerrainManager::~TerrainManager() {
    *cancelled_ = true;
    if (current == this) current = nullptr;
}

// The window's edge is computed from the range once, in LoadTarrain, so a range changed after that
// has no effect on the window size until the next Load.
void TerrainManager::SetLoadRange(float rangeX, float rangeY, float offsetX, float offsetY, bool bCheckByCamera,
                                  bool loadAllTerrainBlock) {
    m_TerrainRange = {rangeX, rangeY};
    m_TerrainOffset = {offsetX, offsetY};
    m_bCheckBlockByCamera = bCheckByCamera;
    mIsLocal = loadAllTerrainBlock;
}

// A missing config or a negative terrain type counts as a finished load: the callback runs at once
// and no root is made.
void TerrainManager::Load(std::shared_ptr<TerrainConfig> config, const Platform::Ref<Platform::SceneObject>& parent,
                          const Platform::Ref<Platform::Transform>& playerTransform,
                          const Platform::Ref<Platform::Camera>& cam, OrvaneTerrain::CallBack<> callBack) {
    m_nWaitLoadNum = 0;
    if (playerTransform) player = playerTransform;
    if (!config) {
        m_MapModel = -1;
        if (callBack) callBack();
        return;
    }
    m_MapModel = config->TerrainType;
    _LowestY = config->LowestY;
    if (m_MapModel < 0) {
        if (callBack) callBack();
        return;
    }
    // Stored before Init, because a terrain with nothing to load reaches LoadFinish inside this
    // very call.
    m_CallBackLoaded = std::move(callBack);
    auto root = Platform::SceneObject::Create("Terrain");
    if (parent) root->transform()->SetParent(parent->transform(), false);
    Init(root, playerTransform, cam, *config, TkMapQuality::High);
}

void TerrainManager::Init(const Platform::Ref<Platform::SceneObject>& root,
                          const Platform::Ref<Platform::Transform>& playerTransform,
                          const Platform::Ref<Platform::Camera>& cam, const TerrainConfig& config, TkMapQuality q) {
    terrainParent = root;
    if (playerTransform) {
        player = playerTransform;
        vPlayerPos = playerTransform->position();
    }
    m_MapModel = config.TerrainType;
    m_BlockSize = config.BlockSize;
    m_MaxHeight = config.MaxHeight;
    m_BlockPosX = config.XBlockPos;
    m_BlockPosZ = config.ZBlockPos;
    m_BlockNumX = config.XBlockNum;
    m_BlockNumZ = config.ZBlockNum;
    mResPath = config.ResPath;
    quality = q;
    _LowestY = config.LowestY;
    if (config.PreloadLodMesh) {
        // The caller's config may be gone when the material arrives, so the deferred LoadTarrain
        // works on a copy shared with the callback.
        auto cfg = std::make_shared<TerrainConfig>(config);
        const auto cancelled = cancelled_;
        PreloadLodMesh(config, [this, cam, cfg, cancelled] {
            if (!*cancelled) LoadTarrain(cam, *cfg);
        });
    } else {
        LoadTarrain(cam, config);
    }
}

// The continuation also runs when the material is missing; the terrain then loads without the
// preloaded mesh, as CreateBlock hands it out only if both mesh and material exist.
void TerrainManager::PreloadLodMesh(const TerrainConfig& config, OrvaneTerrain::CallBack<> then) {
    if (!m_LoadMeshRoot) {
        m_LoadMeshRoot = Platform::SceneObject::Create("LodMesh");
        if (terrainParent) m_LoadMeshRoot->transform()->SetParent(terrainParent->transform(), false);
    }
    const std::string path = mResPath + "/Materials/TerrainLod";
    const float blockSize = config.BlockSize;
    // One over the terrain's width along x: 4 blocks of 100 give 1 / 400 = 0.0025.
    const float uvScale = 1.0f / (config.BlockSize * static_cast<float>(config.XBlockNum));
    const auto cancelled = cancelled_;
    ResLoad::LoadMaterial(path, [this, path, blockSize, uvScale, then, cancelled](std::shared_ptr<Platform::Material> mat) {
        // The path is noted in the manager only further down, so ClearAll cannot know of this
        // material and it has to be given back here.
        if (*cancelled) {
            if (mat) GiveBack(path);
            return;
        }
        if (mat) {
            m_strLoadMeshMatPath = path;
            mat->SetFloat("_UVScale", uvScale);
            m_LodMeshMaterial = mat;
            m_LodMesh = BlockByMesh::GenerateMesh(16, 16, blockSize, 1, blockSize);
        }
        if (then) then();
    });
}

// The registry and the map info manager must both stand before the first block is created, since
// CreateBlock copies pointers to them into height-map blocks. CreateWorldMap comes last because it
// starts the blocks LoadTheLocalMap has queued.
void TerrainManager::LoadTarrain(const Platform::Ref<Platform::Camera>& cam, const TerrainConfig& config) {
    // mMatPaths has two uses: lightmap paths for kind 2, layer material paths for kind 1.
    if (m_MapModel == 2) mMatPaths = config.LightMapInfo;
    if (m_MapModel == 1) {
        mMatPaths = config.Materials;
        for (const char* name : {"OrvaneEngine/Terrain/MaskSplit", "OrvaneEngine/Terrain/TerrainSplatMap",
                                 "OrvaneEngine/Terrain/TerrainSplatLodMap"})
            EngineIO::Instance()->ShaderFind(name);
        if (TexSetup()) mManager = TexSetup()(*this, config);
    }
    // Blocks along one side of the window, the cast cutting off the fraction: a range of 150 with
    // blocks of 100 gives 3 + 1 = 4, or 5 with the camera check.
    const int32_t edge = static_cast<int32_t>(m_TerrainRange.x * 2 / config.BlockSize) + 1 + (m_bCheckBlockByCamera ? 1 : 0);
    m_BlockStateUtils.Init(config.BlockSize, config.XBlockPos, config.ZBlockPos, config.XBlockNum, config.ZBlockNum, edge);
    m_BlockStateUtils.SetOffect(-config.OriginalPoint.x, -config.OriginalPoint.z);
    // The window reaches the blocks only through these three callbacks, so they are in place
    // before LoadByPlayerPos runs the first Update.
    m_BlockStateUtils.loadBlock = [this](Pos2L p) { LoadBlock(p); };
    m_BlockStateUtils.unloadBlock = [this](Pos2L p) { UnloadBlock(p); };
    m_BlockStateUtils.setBlockVisible = [this](Pos2L p, bool v) { SetBlockVisible(p, v); };

    mOvMapInfoMgr = std::make_unique<OVMapInfoManager>();
    terrainParent->transform()->position(config.OriginalPoint);
    terrainParent->transform()->rotation(Platform::Quat::identity);
    mOvMapInfoMgr->InitTheMgr(terrainParent, config.BlockSize, config.XBlockNum, 0);

    if (mIsLocal)
        LoadTheLocalMap(config);
    else
        LoadByPlayerPos(cam);
    CreateWorldMap(config);
}

// Creates and queues without loading. The ranges are half open: XBlockPos = -2 with XBlockNum = 4
// covers u from -2 to 1. Blocks wait in mCurrentMap and enter mTerrainMap in LoadTheTerrainData.
void TerrainManager::LoadTheLocalMap(const TerrainConfig& config) {
    for (int32_t u = config.XBlockPos; u < config.XBlockPos + config.XBlockNum; ++u) {
        for (int32_t v = config.ZBlockPos; v < config.ZBlockPos + config.ZBlockNum; ++v) {
            const Pos2L pos(u, v);
            auto block = CreateBlock(pos);
            if (!block) continue;
            mOvMapInfoMgr->mCurrentMap[pos.id] = block;
            currentOrder_.push_back(pos.id);
            ++m_nWaitLoadNum;
        }
    }
}

// Without a player no window is opened here; a later Update does it with the position it is given.
// mOldCheckPos is set first, so the Update below sees no block change and skips the mesh level
// refresh.
void TerrainManager::LoadByPlayerPos(const Platform::Ref<Platform::Camera>& cam) {
    if (!player) return;
    const Platform::Vec3 p = player->position();
    mOldCheckPos = mOvMapInfoMgr->GetTheCurrentMapIndex(p);
    // The first window is thinned by the camera whenever one is given; the next step completes
    // it when culling is off.
    Update(p.x + m_TerrainOffset.x, 0, p.z + m_TerrainOffset.y, cam, true);
}

void TerrainManager::CreateWorldMap(const TerrainConfig& config) {
    if (m_MapModel == 2) {
        CreateThePrefabScenes();
        return;
    }
    if (m_MapModel == 1) {
        const size_t n = mMatPaths.size();
        // Each array gets one slot per layer path, but only while empty, so entries made during
        // the first Update survive. ClearAll gives back the names held in mMatPaths.
        if (mOvMapInfoMgr->mMatPaths.empty()) mOvMapInfoMgr->mMatPaths.assign(n, std::string());
        if (mOvMapInfoMgr->mMatInts.empty()) mOvMapInfoMgr->mMatInts.assign(n, 0);
        if (mOvMapInfoMgr->mMatCurrentLoad.empty()) mOvMapInfoMgr->mMatCurrentLoad.assign(n, 0);
    }
    (void)config;
    if (!currentOrder_.empty()) {
        auto combiner = std::make_shared<AsyncCombiner>();
        _asyncCombiner = combiner;
        const auto cancelled = cancelled_;
        combiner->AddCompletionCall([this, cancelled] {
            if (*cancelled) return;
            // Dropped before LoadFinish, so that SetTheCurrentPlayerPos called from a load
            // callback finds no batch pending.
            _asyncCombiner.reset();
            LoadFinish();
            if (m_MapModel == 1) {
                UpdateCurrentPlayerPos();
                // Called even though the line above may have done it, because
                // UpdateCurrentPlayerPos refreshes only after a change of block.
                UpdateTheMapLod();
            }
        });
        // Handles for the whole grid exist before the first Load, so a block that calls back
        // inside Load cannot end the batch while others have yet to start. The local list also
        // keeps the blocks alive if a callback clears the terrain.
        std::vector<std::pair<std::shared_ptr<TerrainBlock>, std::shared_ptr<AsyncCombiner::AsyncHandle>>> starts;
        for (int64_t id : currentOrder_)
            starts.emplace_back(mOvMapInfoMgr->mCurrentMap[id],
                                std::make_shared<AsyncCombiner::AsyncHandle>(combiner->CreateAsyncHandle()));
        currentOrder_.clear();
        for (auto& [block, handle] : starts) LoadTheTerrainData(block, handle);
        // A callback during the loop may have run ClearAll; the captured mark tells, and the
        // abandoned batch is then left alone.
        if (!*cancelled) combiner->RefreshAsyncHandles();
    } else if (listWaitLoad.empty() && !_asyncCombiner) {
        // Nothing is queued or running, so no batch would ever report the end. Otherwise the batch
        // opened by the first Update does it.
        LoadFinish();
    }
}

// Kind 2 is a single prefab plus lightmaps. The combiner's one handle is finished by the prefab's
// callback, so the lightmaps are requested only after the prefab load has ended, whether or not it
// succeeded.
void TerrainManager::CreateThePrefabScenes() {
    const auto cancelled = cancelled_;
    std::shared_ptr<AsyncCombiner::AsyncHandle> lightHandle;
    if (!mMatPaths.empty()) {
        auto combiner = std::make_shared<AsyncCombiner>();
        lightHandle = std::make_shared<AsyncCombiner::AsyncHandle>(combiner->CreateAsyncHandle());
        combiner->AddCompletionCall([this, cancelled] {
            if (!*cancelled) LoadLightmaps(cancelled);
        });
        combiner->RefreshAsyncHandles();
    }
    EngineIO::Instance()->LoadAssetAsync(
        mResPath + "/TD_0_0_d", [this, cancelled, lightHandle](std::shared_ptr<Platform::Object> obj, std::string name) {
            if (*cancelled) {
                GiveBack(name);
                return;
            }
            if (auto tmpl = std::dynamic_pointer_cast<Platform::SceneObject>(obj)) {
                Platform::Instantiate(*tmpl, terrainParent);
                // Key 0 is the prefab and lightmap i uses i + 1, so the names cannot overwrite
                // each other before ClearAll gives them back. Results of the wrong type are kept
                // in prefabAssets_ for the same purpose.
                mOvMapInfoMgr->mMapAssetsInfo[0] = name;
            } else {
                prefabAssets_.push_back(name);
            }
            // The terrain counts as loaded from here on; the lightmaps follow later and do not
            // delay the callbacks.
            LoadFinish();
            if (lightHandle) lightHandle->Finish();
        });
}

void TerrainManager::LoadLightmaps(std::shared_ptr<bool> cancelled) {
    auto combiner = std::make_shared<AsyncCombiner>();
    // Sized up front so that each result goes to its own index whatever the order of arrival. A
    // failed texture leaves an empty entry, and the indices after it stay right.
    m_mapdL.assign(mMatPaths.size(), Platform::LightmapData{});
    std::vector<std::shared_ptr<AsyncCombiner::AsyncHandle>> handles;
    for (size_t i = 0; i < mMatPaths.size(); ++i)
        handles.push_back(std::make_shared<AsyncCombiner::AsyncHandle>(combiner->CreateAsyncHandle()));
    combiner->AddCompletionCall([this, cancelled] {
        // Applied once for the whole set, after the last handle has finished, not texture by
        // texture.
        if (!*cancelled) Platform::LightmapSettings::SetLightmaps(m_mapdL);
    });
    const std::vector<std::string> paths = mMatPaths;
    for (size_t i = 0; i < paths.size(); ++i) {
        EngineIO::Instance()->LoadAssetAsync(
            paths[i], [this, i, cancelled, handle = handles[i]](std::shared_ptr<Platform::Object> obj, std::string name) {
                if (*cancelled) {
                    GiveBack(name);
                    return;
                }
                if (auto tex = std::dynamic_pointer_cast<Platform::Texture2D>(obj)) {
                    m_mapdL[i].lightmapColor = tex;
                    mOvMapInfoMgr->mMapAssetsInfo[static_cast<int64_t>(i) + 1] = name;
                } else {
                    Platform::Log::Error("灯光图：" + std::to_string(i) + "name:" + name + "-miss");
                    prefabAssets_.push_back(name);
                }
                handle->Finish();
            });
    }
    combiner->RefreshAsyncHandles();
}

// Repeated requests for an id are harmless: one already waiting, present in the map or parked for
// unloading makes no second block.
void TerrainManager::LoadBlock(const Pos2L& pos) {
    if (!mOvMapInfoMgr) return;
    for (const auto& w : listWaitLoad)
        if (w.first == pos.id) return;
    auto& terrainMap = mOvMapInfoMgr->mTerrainMap;
    if (terrainMap.count(pos.id)) return;
    // A block that left while loading and comes back is taken back: a twin with the same id
    // would have its work destroyed by the stale one's unload.
    for (auto it = m_listUnload.begin(); it != m_listUnload.end(); ++it) {
        if ((*it)->_pos.id == pos.id) {
            // Its load is still tracked by the callback given earlier, so it needs neither a new
            // handle nor a place in listWaitLoad.
            terrainMap[pos.id] = *it;
            m_listUnload.erase(it);
            return;
        }
    }
    // Blocks requested while a batch is open join it; the first request after its end opens a new
    // one. On completion the mesh levels are refreshed before the outside callbacks run.
    if (!_asyncCombiner) {
        auto combiner = std::make_shared<AsyncCombiner>();
        _asyncCombiner = combiner;
        const auto cancelled = cancelled_;
        combiner->AddCompletionCall([this, cancelled] {
            if (*cancelled) return;
            if (m_MapModel == 1) UpdateTheMapLod();
            LoadFinish();
            if (auto call = std::move(CamerPosMoveCall)) {
                CamerPosMoveCall = nullptr;
                call();
            }
            _asyncCombiner.reset();
        });
    }
    auto block = CreateBlock(pos);
    if (!block) return;
    auto handle = std::make_shared<AsyncCombiner::AsyncHandle>(_asyncCombiner->CreateAsyncHandle());
    // The block is in the map from now on although its load starts only in a later Update, so
    // presence there does not mean loaded.
    terrainMap[pos.id] = block;
    listWaitLoad.push_back({pos.id, stWaitLoadInfo{block, handle}});
}

std::shared_ptr<TerrainBlock> TerrainManager::CreateBlock(const Pos2L& pos) {
    auto block = Factory() ? Factory()(m_MapModel, pos) : DefaultBlock(m_MapModel, pos);
    if (!block) return block;
    block->Init(pos, m_BlockSize);
    if (auto* terrain = dynamic_cast<BlockByTerrain*>(block.get())) {
        // Shares the current mark with the block's layer loads. ClearAll sets this mark and makes
        // another, so blocks created afterwards are unaffected.
        terrain->mLayerCancelled = cancelled_;
        if (m_LodMesh && m_LodMeshMaterial) terrain->InitLodMesh(m_LodMesh, m_LodMeshMaterial, m_LoadMeshRoot);
    } else if (auto* tex = dynamic_cast<BlockByTex*>(block.get())) {
        tex->mManager = mManager;
        // A raw pointer without ownership: it is valid only until ClearAll resets the map info
        // manager.
        tex->mOvMapInfoMgr = mOvMapInfoMgr.get();
        tex->mMatPaths = mMatPaths;
        tex->mMaxHeight = m_MaxHeight;
        tex->quality = quality;
        if (mOvMapInfoMgr) tex->mTerrainPos = mOvMapInfoMgr->mTerrainPos;
        tex->mLayerCancelled = cancelled_;
    }
    return block;
}

// The state decides: a loaded block (2) is released now, a loading one (1) is parked in
// m_listUnload until its load ends, and one not started (0) is merely dropped.
void TerrainManager::UnloadBlock(const Pos2L& pos) {
    if (!mOvMapInfoMgr) return;
    auto& terrainMap = mOvMapInfoMgr->mTerrainMap;
    if (auto it = terrainMap.find(pos.id); it != terrainMap.end()) {
        auto block = it->second;
        terrainMap.erase(it);
        if (block->_nLoaded == 2) {
            // The fog manager gets the block only for engine terrain and null for other kinds. It
            // is told before UnLoad, while the block still has its content.
            if (mapFogManager) mapFogManager->ReleaseTheBlock(m_MapModel == 0 ? block.get() : nullptr);
            block->UnLoad();
        } else if (block->_nLoaded == 1) {
            m_listUnload.push_back(block);
        }
    }
    for (auto it = listWaitLoad.begin(); it != listWaitLoad.end(); ++it) {
        if (it->first != pos.id) continue;
        auto handle = it->second.handle;
        listWaitLoad.erase(it);
        // A load that will not start must still finish its handle, or the batch would wait for it
        // forever. The entry is erased first because finishing can run callbacks that change the
        // list, and the loop ends as its iterator is no longer valid.
        if (handle) handle->Finish();
        break;
    }
}

void TerrainManager::SetBlockVisible(const Pos2L& pos, bool visible) {
    if (!mOvMapInfoMgr) return;
    auto& terrainMap = mOvMapInfoMgr->mTerrainMap;
    if (auto it = terrainMap.find(pos.id); it != terrainMap.end()) it->second->SetVisible(visible);
}

// One step of streaming. The position is stored even without a terrain; then come the window, at
// most one parked unload, at most one new load, fog and block detail. The window may queue nine
// blocks in one call, but nine calls are needed to start them.
void TerrainManager::Update(float x, float y, float z, const Platform::Ref<Platform::Camera>& cam,
                            bool CheckBlockByCamera) {
    vPlayerPos = {x, y, z};
    if (m_MapModel < 0 || !mOvMapInfoMgr) return;
    UpdateCurrentPlayerPos();
    if (!mIsLocal) {
        if (m_MapModel == 0 || m_MapModel == 1)
            m_BlockStateUtils.UpdateBlock(x, y, z, CheckBlockByCamera ? cam : Platform::Ref<Platform::Camera>{}, nullptr);
        // Only the front is looked at, so parked blocks leave in the order they were parked, and
        // each waits until its load has ended.
        if (!m_listUnload.empty() && m_listUnload.front()->_nLoaded == 2) {
            auto block = m_listUnload.front();
            m_listUnload.pop_front();
            if (mapFogManager) mapFogManager->ReleaseTheBlock(m_MapModel == 0 ? block.get() : nullptr);
            block->UnLoad();
        }
    }
    if (!listWaitLoad.empty()) {
        // Taken out before loading, since the load may call back at once and change the list.
        stWaitLoadInfo info = std::move(listWaitLoad.front().second);
        listWaitLoad.erase(listWaitLoad.begin());
        LoadTheTerrainData(info.block, info.handle);
        // Tested again because the batch may have completed, or been cleared, inside the load just
        // started.
        if (_asyncCombiner) _asyncCombiner->RefreshAsyncHandles();
    }
    if (!mOvMapInfoMgr) return;  // a callback cleared the terrain
    if (mapFogManager) mapFogManager->UpdateCurrentFog();
    UpdateLod();
}

void TerrainManager::LoadTheTerrainData(const std::shared_ptr<TerrainBlock>& block,
                                        std::shared_ptr<AsyncCombiner::AsyncHandle> handle) {
    if (!mOvMapInfoMgr || !block) return;
    // Streamed blocks are already in the map and emplace leaves them as they are; blocks of the
    // full grid enter it here.
    mOvMapInfoMgr->mTerrainMap.emplace(block->_pos.id, block);
    const auto cancelled = cancelled_;
    block->Load(mResPath, terrainParent, [this, cancelled, handle](TerrainBlock* b) {
        if (*cancelled) return;
        if (mapFogManager) mapFogManager->EnqueueTheBlock(m_MapModel == 0 ? b : nullptr);
        if (m_nWaitLoadNum > 0) --m_nWaitLoadNum;
        if (mOvMapInfoMgr) mOvMapInfoMgr->UpdateTerrainArr();
        // Last on purpose: it can complete the batch and run LoadFinish, whose callbacks should
        // find the fog, the wait count and the map info up to date.
        if (handle) handle->Finish();
    });
}

// Runs at the end of each batch, not just the first. Each callback is moved out and its member
// emptied before the call, so it fires once and may register a successor.
void TerrainManager::LoadFinish() {
    IsInit = true;
    if (auto call = std::move(m_CallBackLoaded)) {
        m_CallBackLoaded = nullptr;
        call();
    }
    if (auto call = std::move(m_CallBackPreload)) {
        m_CallBackPreload = nullptr;
        call(m_vPosPreload);
    }
    if (auto call = std::move(terrainLoaded)) {
        terrainLoaded = nullptr;
        call();
    }
    if (mapFogManager) mapFogManager->TerrainLoadFinish();
}

void TerrainManager::UpdateTheMapLod() {
    if (!mManager || !player || !mOvMapInfoMgr) return;
    // Set before the loop so that the blocks choose their mesh level against the player's present
    // block.
    mManager->CurrentPlayer = PlayerBlock();
    for (auto& [id, block] : mManager->ABlock())
        if (block && block->mObj && block->mObj->activeSelf()) block->UpdateMeshLod();
}

// Dereferences both the player and the map info manager, so callers check the two first.
Pos2L TerrainManager::PlayerBlock() const {
    return mOvMapInfoMgr->GetTheCurrentMapIndex(player->position());
}

// Follows the player's transform, not the position passed to Update, and acts only when a block
// border has been crossed.
void TerrainManager::UpdateCurrentPlayerPos() {
    if (!player || !mOvMapInfoMgr) return;
    const Pos2L now = PlayerBlock();
    if (now != mOldCheckPos) {
        mOldCheckPos = now;
        if (m_MapModel == 1) UpdateTheMapLod();
    }
}

void TerrainManager::UpdateLod() {
    if (!mOvMapInfoMgr) return;
    for (auto& [id, block] : mOvMapInfoMgr->mTerrainMap) block->UpdateLod(vPlayerPos);
}

// True means the callback is kept until a batch ends; false means it has already run. Either way
// it receives source, not position.
bool TerrainManager::PreloadPlace(const Platform::Vec3& position, OrvaneTerrain::CallBack<Platform::Vec3> callBack,
                                  const Platform::Vec3& source) {
    const bool streamed = !mIsLocal && (m_MapModel == 0 || m_MapModel == 1) && mOvMapInfoMgr;
    // The order counts: a pending preload stops a second one before it touches the window, and the
    // wait counts are read only after the window has taken the request.
    if (!streamed || m_CallBackPreload ||
        m_BlockStateUtils.PreloadPlace(position.x, position.y, position.z, nullptr) == 0 ||
        (m_BlockStateUtils.GetWaitLoadCount() == 0 && GetWaitLoadNum() == 0)) {
        if (callBack) callBack(source);
        return false;
    }
    m_vPosPreload = source;
    m_CallBackPreload = std::move(callBack);
    return true;
}

// A terrain that streams no window (no terrain, all blocks, kind 2) needs nothing loaded.
bool TerrainManager::CheckNeedLoad(float x, float y, float z) {
    return m_BlockStateUtils.IsOK() && !mIsLocal && m_BlockStateUtils.CheckNeedLoad(x, y, z);
}

// An unmoved player with no open batch is answered at once. Otherwise the call is kept for the
// completion of a LoadBlock batch, and a later one replaces it. Without a player it is dropped.
void TerrainManager::SetTheCurrentPlayerPos(OrvaneTerrain::CallBack<> call) {
    if (!call || !player) return;
    const bool moved = mOvMapInfoMgr && PlayerBlock() != mOldCheckPos;
    if (moved || _asyncCombiner)
        CamerPosMoveCall = std::move(call);
    else
        call();
}

// The given y is ignored. Without a map, or for kinds other than 0 and 1, height becomes _LowestY
// and the result is false.
bool TerrainManager::PickOn(float x, float, float z, float& height) {
    if ((m_MapModel == 0 || m_MapModel == 1) && mOvMapInfoMgr) return mOvMapInfoMgr->GetThePosY_Fast(x, z, height);
    height = _LowestY;
    return false;
}

float TerrainManager::GetHeight(float x, float z) {
    if ((m_MapModel == 0 || m_MapModel == 1) && mOvMapInfoMgr) return mOvMapInfoMgr->GetThePosY_Fast(x, z);
    return _LowestY;
}

bool TerrainManager::CheckBlockIsOK(int64_t blockID) {
    if (!mOvMapInfoMgr) return false;
    const auto it = mOvMapInfoMgr->mTerrainMap.find(blockID);
    // Both tests are needed, as the map also holds blocks that are waiting or loading.
    return it != mOvMapInfoMgr->mTerrainMap.end() && it->second->_nLoaded == 2;
}

bool TerrainManager::CheckBlockIsOK(float x, float z) {
    return mOvMapInfoMgr && CheckBlockIsOK(mOvMapInfoMgr->GetTheCurrentMapIndex(x, z).id);
}

std::shared_ptr<Platform::Texture2D> TerrainManager::GetHeightMap(int32_t u, int32_t v) {
    if (!mOvMapInfoMgr) return nullptr;
    const auto it = mOvMapInfoMgr->mTerrainMap.find(Pos2L::PosToID(u, v));
    return it == mOvMapInfoMgr->mTerrainMap.end() ? nullptr : it->second->GetHeightMap();
}

// Hands out shared ownership, so listed blocks outlive their removal from the map; some may not be
// loaded yet.
std::vector<std::shared_ptr<TerrainBlock>> TerrainManager::GetBlockList() const {
    std::vector<std::shared_ptr<TerrainBlock>> out;
    if (!mOvMapInfoMgr) return out;
    for (const auto& [id, block] : mOvMapInfoMgr->mTerrainMap) out.push_back(block);
    return out;
}

std::shared_ptr<TerrainBlock> TerrainManager::GetBlock(int32_t u, int32_t v) const {
    if (!mOvMapInfoMgr) return nullptr;
    for (const auto& [id, block] : mOvMapInfoMgr->mTerrainMap)
        if (block->_pos.u == u && block->_pos.v == v) return block;
    return nullptr;
}

// Closing only stores the flag; colliders already opened stay as they are.
void TerrainManager::IsOpenCollider(bool bOpen) {
    _isOpenCollider = bOpen;
    // Height-map blocks are reached through their registry, not by object names.
    if (!bOpen || m_MapModel != 1 || !mManager) return;
    for (auto& [id, block] : mManager->ABlock())
        if (block) block->OpenMainLayerCollider();
}

void TerrainManager::SetFogManager(std::shared_ptr<OVFogManager> fogMgr, const std::string& path) {
    if (fogMgr == mapFogManager) return;
    mapFogManager = std::move(fogMgr);
    // The kind is read at this moment, so the path takes effect only if an engine terrain has been
    // set up beforehand.
    if (m_MapModel == 0 && mapFogManager && !path.empty()) mapFogManager->InitTheFogManager(path);
}

// Releases in dependency order: pending work first, then blocks and root, then asset names, then
// the map info manager that holds those names. m_MapModel keeps its value, so other methods
// recognise a cleared terrain by the missing mOvMapInfoMgr. bDestroyRoot decides only whether
// current is given up.
void TerrainManager::ClearAll(bool bDestroyRoot) {
    if (bDestroyRoot && current == this) current = nullptr;
    // Loads still in flight find the mark and end without touching what is released here.
    *cancelled_ = true;
    // A fresh mark, as reusing the set one would cancel the next Load as well.
    cancelled_ = std::make_shared<bool>(false);
    m_BlockStateUtils.Clear();
    listWaitLoad.clear();
    m_listUnload.clear();
    _asyncCombiner.reset();
    CamerPosMoveCall = nullptr;
    m_nWaitLoadNum = 0;
    if (!mOvMapInfoMgr) return;
    if (m_MapModel == 1) {
        if (mManager) mManager->SafeDelete();
        mManager.reset();
        mMatPaths.clear();
        for (const std::string& name : mOvMapInfoMgr->mMatPaths) GiveBack(name);
    }
    if (terrainParent) Platform::Destroy(terrainParent);
    terrainParent = {};
    // Must precede the reset below, which destroys the list of names.
    for (const auto& [id, name] : mOvMapInfoMgr->mMapAssetsInfo) GiveBack(name);
    for (const std::string& name : prefabAssets_) GiveBack(name);
    prefabAssets_.clear();
    mOvMapInfoMgr->Release();
    mOvMapInfoMgr.reset();
    if (m_MapModel == 0 && mapFogManager) {
        mapFogManager->ReleaseTheFog();
        mapFogManager.reset();
    }
    if (m_MapModel == 1) {
        if (auto gpu = Platform::SceneObject::Find("GPUTextureUtils")) Platform::DestroyNow(gpu);
    }
    if (m_MapModel == 2 && !m_mapdL.empty()) {
        m_mapdL.clear();
        // Lightmap settings are global, so emptying m_mapdL alone would leave the textures in use.
        Platform::LightmapSettings::SetLightmaps({});
    }
    if (m_LoadMeshRoot) Platform::Destroy(m_LoadMeshRoot);
    m_LoadMeshRoot = {};
    m_LodMesh.reset();
    if (m_LodMeshMaterial) {
        // Our reference goes before the asset is given back; the path was stored together with the
        // material.
        m_LodMeshMaterial.reset();
        GiveBack(m_strLoadMeshMatPath);
        m_strLoadMeshMatPath.clear();
    }
}

}  // namespace OrvaneEngine
