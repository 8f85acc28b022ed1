/*
 * Runs a block's load as a chain of asynchronous requests, each completion starting the next step:
 * Load parses the cut-off bytes, LoadTexture fetches the mask, LoadCurrentTdMap enters the layer
 * counts in the shared book, and LoadTheMapAsyc builds the block in the registry. The chain's
 * completions first ask Gone, because the block may have been unloaded, reloaded or destroyed
 * meanwhile. A chain that is not cancelled finishes in End, whether it succeeded or failed. Layer
 * materials load beside the chain and are shared between blocks by count; UnLoad lowers those
 * counts through ReleaseTheAsset.
 */
#include "OrvaneEngine/scene/Terrain/BlockByTex.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Terrain/CutOffFile.h"
#include "Platform/IO/RecordAsset.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {

void GiveBack(const std::string& name) {
    if (!name.empty()) EngineIO::Instance()->UnLoadAsset(name);
}

}  // namespace

// Only stops completions still in flight. The registry block and the layer counts are released by
// UnLoad, so that has to run before a loaded block is dropped.
BlockByTex::~BlockByTex() { *gone_ = true; }

// The completion's own token is read first: once the destructor has set it, mLayerCancelled, a
// member of the block, must not be read.
bool BlockByTex::Gone(const std::shared_ptr<bool>& gone) const {
    return *gone || (mLayerCancelled && *mLayerCancelled);
}

// The shortest of the four parallel lists bounds every slot index: 5 paths with 4 counters give 4
// slots, so slot 4 is never used to index the shorter list.
int32_t BlockByTex::Slots() const {
    if (!mOvMapInfoMgr) return 0;
    const size_t n = std::min({mMatPaths.size(), mOvMapInfoMgr->mMatInts.size(), mOvMapInfoMgr->mMatPaths.size(),
                               mOvMapInfoMgr->mMatCurrentLoad.size()});
    return static_cast<int32_t>(n);
}

void BlockByTex::End() {
    _nLoaded = 2;
    // The callback leaves the member before it runs, so it is called once at most and may itself
    // start a new Load, whose callback is then not overwritten.
    if (auto call = std::move(callBack_)) {
        callBack_ = nullptr;
        call(this);
    }
}

void BlockByTex::Load(const std::string& strPath, const Platform::Ref<Platform::SceneObject>&, LoadCallback callBack) {
    *gone_ = true;
    // The old token stays true for completions of an earlier load, while this load's requests
    // capture the new one. Reusing one token would bring the earlier requests back to life.
    gone_ = std::make_shared<bool>(false);
    resPath_ = strPath;
    callBack_ = std::move(callBack);
    _nLoaded = 1;
    const std::string s = _pos.ToShortString();
    // With short position string S, high quality reads strPath/S/HighQuality/S_bt and any other
    // quality strPath/S/LowQuality/S_lowbt.
    const std::string path = quality == TkMapQuality::High ? strPath + "/" + s + HighQuality + "/" + s + TdMapBytes
                                                           : strPath + "/" + s + LowQuality + "/" + s + TdLowMapBytes;
    EngineIO::Instance()->LoadAssetAsync(path, [this, gone = gone_](std::shared_ptr<Platform::Object> obj, std::string name) {
        if (Gone(gone)) {
            GiveBack(name);
            return;
        }
        if (!obj) {
            GiveBack(name);
            // A failed load ends through End as well, so the caller is not left waiting for its
            // callback.
            End();
            return;
        }
        auto text = std::dynamic_pointer_cast<Platform::TextAsset>(obj);
        const bool read = text && InitTheBoolses(text->bytes());
        if (!text) Platform::Log::Error("Terrain block " + _pos.ToShortString() + ": " + name + " is not a byte asset");
        // The asset can go back here because InitTheBoolses has already copied what it needs out
        // of the bytes.
        GiveBack(name);
        if (!read) {
            End();
            return;
        }
        LoadTexture();
    });
}

