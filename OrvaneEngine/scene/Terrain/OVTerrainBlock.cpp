#include "OrvaneEngine/scene/Terrain/OVTerrainBlock.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/Terrain/OVTerrainManager.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Vec2;
using Platform::Vec3;

float FloatHeightDataSource::GetHeight(int x, int y) const {
    if (_heightData.empty()) return 0;
    const auto& row = _heightData[static_cast<size_t>(std::clamp(x, 0, Width() - 1))];
    if (row.empty()) return 0;
    return row[static_cast<size_t>(std::clamp(y, 0, static_cast<int>(row.size()) - 1))];
}

int OVTerrainBlock::TranglePointComparison(const Vec2& a, const Vec2& b) {
    return a.y < b.y ? -1 : (a.y > b.y ? 1 : 0);
}

const OVTerrainBlock::PointComparison OVTerrainBlock::_sortComparison = &OVTerrainBlock::TranglePointComparison;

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
    b.mTerrainObj = b.mpTerrainManager->mObj;
    return true;
}

}  // namespace

void OVTerrainBlock::SetAllData(std::shared_ptr<Platform::Texture2D> blend,
                                std::shared_ptr<Platform::Texture2D> blendNormal,
                                std::shared_ptr<Platform::Texture2D> mask, const std::vector<int>& splatIndexList,
                                int maxSplatIndex, std::vector<std::vector<bool>> triangles,
                                const std::string& abName) {
    if (!HasRoot(*this)) return;
    mTriangles = std::move(triangles);
    mBlendMap = std::move(blend);
    mBlendNormalMap = std::move(blendNormal);
    SetDetailMaskTexture(std::move(mask), splatIndexList, maxSplatIndex, abName);
}

void OVTerrainBlock::SetDetailMaskTexture(std::shared_ptr<Platform::Texture2D> mask,
                                          const std::vector<int>& splatIndexList, int maxSplatIndex,
                                          const std::string& abName) {
    if (!HasRoot(*this)) return;
    if (!mask) {
        Platform::Log::Error("DetailMaskTexture is null");
        return;
    }
    mDetailMaskMap = std::move(mask);
    maskAbName = abName;
    // The layer bookkeeping the alpha-control set-up starts with; the textures come with the layers.
    CreateObj();
    miSplatMapCount = 0;
    if (maSplatMapIndex.empty()) maSplatMapIndex.assign(OVTerrainManager::MAXSPLAT, 0);
    std::fill(maSplatMapIndex.begin(), maSplatMapIndex.end(), 0);
    miMaxUseSplatIndex = maxSplatIndex;
    for (int k : splatIndexList) {
        if (k < 0 || k >= OVTerrainManager::MAXSPLAT) {
            Platform::Log::Error("Block " + std::to_string(miID) + ": layer index " + std::to_string(k) +
                                 " is outside 0.." + std::to_string(OVTerrainManager::MAXSPLAT - 1));
            continue;
        }
        ++miSplatMapCount;
        maSplatMapIndex[static_cast<size_t>(k)] = 1;
    }
    if (maxSplatIndex >= 0 && maxSplatIndex < OVTerrainManager::MAXSPLAT)
        maSplatMapIndex[static_cast<size_t>(maxSplatIndex)] = 2;
    // maxSplatIndex -1: the editing tools derive the layers from the mask itself.
    if (miSplatMapCount == 0 && maxSplatIndex != -1) Platform::Log::Error("DetailMask is Wrong, Have Not a SplatMap");
}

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
    CreateMeshInGame(segments, heightMax, HeightMapSource(std::move(heightTexture), posY, heightMax));
    CreateSplatObj(isOpenCollider);
}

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
        const int sx = static_cast<int>(static_cast<float>(xi) / static_cast<float>(s) * static_cast<float>(w));
        for (int zi = 0; zi <= s; ++zi) {
            const int sz = static_cast<int>(static_cast<float>(zi) / static_cast<float>(s) * static_cast<float>(h));
            Vec3 p(step * static_cast<float>(xi), source.GetHeight(sx, sz) * maxHeight, step * static_cast<float>(zi));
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
    mMesh = mesh;
    mDrawMesh = mesh;
    vertices = std::move(verts);
    uv = uvs;
    indices = tris;
    if (!reg.HasCreateMap) {
        reg.uv = uvs;
        reg.indices = tris;
        reg.HasCreateMap = true;
    }
}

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
        switch (sideEnum) {
            case BlockSideEnum::Left: out[i] = src[i] + Vec3(size, 0, 0); break;
            case BlockSideEnum::Right: out[i] = src[(n - 1) * n + i] - Vec3(size, 0, 0); break;
            case BlockSideEnum::Up: out[i] = src[i * n + (n - 1)] - Vec3(0, 0, size); break;
            case BlockSideEnum::Down: out[i] = src[i * n] + Vec3(0, 0, size); break;
        }
    }
    return out;
}

void OVTerrainBlock::CreateSplatObj(bool) {}

void OVTerrainBlock::AddAsyncSplatObj(int, int, int) {}

void OVTerrainBlock::SetBlockActive(bool active) {
    if (mObj && mObj->activeSelf() != active) mObj->SetActive(active);
}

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

void OVTerrainBlock::SafeDelete() {
    if (mObj) Platform::Destroy(mObj);
    mObj = {};
    mObjTransform = nullptr;
    for (auto& t : maGPUAlphaControlTexture)
        if (t) Platform::DestroyAsset(*t);
    maGPUAlphaControlTexture.clear();
}

}  // namespace OrvaneEngine
