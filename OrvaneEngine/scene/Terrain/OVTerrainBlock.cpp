/*
 * Builds one square block of a tiled terrain and swaps its mesh as the player moves. SetAllData
 * comes first: it splits the layer mask into one texture per layer and counts the layers.
 * CreateBlockWithHightMapInGame then builds the height grid and hangs one child object per layer
 * under the block. After that UpdateMeshLod trades the full grid in mDrawMesh for a coarser mMesh
 * and back. Grid arrays hold vertex (x, z) at x * n + z, with n one more than the segment count.
 * Neighbouring blocks, shared arrays and layer materials are reached through the manager.
 */
#include "OrvaneEngine/scene/Terrain/OVTerrainBlock.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"
#include "OrvaneEngine/scene/Tools/GPUTextureUtils.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Vec2;
using Platform::Vec3;

// Coordinates outside the data read the nearest edge sample, and missing data reads as height 0.
// The y limit is taken from the chosen row, so rows may differ in length. With a Width() of 33, x
// = 33 reads column 32, which is what CreateMeshInGame asks for at its last vertex.
float FloatHeightDataSource::GetHeight(int x, int y) const {
    if (_heightData.empty()) return 0;
    const auto& row = _heightData[static_cast<size_t>(std::clamp(x, 0, Width() - 1))];
    if (row.empty()) return 0;
    return row[static_cast<size_t>(std::clamp(y, 0, static_cast<int>(row.size()) - 1))];
}

// Orders by y alone and returns 0 for equal heights, so the stable sort in RasterizeCheck leaves
// corners at the same height in the order they were given.
int OVTerrainBlock::TranglePointComparison(const Vec2& a, const Vec2& b) {
    return a.y < b.y ? -1 : (a.y > b.y ? 1 : 0);
}

const OVTerrainBlock::PointComparison OVTerrainBlock::_sortComparison = &OVTerrainBlock::TranglePointComparison;

// A null manager is logged and the rest of the set-up is skipped. The block size is read from the
// manager once, here, so a size changed later does not reach blocks that already exist.
OVTerrainBlock::OVTerrainBlock(OVTerrainManager* manager, int64_t blockIndex, std::shared_ptr<Platform::Shader> mask,
                               std::shared_ptr<Platform::Shader> terrain, std::shared_ptr<Platform::Shader> lod)
    : _maskShader(std::move(mask)), _terrainShader(std::move(terrain)), _terrainLodShader(std::move(lod)) {
    if (!manager) {
        Platform::Log::Error("Fatal Error!!! TerrainManager is NULL!!! Please Init It");
        return;
    }
    mpTerrainManager = manager;
    mTerrainObj = manager->GetObj();
    miSize = manager->GetBlockSize();
    miID = blockIndex;
}

namespace {

// The registry's root, refreshed into the block; null (logged) when there is none.
bool HasRoot(OVTerrainBlock& b) {
    if (!b.mpTerrainManager || !b.mpTerrainManager->mObj) {
        Platform::Log::Error("No TerrainObj");
        return false;
    }
    // Taken again on each call, so if the manager's root was replaced since construction,
    // CreateObj parents a new block object to the current one.
    b.mTerrainObj = b.mpTerrainManager->mObj;
    return true;
}

}  // namespace

// Nothing is stored when the manager has no root. The triangle records are only kept here;
// CreateSplatObj consumes and clears them when it cuts the layer meshes.
void OVTerrainBlock::SetAllData(std::shared_ptr<Platform::Texture2D> blend,
                                std::shared_ptr<Platform::Texture2D> blendNormal,
                                std::shared_ptr<Platform::Texture2D> mask, const std::vector<int>& splatIndexList,
                                int maxSplatIndex, std::vector<std::vector<bool>> triangles,
                                const std::string& abName) {
    if (!HasRoot(*this)) return;
    mTriangles = std::move(triangles);
    // The blend maps have to be in place before SetDetailMaskTexture, because that call ends by
    // building mLodMaterial from them.
    mBlendMap = std::move(blend);
    mBlendNormalMap = std::move(blendNormal);
    SetDetailMaskTexture(std::move(mask), splatIndexList, maxSplatIndex, abName);
}

void OVTerrainBlock::SetDetailMaskTexture(std::shared_ptr<Platform::Texture2D> mask,
                                          const std::vector<int>& splatIndexList, int maxSplatIndex,
                                          const std::string& abName) {
    if (!HasRoot(*this)) return;
    // Returning here leaves the previous mask, layer marks and control textures as they were.
    if (!mask) {
        Platform::Log::Error("DetailMaskTexture is null");
        return;
    }
    mDetailMaskMap = std::move(mask);
    maskAbName = abName;
    CreateAlphaControlTexture(splatIndexList, maxSplatIndex);
}