// Splits the parsed file in two: triangles and main layer wait in _MapCutOffInfo for the build,
// the layer list waits in pendingLayers_ for its counts. Without a book Slots() is 0 and
// CutOffFile refuses every file, so the chain ends here.
bool BlockByTex::InitTheBoolses(const std::vector<uint8_t>& bytes) {
    std::string why;
    auto data = CutOffFile::Read(bytes, Slots(), &why);
    if (!data) {
        Platform::Log::Error("Terrain block " + _pos.ToShortString() + ": cut-off data refused: " + why);
        return false;
    }
    if (data->trailingBytes > 0)
        Platform::Log::Warning("Terrain block " + _pos.ToShortString() + ": " + std::to_string(data->trailingBytes) +
                               " bytes after the cut-off data ignored");
    _MapCutOffInfo = MapCutOffInfo{std::move(data->triangles), data->mainLayer};
    pendingLayers_ = std::move(data->layers);
    return true;
}

void BlockByTex::LoadTexture() {
    const std::string s = _pos.ToShortString();
    const std::string path = quality == TkMapQuality::High ? resPath_ + "/" + s + HighQuality + "/" + s + TdMapMask
                                                           : resPath_ + "/" + s + LowQuality + "/" + s + TdLowMapMask;
    EngineIO::Instance()->LoadAssetAsync(path, [this, gone = gone_](std::shared_ptr<Platform::Object> obj, std::string name) {
        if (Gone(gone)) {
            GiveBack(name);
            return;
        }
        if (!obj) {
            GiveBack(name);
            // No counts have been taken yet, so dropping the parsed data is all there is to undo.
            _MapCutOffInfo.reset();
            pendingLayers_.clear();
            End();
            return;
        }
        LoadCurrentTdMap(std::dynamic_pointer_cast<Platform::Texture2D>(obj), name);
    });
}

void BlockByTex::LoadCurrentTdMap(std::shared_ptr<Platform::Texture2D> mask, const std::string& maskName) {
    // The list enters the book only now, with its counts, so UnLoad never gives back counts that
    // were never taken.
    if (mOvMapInfoMgr) {
        mOvMapInfoMgr->mMapMaterialInfos[_pos.id] = std::move(pendingLayers_);
        pendingLayers_.clear();
        // Runs after the list is in the book, because it counts from there and ReleaseTheAsset
        // later walks the same entry.
        UpdateCurrentMaterial(_pos.id);
    }
    LoadTheMapAsyc(resPath_ + "/" + _pos.ToShortString() + Basic, _pos, std::move(mask), maskName);
}

// The completion carries the mask and its name along, since the mask's reference must be either
// handed to the registry or given back once the record arrives.
void BlockByTex::LoadTheMapAsyc(const std::string& path, const Pos2L& pos, std::shared_ptr<Platform::Texture2D> mask,
                                const std::string& maskName) {
    EngineIO::Instance()->LoadAssetAsync(
        path + "/" + pos.ToShortString() + TdMapInfo,
        [this, gone = gone_, mask, maskName](std::shared_ptr<Platform::Object> obj, std::string name) {
            if (Gone(gone)) {
                GiveBack(name);
                GiveBack(maskName);
                return;
            }
            strResPath = name;
            auto record = std::dynamic_pointer_cast<Platform::RecordAsset>(obj);
            auto info = record ? record->Get<OVMapInfoAsset>() : nullptr;
            if (obj && (!info || !info->OVMaskHeight)) {
                Platform::Log::Error("Terrain block " + _pos.ToShortString() + ": " + name +
                                     (info ? " has no height texture" : " is not a block information record"));
                info = nullptr;
            }
            auto manager = mManager.lock();
            if (info && _MapCutOffInfo && manager && mOvMapInfoMgr) {
                auto& cut = *_MapCutOffInfo;
                std::vector<int> layers;
                for (int32_t k : mOvMapInfoMgr->mMapMaterialInfos[_pos.id]) layers.push_back(k);
                // The registry takes the mask's name together with the data, and the record's name
                // goes into mMapAssetsInfo below, which is where ReleaseTheAsset finds it.
                manager->SetBlockData(_pos.id, info->mBlendMap, info->mBlendNormalMap, mask, layers, cut.maxIndexSplat,
                                      std::move(cut.triangles), maskName);
                if (OVTerrainBlock* block = manager->FindBlock(_pos.id)) {
                    block->SetMapInt2w(_pos);
                    block->CreateBlockWithHightMapInGame(info->OVMaskHeight, 0, mMaxHeight, viewMeshNumber, true);
                    // SetVisible calls made during the load only stored the flag, so it is applied
                    // now that the block exists.
                    block->SetBlockActive(_bVisible);
                    vertices = block->vertices;
                }
                mOvMapInfoMgr->mMapAssetsInfo[_pos.id] = name;
            } else {
                // Nothing kept it: the record (when it came) and the mask go back now.
                GiveBack(name);
                GiveBack(maskName);
            }
            // On success the triangles were moved out, on failure nobody needs them. In both cases
            // the layer counts stay taken until UnLoad.
            _MapCutOffInfo.reset();
            End();
        });
}