// Marks each layer slot as 0 (unused), 1 (used) or 2 (the main layer), then queues one GPU task
// per marked slot that renders that layer's part of the mask into its own texture. A list of {0,
// 3, 5} with main layer 3 gives marks 1, 2, 1 in slots 0, 3, 5 and a count of 3. CreateSplatObj
// reads both the marks and the count.
void OVTerrainBlock::CreateAlphaControlTexture(const std::vector<int>& splatIndexList, int maxSplatIndex) {
    CreateObj();
    miSplatMapCount = 0;
    if (!mDetailMaskMap) return;
    const int w = std::max(1, mDetailMaskMap->width), h = std::max(1, mDetailMaskMap->height);
    constexpr size_t kSlots = OVTerrainManager::MAXSPLAT;
    if (maSplatMapIndex.size() != kSlots) maSplatMapIndex.assign(kSlots, 0);
    if (maGPUAlphaControlTexture.size() != kSlots) maGPUAlphaControlTexture.assign(kSlots, nullptr);
    if (maGPUAlphaControlMaterial.size() != kSlots) maGPUAlphaControlMaterial.assign(kSlots, nullptr);
    // The vectors keep their size from one set-up to the next, so old marks must be wiped or
    // layers of the previous mask would be built again.
    std::fill(maSplatMapIndex.begin(), maSplatMapIndex.end(), 0);
    for (auto& t : maGPUAlphaControlTexture) {
        if (t) Platform::DestroyAsset(*t);
        t = nullptr;
    }
    miMaxUseSplatIndex = maxSplatIndex;
    for (int k : splatIndexList) {
        if (k < 0 || k >= OVTerrainManager::MAXSPLAT) {
            Platform::Log::Error("Block " + std::to_string(miID) + ": layer index " + std::to_string(k) +
                                 " is outside 0.." + std::to_string(OVTerrainManager::MAXSPLAT - 1));
            continue;
        }
        // Counts list entries, not distinct layers: a layer listed twice adds two to the count but
        // marks one slot. The main layer set below adds nothing to the count, so it is expected to
        // be in the list as well.
        ++miSplatMapCount;
        maSplatMapIndex[static_cast<size_t>(k)] = 1;
    }
    if (maxSplatIndex >= 0 && maxSplatIndex < OVTerrainManager::MAXSPLAT)
        maSplatMapIndex[static_cast<size_t>(maxSplatIndex)] = 2;

    // The hook may be unset, so it is tested before it is called. Without it, or without R8
    // support, the default render texture format is used.
    const auto& supports = SceneLayers::Hooks().device.supportsRenderTextureFormat;
    const auto format = supports && supports(Platform::RenderTextureFormat::R8) ? Platform::RenderTextureFormat::R8
                                                                                 : Platform::RenderTextureFormat::Default;
    const bool playing = mpTerrainManager && mpTerrainManager->IS_PLAYING;
    int tasks = 0;
    // Counts marked slots instead of using miSplatMapCount, because one task is queued per slot.
    // With a duplicate in the list the larger count would never be worked down to zero and the
    // mask would stay held.
    for (size_t i = 0; i < kSlots; ++i)
        if (maSplatMapIndex[i] > 0) ++tasks;
    // Completions of an earlier set-up still queued no longer count against this one.
    _alive = std::make_shared<int>(0);
    // The full count is stored before the first task is queued, so the mask is released by the
    // last completion and not by an earlier one, however soon the tasks finish. Outside play mode
    // no completion is attached and the mask stays referenced.
    if (tasks > 0 && playing) {
        _pendingMaskTasks = tasks;
        _maskHeld = true;
    }
    for (size_t i = 0; i < kSlots; ++i) {
        if (maSplatMapIndex[i] <= 0) continue;
        auto target = std::make_shared<Platform::RenderTexture>(w, h, 0, format);
        target->name = "AlphaControl" + std::to_string(i);
        maGPUAlphaControlTexture[i] = target;
        auto mat = std::make_shared<Platform::Material>(_maskShader);
        if (!_maskShader) mat->shaderName = "OrvaneEngine/Terrain/MaskSplit";
        mat->SetTexture("_MainTex", mDetailMaskMap);
        // The alpha value that stands for layer i in the mask. _checkPixelMask does the reverse:
        // if the delta were 16, layer 2 would be written as 48, and 48 / 16 - 1 gives 2 again.
        mat->SetFloat("_TargetMask", static_cast<float>(OVTerrainManager::LAYER_PIXEL_DELTA * (static_cast<int>(i) + 1)));
        maGPUAlphaControlMaterial[i] = mat;
        std::function<void()> done;
        if (playing) {
            // The callback holds a bare pointer to the block, so the token has to be tested before
            // any member is touched. It expires when the block is destroyed, when SafeDelete runs
            // and when another set-up begins.
            done = [this, alive = std::weak_ptr<int>(_alive)] {
                if (alive.expired()) return;  // deleted first: SafeDelete gave the mask back
                if (--_pendingMaskTasks == 0) ReleaseMask();
            };
        }
        GPUTextureUtils::Instance().Process(target, mat, std::move(done));
    }

    // One material for the whole block, drawn from the blend maps alone. CreateSplatObj also shows
    // it on a layer whose own material has not arrived, and UpdateMeshLod shows it at reduced
    // levels.
    mLodMaterial = std::make_shared<Platform::Material>(_terrainLodShader);
    if (!_terrainLodShader) mLodMaterial->shaderName = "OrvaneEngine/Terrain/TerrainSplatLodMap";
    if (mBlendMap) mLodMaterial->SetTexture("_BlendMap", mBlendMap);
    if (mBlendNormalMap) mLodMaterial->SetTexture("_BlendNormalMap", mBlendNormalMap);
    mLodMaterial->SetFloat("_BlendNormalScale", mpTerrainManager ? mpTerrainManager->GetTheNormalScale() : 1.0f);
    // maxSplatIndex -1: the editing tools derive the layers from the mask itself.
    if (miSplatMapCount == 0 && maxSplatIndex != -1) Platform::Log::Error("DetailMask is Wrong, Have Not a SplatMap");
}

// The control materials refer to the mask through _MainTex, so they are dropped together with it.
// The asset is unloaded once per hold: _maskHeld is cleared first, which makes a second call
// harmless to the load count. An empty bundle name means there is nothing to unload.
void OVTerrainBlock::ReleaseMask() {
    mDetailMaskMap = nullptr;
    std::fill(maGPUAlphaControlMaterial.begin(), maGPUAlphaControlMaterial.end(), nullptr);
    if (_maskHeld) {
        _maskHeld = false;
        if (!maskAbName.empty()) EngineIO::Instance()->UnLoadAsset(maskAbName);
    }
}

// Can be called repeatedly; an existing object is kept and not moved. The block is named and
// placed by its grid position: with a size of 64, position (2, 3) becomes "2_3" at (128, 0, 192)
// under the terrain root.
void OVTerrainBlock::CreateObj() {
    if (mObj || !mpTerrainManager) return;
    const Pos2L pos = Pos2L::IDToPos(miID);
    mObj = Platform::SceneObject::Create(std::to_string(pos.u) + "_" + std::to_string(pos.v));
    mObjTransform = mObj->transform();
    if (mTerrainObj) {
        mObjTransform->SetParent(mTerrainObj->transform(), false);
        mObj->layer = mTerrainObj->layer;
    }
    mObjTransform->localPosition = Vec3(miSize * static_cast<float>(pos.u), 0, miSize * static_cast<float>(pos.v));
}

// Expects SetAllData to have run, since CreateSplatObj stops when no layers were counted. The
// height texture must hold at least four bytes per pixel: a 4 by 4 texture needs 64. On bad input
// the method returns before it changes the block.
void OVTerrainBlock::CreateBlockWithHightMapInGame(std::shared_ptr<Platform::Texture2D> heightTexture, float posY,
                                                   float heightMax, int segments, bool isOpenCollider) {
    if (!HasRoot(*this)) return;
    // A block record whose height texture did not load: no mesh and no layers, so neighbours see
    // no border rather than one sampled from nothing.
    if (!heightTexture || heightTexture->width < 1 || heightTexture->height < 1 ||
        heightTexture->pixels.size() < size_t(heightTexture->width) * size_t(heightTexture->height) * 4) {
        Platform::Log::Error("Block " + Pos2L::IDToPos(miID).ToString() + " (id " + std::to_string(miID) +
                             ") has no height texture; no mesh is built");
        return;
    }
    if (segments < 1) {
        Platform::Log::Error("Block " + Pos2L::IDToPos(miID).ToString() + ": " + std::to_string(segments) +
                             " mesh segments; no mesh is built");
        return;
    }
    miDataSource = FROMDATA;
    CreateObj();
    // The mesh has to exist before the layers: the main layer shows mDrawMesh, and the other
    // layers are cut from vertices, uv and indices.
    CreateMeshInGame(segments, heightMax, HeightMapSource(std::move(heightTexture), posY, heightMax));
    CreateSplatObj(isOpenCollider);
}

// Builds an (s + 1) by (s + 1) grid in block-local space. Heights come from the source, but border
// vertices are copied from neighbours that are already built, so the later block adapts to the
// earlier one and the seam has no gap. The result is stored as both the drawn mesh and the
// full-detail mesh, and the arrays stay on the block for cutting and LOD building.
void OVTerrainBlock::CreateMeshInGame(int s, float maxHeight, const IHeightSource& source) {
    if (!mpTerrainManager || s < 1) return;
    OVTerrainManager& reg = *mpTerrainManager;
    miCurSegment = s;
    const int n = s + 1;
    const size_t count = size_t(n) * size_t(n);
    std::vector<Vec3> verts(count);

    // One uv and one index array for every block of the registry; a block of another segment
    // count builds its own and leaves the shared ones alone.
    const bool shared = reg.HasCreateMap && reg.uv && reg.indices && reg.uv->size() == count &&
                        reg.indices->size() == size_t(s) * size_t(s) * 6;
    std::shared_ptr<const std::vector<Vec2>> uvs;
    std::shared_ptr<const std::vector<int>> tris;
    if (shared) {
        uvs = reg.uv;
        tris = reg.indices;
    } else {
        auto u = std::make_shared<std::vector<Vec2>>(count);
        auto t = std::make_shared<std::vector<int>>();
        t->reserve(size_t(s) * size_t(s) * 6);
        for (int xi = 0; xi <= s; ++xi)
            for (int zi = 0; zi <= s; ++zi)
                (*u)[size_t(xi * n + zi)] = Vec2(static_cast<float>(xi) / static_cast<float>(s),
                                                 static_cast<float>(zi) / static_cast<float>(s));
        for (int xi = 0; xi < s; ++xi) {
            for (int zi = 0; zi < s; ++zi) {
                const int p = xi * n + zi;
                const int q = (xi + 1) * n + zi;
                // Two triangles per cell, clockwise seen from above with x right and z up. With s
                // = 2 the first cell has p = 0 and q = 3, giving 3, 0, 1 and 4, 3, 1.
                // UpdateMeshLod repeats this winding, so a change here has to be made there too.
                t->insert(t->end(), {q, p, p + 1, q + 1, q, p + 1});
            }
        }
        uvs = std::move(u);
        tris = std::move(t);
    }

    const int L = reg.GetTerrainLenth();
    const Pos2L me = Pos2L::IDToPos(miID);
    const int u = me.u, v = me.v;
    auto neighbour = [&](int nu, int nv) { return reg.FindBlock(Pos2L(nu, nv).id); };
    // Each side asks the neighbour for its opposite border: the left neighbour gives its right
    // edge. An empty result covers the terrain's outer edge, an unbuilt neighbour and one with
    // another segment count; the block then uses its own samples there.
    mv3aLeftVertices = (1 <= u && u < L) ? GetBoundsvVectors(neighbour(u - 1, v), n, BlockSideEnum::Right, true)
                                         : std::vector<Vec3>{};
    mv3aRightVertices = (0 <= u && u < L - 1) ? GetBoundsvVectors(neighbour(u + 1, v), n, BlockSideEnum::Left, true)
                                              : std::vector<Vec3>{};
    mv3aUpVertices = (0 <= v && v < L - 1) ? GetBoundsvVectors(neighbour(u, v + 1), n, BlockSideEnum::Down, true)
                                           : std::vector<Vec3>{};
    mv3aDownVertices = (1 <= v && v < L) ? GetBoundsvVectors(neighbour(u, v - 1), n, BlockSideEnum::Up, true)
                                         : std::vector<Vec3>{};
    const bool hasLeft = !mv3aLeftVertices.empty(), hasRight = !mv3aRightVertices.empty();
    const bool hasUp = !mv3aUpVertices.empty(), hasDown = !mv3aDownVertices.empty();

    // Diagonal corners, only where neither adjacent side gave a border.
    struct Corner {
        bool found = false;
        Vec3 pos;
    };
    // Takes the single vertex a diagonal neighbour shares with this block and shifts it into this
    // block's space. For the lower left that is vertex (s, s) of the block at (-1, -1), which
    // lands on (0, 0) after subtracting one block size on both axes. When an adjacent side did
    // give a border, that border already contains the corner.
    auto corner = [&](bool sideA, bool sideB, int du, int dv, int xi, int zi) {
        Corner c;
        if (sideA || sideB) return c;
        const int cu = MapInt2W.u + du, cv = MapInt2W.v + dv;
        if (cu < 0 || cu >= L || cv < 0 || cv >= L) return c;
        const OVTerrainBlock* b = neighbour(cu, cv);
        const size_t at = size_t(xi) * size_t(n) + size_t(zi);
        if (!b || b->vertices.size() != count) return c;
        c.found = true;
        c.pos = b->vertices[at] + Vec3(miSize * static_cast<float>(du), 0, miSize * static_cast<float>(dv));
        return c;
    };
    const Corner lowerLeft = corner(hasLeft, hasDown, -1, -1, s, s);
    const Corner upperLeft = corner(hasLeft, hasUp, -1, +1, s, 0);
    const Corner lowerRight = corner(hasRight, hasDown, +1, -1, 0, s);
    const Corner upperRight = corner(hasRight, hasUp, +1, +1, 0, 0);

    const float step = miSize / static_cast<float>(s);
    const int w = source.Width(), h = source.Height();
    for (int xi = 0; xi <= s; ++xi) {
        // At xi = s the index equals the source's width, one past the last column, so a height
        // source has to accept that index. With s = 32 and a width of 64, xi = 5 reads column 10
        // and xi = 32 asks for column 64.
        const int sx = static_cast<int>(static_cast<float>(xi) / static_cast<float>(s) * static_cast<float>(w));
        for (int zi = 0; zi <= s; ++zi) {
            const int sz = static_cast<int>(static_cast<float>(zi) / static_cast<float>(s) * static_cast<float>(h));
            Vec3 p(step * static_cast<float>(xi), source.GetHeight(sx, sz) * maxHeight, step * static_cast<float>(zi));
            // The order decides who owns a corner vertex: left and right borders win over down and
            // up, and a diagonal neighbour is used last. The whole position is replaced, not just
            // the height.
            if (xi == 0 && hasLeft) p = mv3aLeftVertices[size_t(zi)];
            else if (xi == s && hasRight) p = mv3aRightVertices[size_t(zi)];
            else if (zi == 0 && hasDown) p = mv3aDownVertices[size_t(xi)];
            else if (zi == s && hasUp) p = mv3aUpVertices[size_t(xi)];
            else if (xi == 0 && zi == 0 && lowerLeft.found) p = lowerLeft.pos;
            else if (xi == 0 && zi == s && upperLeft.found) p = upperLeft.pos;
            else if (xi == s && zi == 0 && lowerRight.found) p = lowerRight.pos;
            else if (xi == s && zi == s && upperRight.found) p = upperRight.pos;
            verts[size_t(xi * n + zi)] = p;
        }
    }

    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->SetVertices(verts);
    mesh->SetUVs(*uvs);
    mesh->SetTriangles(*tris);
    // mDrawMesh keeps the full grid for the block's later life, while mMesh is whatever is shown
    // now. While the two are equal the block is at full detail, and UpdateMeshLod relies on that
    // test before it destroys a mesh.
    mMesh = mesh;
    mDrawMesh = mesh;
    vertices = std::move(verts);
    uv = uvs;
    indices = tris;
    // The first block built donates its arrays to the manager. Blocks then hold the same uv and
    // index data through shared pointers to const, so no block may alter them in place.
    if (!reg.HasCreateMap) {
        reg.uv = uvs;
        reg.indices = tris;
        reg.HasCreateMap = true;
    }
}