// Examples: "rock_07" gives 7, "rock_7_" also 7, "rock_7b" gives -1.
int BlockByTex::ParseMaterialIndex(const std::string& name) {
    std::string last;
    size_t start = 0;
    while (start <= name.size()) {
        const size_t end = std::min(name.find(CHAR[0], start), name.size());
        if (end > start) last = name.substr(start, end - start);
        start = end + 1;
    }
    // Nine digits at most keep std::stoi within int: 999999999 fits, while a ten-digit number
    // might not.
    if (last.empty() || last.size() > 9) return -1;
    for (char c : last)
        if (c < '0' || c > '9') return -1;
    return std::stoi(last);
}

void BlockByTex::UpdateCurrentMaterial(int64_t id) {
    auto& mgr = *mOvMapInfoMgr;
    const int32_t slots = Slots();
    // A layer listed twice is counted twice; ReleaseTheAsset walks the same list, so the counts
    // still balance.
    for (int32_t k : mgr.mMapMaterialInfos[id])
        if (k >= 0 && k < slots) mgr.mMatInts[static_cast<size_t>(k)] += 1;
    for (int32_t i = 0; i < slots; ++i) {
        const auto si = static_cast<size_t>(i);
        // Skips slots that no block uses, that are loaded already, or whose request is still in
        // flight.
        if (mgr.mMatInts[si] < 1 || !mgr.mMatPaths[si].empty() || mgr.mMatCurrentLoad[si] == 1) continue;
        // Marked before the request goes out, so another block needing the slot does not ask for
        // it a second time.
        mgr.mMatCurrentLoad[si] = 1;
        const std::string path = mMatPaths[si];
        // The slot's completion outlives this block: it checks only the layer's mark.
        EngineIO::Instance()->LoadAssetAsync(
            path, [i, path, layerGone = mLayerCancelled, manager = mManager, info = mOvMapInfoMgr](
                      std::shared_ptr<Platform::Object> obj, std::string name) {
                auto m = manager.lock();
                // Checked before info is touched: it is a raw pointer to the book and does not
                // keep it alive.
                if ((layerGone && *layerGone) || !m) {
                    GiveBack(name);
                    return;
                }
                auto mat = std::dynamic_pointer_cast<Platform::Material>(obj);
                if (!mat) {
                    // Stays loading and is not asked again; the reference goes back.
                    Platform::Log::Error("Terrain material " + path + " did not load");
                    GiveBack(name);
                    return;
                }
                const int n = ParseMaterialIndex(name);
                // A material delivered for slot 3 whose name ends in "_5" is given back instead of
                // being stored under either slot. The mark stays 1, so the slot is not requested
                // again while it does.
                if (n != i) {
                    Platform::Log::Error("Terrain material " + name + ": its name gives slot " + std::to_string(n) +
                                         ", it was loaded for slot " + std::to_string(i));
                    GiveBack(name);
                    return;
                }
                m->AddCurrentMaterial(n, mat);
                info->mMatCurrentLoad[static_cast<size_t>(n)] = 0;
                // The name does double duty: non-empty means loaded, and it is the reference
                // ReleaseTheAsset gives back.
                info->mMatPaths[static_cast<size_t>(n)] = name;
            });
    }
}

void BlockByTex::ReleaseTheAsset(int64_t id) {
    auto& mgr = *mOvMapInfoMgr;
    auto it = mgr.mMapMaterialInfos.find(id);
    // A block whose load ended before its list entered the book has taken no counts and has
    // nothing to release.
    if (it == mgr.mMapMaterialInfos.end()) return;
    auto manager = mManager.lock();
    const int32_t slots = Slots();
    for (int32_t k : it->second) {
        if (k < 0 || k >= slots) continue;
        const auto sk = static_cast<size_t>(k);
        if (mgr.mMatInts[sk] <= 0) continue;
        // Two blocks listing slot 2 make its count 2. The first to leave lowers it to 1 and the
        // material stays; the second brings it to 0, and the material leaves the registry before
        // its reference goes back. Clearing the name lets a later block load it again.
        if (--mgr.mMatInts[sk] == 0) {
            if (manager) manager->RemoveTheIndexMaterial(k);
            if (!mgr.mMatPaths[sk].empty()) GiveBack(mgr.mMatPaths[sk]);
            mgr.mMatPaths[sk].clear();
        }
    }
    if (auto a = mgr.mMapAssetsInfo.find(id); a != mgr.mMapAssetsInfo.end()) {
        GiveBack(a->second);
        mgr.mMapAssetsInfo.erase(a);
    }
    mgr.mMapMaterialInfos.erase(id);
}