// Returns one border of another block, moved by one block size so that it lies in the caller's
// local space. len is the caller's vertex count per side. With isDraw the full-detail vertices are
// read, so a neighbour currently shown coarse still gives a complete border.
std::vector<Vec3> OVTerrainBlock::GetBoundsvVectors(const OVTerrainBlock* block, int len, BlockSideEnum sideEnum,
                                                    bool isDraw) {
    if (!block || !block->mMesh || block->mbUpdate == 0 || len < 1) return {};
    const std::vector<Vec3>& src = isDraw ? block->vertices : block->mMesh->vertices();
    const size_t n = size_t(len);
    // A block of another segment count has no row of this length to offer.
    if (src.size() != n * n) return {};
    const float size = block->miSize;
    std::vector<Vec3> out(n);
    for (size_t i = 0; i < n; ++i) {
        // Left and Right are a run of consecutive vertices, Up and Down step through the rows.
        // With n = 3, Left reads 0, 1, 2 and Right 6, 7, 8, while Up reads 2, 5, 8 and Down 0, 3,
        // 6.
        switch (sideEnum) {
            case BlockSideEnum::Left: out[i] = src[i] + Vec3(size, 0, 0); break;
            case BlockSideEnum::Right: out[i] = src[(n - 1) * n + i] - Vec3(size, 0, 0); break;
            case BlockSideEnum::Up: out[i] = src[i * n + (n - 1)] - Vec3(0, 0, size); break;
            case BlockSideEnum::Down: out[i] = src[i * n] + Vec3(0, 0, size); break;
        }
    }
    return out;
}

namespace {

Platform::Ref<Platform::SceneObject> ChildNamed(const Platform::Ref<Platform::SceneObject>& parent, const std::string& name) {
    if (!parent) return {};
    for (int i = 0; i < parent->childCount(); ++i)
        if (auto c = parent->GetChild(i); c && c->name == name) return c;
    return {};
}

bool Usable(float t) { return std::isfinite(t) && t > 0; }

}  // namespace

// "_UVScaleX"/"_UVScaleY": ceil(size / tiling). A tiling that is missing (zero), negative or not
// finite would give an infinite or meaningless scale; it falls back to 1 as a missing entry does.
static Vec2 UVScaleOf(const OVTerrainBlock& b, int i) {
    Vec2 tiling = b.mpTerrainManager ? b.mpTerrainManager->GetSplatTiling(i) : Vec2(1, 1);
    // Rounded up to a whole number: size 64 with tiling 10 gives 6.4, so the scale is 7.
    Vec2 scale(std::ceil(b.miSize / (Usable(tiling.x) ? tiling.x : 1.0f)),
               std::ceil(b.miSize / (Usable(tiling.y) ? tiling.y : 1.0f)));
    const bool bad = !Usable(tiling.x) || !Usable(tiling.y) || !std::isfinite(scale.x) || !std::isfinite(scale.y);
    // Catches what the tiling check cannot: a positive but tiny tiling passes it and can still
    // push the division to infinity.
    if (!std::isfinite(scale.x)) scale.x = 1;
    if (!std::isfinite(scale.y)) scale.y = 1;
    if (bad)
        Platform::Log::Warning("Block " + std::to_string(b.miID) + " layer " + std::to_string(i) + ": tiling (" +
                               std::to_string(tiling.x) + ", " + std::to_string(tiling.y) +
                               ") is not usable; uv scale (" + std::to_string(scale.x) + ", " +
                               std::to_string(scale.y) + ")");
    return scale;
}

namespace {

// Sets the values that belong to this block on a layer material. The callers pass their own copy
// of a registry material, since writing to the shared one would give other blocks this block's
// mask and scale.
void FillLayerMaterial(OVTerrainBlock& b, Platform::Material& m, int i) {
    const size_t at = static_cast<size_t>(i);
    m.SetTexture("_MaskTexture", at < b.maGPUAlphaControlTexture.size() ? b.maGPUAlphaControlTexture[at] : nullptr);
    if (b.mBlendMap) m.SetTexture("_BlendMap", b.mBlendMap);
    if (b.mBlendNormalMap) m.SetTexture("_BlendNormalMap", b.mBlendNormalMap);
    m.SetFloat("_BlendNormalScale", b.mpTerrainManager ? b.mpTerrainManager->GetTheNormalScale() : 1.0f);
    const Vec2 scale = UVScaleOf(b, i);
    m.SetFloat("_UVScaleX", scale.x);
    m.SetFloat("_UVScaleY", scale.y);
}

// Returns null for a missing list, an index out of range or an entry not filled yet; callers treat
// these alike as a material that is not available.
std::shared_ptr<Platform::Material> RegistryMaterial(const OVTerrainManager* reg, int i) {
    if (!reg || !reg->maSplatMaterial || i < 0 || static_cast<size_t>(i) >= reg->maSplatMaterial->size()) return nullptr;
    return (*reg->maSplatMaterial)[static_cast<size_t>(i)];
}

}  // namespace

// Gives each marked layer a child object with mesh and material. The main layer takes slot 0 and
// the whole grid; the others take slots 1 upward in layer order, each with only its own triangles.
// With layers 1, 4, 6 and main layer 4, slot 0 is layer 4 at queue 1000, slot 1 is layer 1 at 1001
// and slot 2 is layer 6 at 1002.
void OVTerrainBlock::CreateSplatObj(bool isOpenCollider) {
    if (miSplatMapCount < 1) {
        Platform::Log::Error("DetailMask is Wrong, Have Not a SplatMap");
        return;
    }
    CreateObj();
    if (!mObj) return;
    const size_t count = static_cast<size_t>(miSplatMapCount);
    if (mapSplatObj.size() != count) mapSplatObj.assign(count, {});
    if (maSplatMesh.size() != count) maSplatMesh.assign(count, nullptr);
    const int mainLayer = Platform::LayerMask::NameToLayer(TerrainMainLayerName);
    const int subLayer = Platform::LayerMask::NameToLayer(TerrainSubLayerName);
    int q = 1001, r = 1;
    for (int i = 0; i < OVTerrainManager::MAXSPLAT && static_cast<size_t>(i) < maSplatMapIndex.size(); ++i) {
        if (maSplatMapIndex[static_cast<size_t>(i)] <= 0) continue;
        const bool isMain = maSplatMapIndex[static_cast<size_t>(i)] == 2;
        // Only layers other than the main one use up r, so the main layer can appear anywhere in
        // the order without shifting the others.
        const int renderIndex = isMain ? 0 : r;
        if (static_cast<size_t>(renderIndex) >= count) {
            // The main layer was not among the listed layers: one layer more than were counted.
            Platform::Log::Error("Block " + std::to_string(miID) + ": layer " + std::to_string(i) +
                                 " has no layer slot (" + std::to_string(count) + " listed)");
            continue;
        }
        const std::string name = "SplatMapObj" + std::to_string(renderIndex);
        // Children are found again by name, so a repeated call refills the existing object instead
        // of adding a second one.
        auto obj = ChildNamed(mObj, name);
        if (!obj) {
            obj = Platform::SceneObject::Create(name);
            obj->AddComponent<Platform::MeshFilter>();
            obj->AddComponent<Platform::MeshRenderer>();
        }
        mapSplatObj[static_cast<size_t>(renderIndex)] = obj;
        auto filter = obj->GetOrAddComponent<Platform::MeshFilter>();
        auto renderer = obj->GetOrAddComponent<Platform::MeshRenderer>();

        std::shared_ptr<Platform::Material> mat;
        if (bUseMaterial == 1) {
            // A copy, because the mask texture and uv scale set below differ from block to block.
            if (auto src = RegistryMaterial(mpTerrainManager, i)) mat = std::make_shared<Platform::Material>(*src);
            if (!mat) {
                // The request records the queue and slot as they stand now, since q and r move on
                // with the next layer. AddAsyncSplatObj takes the same layer, queue and slot to
                // finish the job.
                if (mpTerrainManager)
                    mpTerrainManager->AddAssetAsyncSplatObj(i, {miID, i, q, renderIndex});
            } else {
                if (isMain) {
                    mat->SetFloat("_DstBlend", 0);
                    mOriginalMat = mat;
                }
                FillLayerMaterial(*this, *mat, i);
            }
        } else {
            mat = renderer->sharedMaterial;
            // A material the renderer already carries is kept as it is; the splat and normal maps
            // are set only on a newly made one.
            if (!mat) {
                mat = std::make_shared<Platform::Material>(_terrainShader);
                if (!_terrainShader) mat->shaderName = "OrvaneEngine/Terrain/TerrainSplatMap";
                if (mpTerrainManager) {
                    if (auto t = mpTerrainManager->GetSplatMap(i)) mat->SetTexture("_SplatMap", t);
                    if (auto t = mpTerrainManager->GetSplatNormalMap(i)) mat->SetTexture("_NormalMap", t);
                }
                mat->SetFloat("_BlendNormalScale", mpTerrainManager ? mpTerrainManager->GetTheNormalScale() : 1.0f);
            }
            if (isMain) mOriginalMat = mat;
        }

        obj->transform()->SetParent(mObjTransform, false);
        obj->transform()->localPosition = Vec3(0, 0, 0);
        obj->layer = mObj->layer;
        if (isMain) {
            if (mainLayer >= 0) obj->layer = mainLayer;
            filter->sharedMesh = mDrawMesh;
            maSplatMesh[0] = mDrawMesh;
            if (mat) mat->renderQueue(1000);
            if (isOpenCollider) OpenMainLayerCollider();
        } else {
            if (subLayer >= 0) obj->layer = subLayer;
            // The records leave out the main layer, so slot 1 uses record 0. A layer without a
            // record is cut by testing the mask instead.
            const size_t record = static_cast<size_t>(renderIndex - 1);
            const std::vector<bool>* cut = record < mTriangles.size() ? &mTriangles[record] : nullptr;
            auto mesh = OptimizationMeshEx(mDetailMaskMap, i, cut);
            filter->sharedMesh = mesh;
            maSplatMesh[static_cast<size_t>(renderIndex)] = mesh;
            if (mat) mat->renderQueue(q);
            ++q;
            ++r;
        }
        // A layer whose material is still loading shows the LOD look meanwhile.
        renderer->material(mat ? mat : mLodMaterial);
    }
    // The records are used up here and their memory given back. A later call without new ones
    // falls back to the mask, and if that has been released too, the layers other than the main
    // one get empty meshes.
    mTriangles.clear();
    mTriangles.shrink_to_fit();
}

// The collider uses the full-detail mesh, and UpdateMeshLod does not touch it, so collision stays
// the same while the visible mesh is coarsened. It needs slot 0, so it can only work once the main
// layer's object exists.
void OVTerrainBlock::OpenMainLayerCollider() {
    if (mapSplatObj.empty() || !mapSplatObj[0]) return;
    const auto& obj = mapSplatObj[0];
    auto collider = obj->GetComponent<Platform::MeshCollider>();
    if (!collider) collider = obj->AddComponent<Platform::MeshCollider>();
    collider->sharedMesh = mDrawMesh;
    MeshCollider = collider;
}

// Completes a layer that CreateSplatObj left on the LOD material. Slot 0 means the main layer,
// whose queue is fixed at 1000 whatever was passed in. If the registry still has no material the
// layer stays as it is.
void OVTerrainBlock::AddAsyncSplatObj(int i, int renderQueue, int renderIndex) {
    auto src = RegistryMaterial(mpTerrainManager, i);
    if (!src) return;
    auto mat = std::make_shared<Platform::Material>(*src);
    const bool isMain = renderIndex == 0;
    if (isMain) {
        mat->SetFloat("_DstBlend", 0);
        mOriginalMat = mat;
    }
    FillLayerMaterial(*this, *mat, i);
    mat->renderQueue(isMain ? 1000 : renderQueue);
    if (renderIndex < 0 || static_cast<size_t>(renderIndex) >= mapSplatObj.size()) return;
    const auto& obj = mapSplatObj[static_cast<size_t>(renderIndex)];
    auto renderer = obj ? obj->GetComponent<Platform::MeshRenderer>() : Platform::Ref<Platform::MeshRenderer>{};
    // A main layer at a reduced level keeps the LOD material; the next switch to full detail
    // shows mOriginalMat.
    if (renderer && (!isMain || miCurLOD == 0)) renderer->material(mat);
}