void BlockByTex::UnLoad() {
    *gone_ = true;
    // An unloaded block does not report completion; the callback is dropped uncalled.
    callBack_ = nullptr;
    _MapCutOffInfo.reset();
    pendingLayers_.clear();
    vertices.clear();
    // After the layer's ClearAll it has given everything back itself.
    if (mLayerCancelled && *mLayerCancelled) return;
    // The registry is told to drop the block before the counts fall, since ReleaseTheAsset may
    // remove materials that the block uses.
    if (auto manager = mManager.lock()) manager->SafeDeleteBlock(_pos.id);
    if (mOvMapInfoMgr) ReleaseTheAsset(_pos.id);
}

float BlockByTex::GetInterpolatedHeight(float x, float z) {
    constexpr size_t side = viewMeshNumber + 1;
    // A full mesh has 33 x 33 = 1089 vertices. Before the build and after UnLoad the list is empty
    // and the height is 0.
    if (vertices.size() < side * side) return 0;
    // 0.03125 is 1/32, so it has to change together with viewMeshNumber. A block 64 wide has cells
    // of 2.
    const float cell = _blockWidth * 0.03125f;
    const float px = x - mTerrainPos.x - _blockWidth * static_cast<float>(_pos.u);
    const float pz = z - mTerrainPos.z - _blockWidth * static_cast<float>(_pos.v);
    const float fx = std::floor(px / cell), fz = std::floor(pz / cell);
    // Written as a negated range test so that NaN also ends in 0. The far edge is excluded: at px
    // equal to the block width fx is 32.
    if (!(fx >= 0 && fx < viewMeshNumber && fz >= 0 && fz < viewMeshNumber)) return 0;
    const auto xi = static_cast<size_t>(fx), zi = static_cast<size_t>(fz);
    auto n = [](size_t a, size_t b) { return a * side + b; };
    // The cell is cut by the diagonal from (xi, zi + 1) to (xi + 1, zi). These two corners belong
    // to both triangles, and line[2] starts as the near one's third corner. The member array is
    // scratch space, overwritten by each call that gets this far.
    line[0] = vertices[n(xi, zi + 1)];
    line[1] = vertices[n(xi + 1, zi)];
    line[2] = vertices[n(xi, zi)];
    const Platform::Vec3 &v1 = line[0], &v2 = line[1];
    // Compares px with the diagonal's x at pz. With v1 at x 0, z 2 and v2 at x 2, z 0, pz = 0.5
    // gives 1.5, so px = 1.8 lies beyond it and takes the far corner.
    if (!(px < v1.x + (pz - v1.z) / (v2.z - v1.z) * (v2.x - v1.x))) line[2] = vertices[n(xi + 1, zi + 1)];
    const Platform::Vec3& v3 = line[2];
    // The plane through the three corners, solved for y at (px, pz).
    const float ax = v2.x - v1.x, ay = v2.y - v1.y, az = v2.z - v1.z;
    const float bx = v3.x - v1.x, by = v3.y - v1.y, bz = v3.z - v1.z;
    const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
    // A plane with ny = 0 stands upright and has no single height. Otherwise, for corners (0,1,2),
    // (2,3,0) and (0,1,0) the normal is (-4,4,0), and px = 1 gives 1 + 4 / 4 = 2.
    if (ny == 0) return 0;
    return mTerrainPos.y + v1.y - (nx * (px - v1.x) + nz * (pz - v1.z)) / ny;
}

void BlockByTex::SetVisible(bool bVisible) {
    // Stored before any early return, so a block still loading picks it up when it is built.
    _bVisible = bVisible;
    if (mLayerCancelled && *mLayerCancelled) return;
    auto manager = mManager.lock();
    if (!manager) return;
    if (OVTerrainBlock* block = manager->FindBlock(_pos.id); block && block->mObj) block->SetBlockActive(bVisible);
}

}  // namespace OrvaneEngine