// Cuts one layer's triangles out of the full grid and renumbers the vertices without gaps. If only
// triangle 3, 0, 1 is kept, vertices 0, 1, 3 become 0, 1, 2 and the triangle becomes 2, 0, 1. The
// scratch vectors are members shared with UpdateMeshLod, so the two must not run at the same time.
std::shared_ptr<Platform::Mesh> OVTerrainBlock::OptimizationMeshEx(const std::shared_ptr<Platform::Texture2D>& mask,
                                                                   int layer, const std::vector<bool>* triangles) {
    auto mesh = std::make_shared<Platform::Mesh>();
    if (!indices || !uv) return mesh;
    const std::vector<int>& idx = *indices;
    const size_t slots = vertices.size();
    if (useVertices.size() != slots) useVertices.assign(slots, false);
    if (lodCompareDic.size() != slots) lodCompareDic.assign(slots, 0);
    lodTriangle.clear();
    const size_t count = idx.size() / 3;
    bool shortLogged = false;
    for (size_t t = 0; t < count; ++t) {
        bool keep = false;
        // A precomputed record takes precedence and needs no mask, which lets the cut work after
        // the mask was released. With neither record nor mask nothing is kept and the mesh is
        // empty.
        if (triangles) {
            if (t < triangles->size()) {
                keep = (*triangles)[t];
            } else if (!shortLogged) {
                shortLogged = true;
                Platform::Log::Error("Block " + Pos2L::IDToPos(miID).ToString() + " layer " + std::to_string(layer) +
                                     ": cut-off record holds " + std::to_string(triangles->size()) + " of " +
                                     std::to_string(count) + " triangles; the rest are left out");
            }
        } else if (mask) {
            std::array<Vec2, 3> tri;
            for (size_t c = 0; c < 3; ++c) {
                const size_t v = static_cast<size_t>(idx[t * 3 + c]);
                tri[c] = v < uv->size() ? (*uv)[v] : Vec2(0, 0);
            }
            keep = RasterizeCheck(tri, *mask, layer);
        }
        if (!keep) continue;
        for (size_t c = 0; c < 3; ++c) {
            const int v = idx[t * 3 + c];
            if (v < 0 || static_cast<size_t>(v) >= slots) continue;
            lodTriangle.push_back(v);
            useVertices[static_cast<size_t>(v)] = true;
        }
    }
    lodVertices.clear();
    lodUvList.clear();
    for (size_t v = 0; v < slots; ++v) {
        if (!useVertices[v]) continue;
        // Only vertices in use get a new number. Old numbers may remain in the other entries, but
        // the triangles refer to marked vertices alone, so they are not read.
        lodCompareDic[v] = static_cast<int>(lodVertices.size());
        lodVertices.push_back(vertices[v]);
        lodUvList.push_back(v < uv->size() ? (*uv)[v] : Vec2(0, 0));
    }
    for (int& v : lodTriangle) v = lodCompareDic[static_cast<size_t>(v)];
    mesh->SetVertices(lodVertices);
    mesh->SetUVs(lodUvList);
    mesh->SetTriangles(lodTriangle);
    // The marks have to be all false on the next entry, because assign runs only when the size
    // changes.
    std::fill(useVertices.begin(), useVertices.end(), false);
    lodVertices.clear();
    lodUvList.clear();
    lodTriangle.clear();
    return mesh;
}

// Points with equal x give an infinite slope, which GetLineIntersection handles. Two identical
// points give NaN; RasterizeCheck does not walk such an edge, because both ends lie on the same
// pixel row.
float OVTerrainBlock::GetLineSlope(const Vec2& p1, const Vec2& p2) { return (p2.y - p1.y) / (p2.x - p1.x); }

Vec2 OVTerrainBlock::GetLineIntersection(const Vec2& p1, float k1, const Vec2& p2, float k2) {
    // y = k (x - p.x) + p.y; an infinite slope is the vertical line x = p.x.
    if (std::isinf(k1) && std::isinf(k2)) return p1;
    if (std::isinf(k1)) return Vec2(p1.x, k2 == 0 ? p2.y : k2 * (p1.x - p2.x) + p2.y);
    if (std::isinf(k2)) return Vec2(p2.x, k1 == 0 ? p1.y : k1 * (p2.x - p1.x) + p1.y);
    if (k1 == k2) return p1;
    // Both line equations set equal and solved for x. For a line through (2, 1) with slope 2 and
    // the row y = 3 given as (0, 3): (4 - 0 + 3 - 1) / 2 = 3, so they meet at (3, 3).
    const float x = (k1 * p1.x - k2 * p2.x + p2.y - p1.y) / (k1 - k2);
    // On a horizontal line the height is exact, so the floored row is the line's own.
    if (k2 == 0) return Vec2(x, p2.y);
    if (k1 == 0) return Vec2(x, p1.y);
    return Vec2(x, k1 * (x - p1.x) + p1.y);
}

// Moves up one pixel row along a line: slope 2 shifts x by 0.5. An infinite slope adds 0, so
// vertical edges work, but the slope must not be 0.
Vec2 OVTerrainBlock::GetNextLineIntersection(const Vec2& p, float k) { return Vec2(p.x + 1 / k, p.y + 1); }

// Tells whether a mask pixel belongs to the layer. Integer division puts a range of stored values
// on the same layer, and values below one delta give -1, which is no layer.
bool OVTerrainBlock::_checkPixelMask(const Platform::Texture2D& mask, int x, int y, int layer) {
    // The mask is 8-bit: rounding recovers the stored value exactly.
    const long stored = std::lround(mask.GetPixel(x, y).a * 255.0f);
    return stored / OVTerrainManager::LAYER_PIXEL_DELTA - 1 == layer;
}

// Tells whether a uv triangle covers at least one mask pixel of the layer. The corners are sorted
// by height, then each pixel row is spanned between the long edge p[2]-p[0] and the short edges
// p[0]-p[1] and p[1]-p[2]. For pixels (1, 0), (4, 3), (1, 6), rows 0 to 5 span x from 1 to 1, 2,
// 3, 4, 3 and 2.
bool OVTerrainBlock::RasterizeCheck(std::array<Vec2, 3> t, const Platform::Texture2D& mask, int layer) {
    if (mask.width < 1 || mask.height < 1) return false;
    std::stable_sort(t.begin(), t.end(), [](const Vec2& a, const Vec2& b) { return _sortComparison(a, b) < 0; });
    const Vec2 centre((t[0].x + t[1].x + t[2].x) / 3, (t[0].y + t[1].y + t[2].y) / 3);
    const float w = static_cast<float>(mask.width), h = static_cast<float>(mask.height);
    std::array<Vec2, 3> p;
    for (size_t c = 0; c < 3; ++c) {
        // Grows the triangle by one percent around its centre, so pixels just along its border
        // count for it. This is a plain scaling, so the height order from the sort still holds.
        const Vec2 widened(t[c].x + (t[c].x - centre.x) * 0.01f, t[c].y + (t[c].y - centre.y) * 0.01f);
        p[c] = Vec2(widened.x * w, widened.y * h);
        if (!std::isfinite(p[c].x) || !std::isfinite(p[c].y)) return false;
    }
    const float k1 = GetLineSlope(p[0], p[1]), k2 = GetLineSlope(p[1], p[2]), kl = GetLineSlope(p[2], p[0]);
    const int y0 = static_cast<int>(std::floor(p[0].y)), y1 = static_cast<int>(std::floor(p[1].y)),
              y2 = static_cast<int>(std::floor(p[2].y));
    struct Span {
        int xa, xb, y;
    };
    std::vector<Span> spans;
    auto queue = [&](const Vec2& a, const Vec2& b) {
        spans.push_back({static_cast<int>(std::floor(a.x)), static_cast<int>(std::floor(b.x)),
                         static_cast<int>(std::floor(a.y))});
    };
    // The cases below handle rows in which two or three corners share a pixel row, where an edge
    // may be level and has no usable slope. A level lower edge is queued directly and then
    // switched off for the walk; a level upper edge is never reached, because the walk stops below
    // y2.
    bool edge1 = true;
    if (y0 == y1 && y1 == y2) {
        // One pixel row: the span covers all three corners (p0..p1 alone can miss the third).
        const float lo = std::min({p[0].x, p[1].x, p[2].x}), hi = std::max({p[0].x, p[1].x, p[2].x});
        queue(Vec2(lo, p[0].y), Vec2(hi, p[0].y));
    } else if (y0 == y1) {
        queue(p[0], p[1]);
        edge1 = false;
    } else if (y1 == y2) {
        queue(p[1], p[2]);
    }
    Vec2 onShort, onLong;
    bool shortStarted = false, onEdge2 = false;
    for (int i = y0; i < y2; ++i) {
        const bool useEdge1 = edge1 && i <= y1;
        // At the switch to the second short edge the crossing must be computed afresh from p[1].
        // Stepping on from the last point of the first edge would carry its position past the
        // bend.
        if (!useEdge1 && !onEdge2) {
            onEdge2 = true;
            shortStarted = false;
        }
        const Vec2& from = useEdge1 ? p[0] : p[1];
        const float k = useEdge1 ? k1 : k2;
        const Vec2 row(0, static_cast<float>(i));
        // The first row of an edge is an exact intersection with the line y = i; later rows only
        // add the inverse slope. In the example above, row 3 ends at x = 4 on the first edge, and
        // row 4 starts the second edge at x = 3.
        onShort = shortStarted ? GetNextLineIntersection(onShort, k) : GetLineIntersection(from, k, row, 0);
        onLong = i > y0 ? GetNextLineIntersection(onLong, kl) : GetLineIntersection(p[2], kl, row, 0);
        shortStarted = true;
        queue(onShort, onLong);
    }
    for (const Span& s : spans) {
        // Pixels past the mask read its edge, so the run is cut to the columns that differ.
        const int lo = std::clamp(std::min(s.xa, s.xb), -1, mask.width), hi = std::clamp(std::max(s.xa, s.xb), -1, mask.width);
        // The crossing points may come in either order depending on which side the middle corner
        // lies, hence the min and max above. One matching pixel is enough, so the search ends
        // there.
        for (int x = lo; x <= hi; ++x)
            if (_checkPixelMask(mask, x, s.y, layer)) return true;
    }
    return false;
}

void OVTerrainBlock::SetBlockActive(bool active) {
    if (mObj && mObj->activeSelf() != active) mObj->SetActive(active);
}

// Writes the value through each child's renderer to the material it shows at this moment. A child
// without a renderer or material is logged and the rest are still updated.
void OVTerrainBlock::UpdateLerp(float value) {
    if (!mObj) return;
    for (int i = 0; i < mObj->childCount(); ++i) {
        const auto child = mObj->GetChild(i);
        const auto renderer = child ? child->GetComponent<Platform::MeshRenderer>() : Platform::Ref<Platform::MeshRenderer>{};
        const auto material = renderer ? renderer->material() : nullptr;
        if (!material) {
            Platform::Log::Error("Child Not Have MeshRenderer Or Material");
            continue;
        }
        material->SetFloat("_LerpThreshold", value);
    }
}

// Takes apart the scene objects and GPU textures this block made. Replacing the token comes first,
// so that a queued completion can neither count down nor release the mask after this method has
// done so.
void OVTerrainBlock::SafeDelete() {
    // Completions still queued for this block's texture tasks find the token gone.
    _alive = std::make_shared<int>(0);
    _pendingMaskTasks = 0;
    ReleaseMask();
    if (mObj) Platform::Destroy(mObj);
    mObj = {};
    mObjTransform = nullptr;
    for (auto& t : maGPUAlphaControlTexture)
        if (t) Platform::DestroyAsset(*t);
    maGPUAlphaControlTexture.clear();
}

// The level grows with the larger of the two grid distances to the player: 0 and 1 give level 0, 2
// gives 1, 3 gives 2 and so on without a cap. 999 marks a block with nothing to show, so it
// compares as coarser than any real level.
int OVTerrainBlock::GetLOD(const Pos2L& player) const {
    if (!mObj || !mMesh) return 999;
    const int d = std::max(std::abs(MapInt2W.v - player.v), std::abs(MapInt2W.u - player.u));
    return d < 2 ? 0 : d - 1;
}

// The level of the neighbour on one side. Outside the terrain or where no block is found the
// answer is 999, so UpdateMeshLod does not split the edge there.
int OVTerrainBlock::GetBoundsLOD(BlockSideEnum side, const Pos2L& player) const {
    if (!mpTerrainManager) return 999;
    const int L = mpTerrainManager->GetTerrainLenth();
    const Pos2L me = Pos2L::IDToPos(miID);
    int u = me.u, v = me.v;
    bool inside = false;
    switch (side) {
        case BlockSideEnum::Left: inside = 1 <= u && u < L; --u; break;
        case BlockSideEnum::Right: inside = 0 <= u && u < L - 1; ++u; break;
        case BlockSideEnum::Up: inside = 0 <= v && v < L - 1; ++v; break;
        case BlockSideEnum::Down: inside = 1 <= v && v < L; --v; break;
    }
    if (!inside) return 999;
    const OVTerrainBlock* n = mpTerrainManager->FindBlock(Pos2L(u, v).id);
    return n ? n->GetLOD(player) : 999;
}

namespace {

// Appends a triangle with the full mesh's winding (clockwise seen from above, x right, z up).
void AddTriangle(std::vector<int>& out, int n, int ax, int az, int bx, int bz, int cx, int cz) {
    // The sign tells the turning direction with x right and z up; positive is counter-clockwise,
    // and swapping two corners reverses it. The grid's own (1, 0), (0, 0), (0, 1) gives -1 and
    // stays as it is, while (1, 1), (0, 0), (2, 0) gives 2 and is swapped.
    const int cross = (bx - ax) * (cz - az) - (bz - az) * (cx - ax);
    if (cross > 0) {
        std::swap(bx, cx);
        std::swap(bz, cz);
    }
    out.push_back(ax * n + az);
    out.push_back(bx * n + bz);
    out.push_back(cx * n + cz);
}

}  // namespace

// Picks the mesh for the player's current distance. Within one block the full grid and all layers
// are shown; further out a coarser grid is built from the same vertices, drawn with mLodMaterial
// alone, and the other layers are hidden. Edges next to a finer neighbour get extra vertices so
// the borders meet.
void OVTerrainBlock::UpdateMeshLod() {
    if (!mObj || !mMesh || !mpTerrainManager) return;
    const Pos2L player = mpTerrainManager->CurrentPlayer;
    const int d = std::max(std::abs(MapInt2W.v - player.v), std::abs(MapInt2W.u - player.u));
    // Looked up once and kept. Until slot 0 exists the meshes are still switched, but no renderer
    // is told about it.
    if (!firstMesh && !mapSplatObj.empty() && mapSplatObj[0]) {
        firstMesh = mapSplatObj[0]->GetComponent<Platform::MeshFilter>();
        firstRender = mapSplatObj[0]->GetComponent<Platform::MeshRenderer>();
    }
    auto showOthers = [&](bool active) {
        for (size_t k = 1; k < mapSplatObj.size(); ++k)
            if (mapSplatObj[k] && mapSplatObj[k]->activeSelf() != active) mapSplatObj[k]->SetActive(active);
    };
    if (d <= 1) {
        // Only a coarse mesh is destroyed. mDrawMesh has to survive, because the main layer, the
        // collider and later returns to full detail use it.
        if (mMesh != mDrawMesh) Platform::DestroyAsset(*mMesh);
        mMesh = mDrawMesh;
        if (firstMesh) firstMesh->sharedMesh = mMesh;
        if (firstRender && mOriginalMat) firstRender->material(mOriginalMat);
        showOthers(true);
        miCurLOD = 0;
        return;
    }
    // Meshes stop at level 2, while the neighbour levels stay uncapped. A neighbour at 3 next to a
    // block at 2 simply counts as not finer.
    const int level = std::min(d - 1, 2);
    const int left = GetBoundsLOD(BlockSideEnum::Left, player), up = GetBoundsLOD(BlockSideEnum::Up, player);
    const int right = GetBoundsLOD(BlockSideEnum::Right, player), down = GetBoundsLOD(BlockSideEnum::Down, player);
    // The neighbours' levels are part of the test because they decide which edges are split. A
    // block whose own level is unchanged still has to be rebuilt when the one beside it becomes
    // finer.
    if (level == miCurLOD && left == miLeftLOD && up == miUpLOD && right == miRightLOD && down == miDownLOD) return;
    miLeftLOD = left;
    miUpLOD = up;
    miRightLOD = right;
    miDownLOD = down;
    const int s = miCurSegment, n = s + 1;
    if (vertices.size() != size_t(n) * size_t(n) || !uv || uv->size() != vertices.size()) return;
    // S is the width of a coarse cell in grid steps and H is half of it: 2 and 1 at level 1, 4 and
    // 2 at level 2. Half a cell is thus the full cell width of the next finer level.
    const int S = 2 * level, H = level;
    const bool fineLeft = left < level, fineRight = right < level, fineUp = up < level, fineDown = down < level;

    lodTriangle.clear();
    if (_iaLodMeshPolys.capacity() < 8064) _iaLodMeshPolys.reserve(8064);
    // Clearing keeps the reserved memory, so later rebuilds can reuse it.
    _iaLodMeshPolys.clear();
    // The division has to come out even for the cells to reach the far border, so s should be a
    // multiple of 4 to serve both levels. With s = 32, last is 15 at level 1 and 7 at level 2.
    const int last = s / S - 1;
    // Emits one coarse cell. A plain cell needs two triangles; a cell touching a finer neighbour
    // becomes a fan around its centre, with five triangles for one fine edge and six for two.
    auto cell = [&](int a, int b) {
        const int x = a * S, z = b * S;
        const bool eDown = b == 0 && fineDown, eUp = b == last && fineUp;
        const bool eLeft = a == 0 && fineLeft, eRight = a == last && fineRight;
        if (!eDown && !eUp && !eLeft && !eRight) {
            // The full mesh's own two triangles, scaled to the cell.
            const int p = x * n + z, q = (x + S) * n + z;
            const int tri[6] = {q, p, p + S, q + S, q, p + S};
            _iaLodMeshPolys.insert(_iaLodMeshPolys.end(), tri, tri + 6);
            return;
        }
        const int cx = x + H, cz = z + H;
        // Around the cell: bottom, right, top, left; a fine edge splits at its midpoint.
        const int corners[5][2] = {{x, z}, {x + S, z}, {x + S, z + S}, {x, z + S}, {x, z}};
        const bool fine[4] = {eDown, eRight, eUp, eLeft};
        for (int e = 0; e < 4; ++e) {
            const int ax = corners[e][0], az = corners[e][1], bx = corners[e + 1][0], bz = corners[e + 1][1];
            // The midpoint is where the finer neighbour has a vertex. At level 2 an edge from 0 to
            // 4 splits at 2, which is on the neighbour's level 1 spacing; without it the surfaces
            // could part there.
            if (fine[e]) {
                const int mx = (ax + bx) / 2, mz = (az + bz) / 2;
                AddTriangle(_iaLodMeshPolys, n, cx, cz, ax, az, mx, mz);
                AddTriangle(_iaLodMeshPolys, n, cx, cz, mx, mz, bx, bz);
            } else {
                AddTriangle(_iaLodMeshPolys, n, cx, cz, ax, az, bx, bz);
            }
        }
    };
    // Corner cells first: lower-left, upper-left, upper-right, lower-right.
    cell(0, 0);
    // With a single cell the four corners are the same cell, which must not be added again.
    if (last > 0) {
        cell(0, last);
        cell(last, last);
        cell(last, 0);
    }
    for (int a = 0; a <= last; ++a)
        for (int b = 0; b <= last; ++b)
            if (!((a == 0 || a == last) && (b == 0 || b == last))) cell(a, b);

    // Compaction in ascending index order over the few vertices used, not all 1,089 slots.
    const size_t slots = vertices.size();
    if (lodCompareDic.size() != slots) lodCompareDic.assign(slots, 0);
    // A vertex is marked when its stamp is this build's: nothing to clear afterwards.
    if (_lodStamp.size() != slots || ++_lodGeneration == 0) {
        _lodStamp.assign(slots, 0);
        _lodGeneration = 1;
    }
    _lodUsed.clear();
    for (int v : _iaLodMeshPolys) {
        uint32_t& stamp = _lodStamp[static_cast<size_t>(v)];
        if (stamp == _lodGeneration) continue;
        stamp = _lodGeneration;
        _lodUsed.push_back(v);
    }
    std::sort(_lodUsed.begin(), _lodUsed.end());
    lodVertices.clear();
    lodUvList.clear();
    lodVertices.reserve(_lodUsed.size());
    lodUvList.reserve(_lodUsed.size());
    for (int v : _lodUsed) {
        const size_t at = static_cast<size_t>(v);
        // The new number is the position in the compacted list: with used vertices 0, 2, 33, 35,
        // vertex 33 becomes 2. The triangles are translated through this table below, so it has to
        // be filled first.
        lodCompareDic[at] = static_cast<int>(lodVertices.size());
        lodVertices.push_back(vertices[at]);
        lodUvList.push_back((*uv)[at]);
    }
    lodTriangle.clear();
    lodTriangle.reserve(_iaLodMeshPolys.size());
    for (int v : _iaLodMeshPolys) lodTriangle.push_back(lodCompareDic[static_cast<size_t>(v)]);
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->SetVertices(std::move(lodVertices));
    mesh->SetUVs(lodUvList);
    mesh->SetTriangles(lodTriangle);
    // The vector was moved from and its content is unspecified, so it is cleared to give the next
    // user a known empty state.
    lodVertices.clear();
    // The superseded coarse mesh is nobody else's: destroyed with its replacement.
    if (mMesh != mDrawMesh) Platform::DestroyAsset(*mMesh);
    mMesh = mesh;
    if (firstMesh) firstMesh->sharedMesh = mMesh;
    if (firstRender) firstRender->material(mLodMaterial);
    showOthers(false);
    // Recorded last, after the new mesh is in place. AddAsyncSplatObj reads it to decide whether a
    // main material that arrives late may be shown at once or has to wait in mOriginalMat.
    miCurLOD = level;
}

}  // namespace OrvaneEngine
