/*
 * Builds one chunk of road geometry from a run of the road's samples and keeps its mesh, material
 * and collider up to date. Create makes the scene object on first use, lets Build lay rows of
 * vertices across the line and join them with triangles, then applies the end fades and the
 * optional collider. Build records the run it used, and UpdateAlpha relies on that range to match
 * colours to vertices. Directions and total length come from the whole line, not the chunk, so
 * only the road's real ends narrow or fade.
 */
#include "OrvaneEngine/water/RoadMesh.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Vec3;
using VMU = VectorMathUtils;

// Copies the shape values, so a later edit of the record does not reach this chunk's width or
// segments by itself. The record is also kept, and Create reads its alpha settings afresh. A null
// record leaves the defaults.
RoadMesh::RoadMesh(const std::shared_ptr<Road::RoadPara>& para) : m_pPara(para) {
    if (!para) return;
    m_fWidth = para->fWidth;
    m_fRandomWidth = para->fRandomWidth;
    m_nSegments = para->nSegments;
    m_bUVSwap = para->bUVSwap;
    m_bNarrowDis = para->IsNarrowDis();
    m_vNarrowDis1 = para->vNarrowDis1;
    m_vNarrowDis2 = para->vNarrowDis2;
    m_vAlphaDisStart = para->vAlphaDis1;
    m_vAlphaDisEnd = para->vAlphaDis2;
    m_fRaise = para->fRaise;
}

// Leaves m_pPara empty, so Create applies no end fade to such a chunk.
RoadMesh::RoadMesh(float fWidth, int32_t nSegments, float fRaise)
    : m_fWidth(fWidth), m_fRandomWidth(0), m_nSegments(nSegments), m_fRaise(fRaise) {}

void RoadMesh::SetMaterial(const MaterialPtr& material) {
    // Remembered even before the object exists. A null material leaves the renderer with the one
    // it had.
    m_pMaterial = material;
    if (!material || !m_pObj) return;
    if (auto r = m_pObj->GetComponent<Platform::MeshRenderer>()) {
        r->shadowCastingMode = Platform::ShadowCastingMode::Off;
        r->sharedMaterial = material;
    }
}

Platform::Ref<Platform::SceneObject> RoadMesh::Create(const MaterialPtr& material, const Samples& samples,
                                                      int32_t nStart, int32_t nEnd) {
    if (!m_pObj) {
        m_pObj = Platform::SceneObject::Create("Mesh");
        m_pObj->AddComponent<Platform::MeshFilter>();
        m_pObj->AddComponent<Platform::MeshRenderer>();
    }
    SetMaterial(material);
    auto filter = m_pObj->GetComponent<Platform::MeshFilter>();
    // Picks up the mesh from an earlier Create on the same object, so that Build can release it
    // when it makes a new one. If Build gives up, this same mesh goes back to the filter below.
    m_pMesh = filter->sharedMesh;
    if (m_nSegments < 2) {
        CreateOneSegment(samples, nStart, nEnd);
    } else {
        CreateMultSegment(samples, nStart, nEnd);
    }
    filter->sharedMesh = m_pMesh;
    // Has to come after the mesh is built, since it rewrites the alpha of the vertex colours that
    // Build sets to 255.
    if (m_pPara && m_pPara->IsAlphaDis()) UpdateAlpha(samples, m_pPara->vAlphaDis1, m_pPara->vAlphaDis2);
    if (RoadManager::MeshColliderEnable) {
        m_pObj->tag = "Road";
        m_pObj->GetOrAddComponent<Platform::MeshCollider>()->sharedMesh = m_pMesh;
    }
    return m_pObj;
}

void RoadMesh::CreateOneSegment(const Samples& samples, int32_t nStart, int32_t nEnd) {
    Build(samples, nStart, nEnd, 1, false);
}

void RoadMesh::CreateMultSegment(const Samples& samples, int32_t nStart, int32_t nEnd) {
    // Guards direct calls: Build divides by the segment count.
    if (m_nSegments < 1) return;  // no cross-section to lay
    Build(samples, nStart, nEnd, m_nSegments, true);
}

// Rises linearly from a.y at the start to 1 at distance a.x, and falls to b.y over the last b.x.
// With a = (10, 0.2), distance 5 gives 0.2 + 0.8 * 5 / 10 = 0.6. With b = (20, 0.5) on a road of
// 100, distance 90 gives 0.5 + 10 * 0.5 / 20 = 0.75. The start wins where the two ranges overlap,
// and a zero a.x never reaches the division because distances start at 0.
float RoadMesh::GetNarrow(float fDis, float fMaxDis) const {
    const Platform::Vec2& a = m_vNarrowDis1;
    const Platform::Vec2& b = m_vNarrowDis2;
    if (fDis < a.x) return a.y + (1 - a.y) * fDis / a.x;
    if (fMaxDis < fDis + b.x) return b.y + (fMaxDis - fDis) * (1 - b.y) / b.x;
    return 1;
}

bool RoadMesh::Build(const Samples& samples, int32_t nStart, int32_t nEnd, int32_t S, bool mult) {
    const int64_t n = static_cast<int64_t>(samples.size());
    // The run is half open, [s, e), and is clamped to the samples, so an end past the line is cut
    // back and an inverted run gives a count of zero or less.
    const int64_t s = std::clamp<int64_t>(nStart, 0, n), e = std::clamp<int64_t>(nEnd, 0, n);
    const int64_t count = e - s;
    if (count <= 0) return false;
    const int64_t per = int64_t(S) + 1;
    // Computed in 64 bits so that a huge segment count cannot wrap round and slip under the cap.
    // Nothing has been changed yet, so the old mesh survives a refusal.
    if (count * per > RiverMesh::MaxVertices) {
        Platform::Log::Error("Road strip of " + std::to_string(count * per) + " vertices is above the cap of " +
                             std::to_string(RiverMesh::MaxVertices) + ": not built");
        return false;
    }
    m_nStart = static_cast<int32_t>(s);
    m_nEnd = static_cast<int32_t>(e);
    // Length of the whole line, not of this run; otherwise an inner chunk would narrow at its own
    // edges.
    const float fMaxDis = samples[size_t(n - 1)].fDis;
    const size_t nv = static_cast<size_t>(count * per);
    std::vector<Vec3> vertices(nv);
    std::vector<Platform::Color32> colors(nv, Platform::Color32(255, 255, 255, 255));
    std::vector<Vec3> normals(nv, Vec3(0, 1, 0));
    std::vector<Platform::Vec2> uv(nv);
    const bool divide = std::fabs(m_fWidth) > 1e-5f;
    for (int64_t i = s; i < e; ++i) {
        const auto& smp = samples[size_t(i)];
        Vec3 P = smp.vPos;
        P.y += m_fRaise;
        // The last sample of the line looks back; a line of one sample has no direction.
        Vec3 D;
        // Tests against n, not e, so the last row of a chunk looks on to the next chunk's sample
        // and gets the direction that sample has on the full line.
        if (i + 1 < n) {
            D = VMU::Sub(samples[size_t(i + 1)].vPos, P);
        } else if (n >= 2) {
            D = VMU::Sub(P, samples[size_t(n - 2)].vPos);
        }
        // Flattening keeps the rows level and also removes the raise, which was added to P but not
        // to the neighbouring sample.
        D.y = 0;
        D = VMU::Normalize(D);
        const Vec3 L = VMU::Cross(D, Vec3(0, 1, 0));
        float h = m_fWidth * 0.5f;
        // Noise is sampled at the world position, so the same point gets the same width whichever
        // chunk it is built in.
        if (m_fRandomWidth > 0) h += NoiseUtilsFast::PerlinNoise(P.x, P.z, 0) * m_fRandomWidth;
        if (m_bNarrowDis) h *= GetNarrow(smp.fDis, fMaxDis);
        const size_t base = size_t((i - s) * per);
        const Vec3 left = VMU::Add(P, VMU::Mul(L, h));
        const Vec3 right = VMU::Sub(P, VMU::Mul(L, h));
        if (!mult) {
            vertices[base] = left;
            vertices[base + 1] = right;
        } else {
            const Vec3 A = VMU::Normalize(VMU::Sub(right, left));
            // Spaces S + 1 points evenly from left to right: with h = 2.5 and S = 4 they lie 1.25
            // apart.
            for (int64_t j = 0; j <= S; ++j)
                vertices[base + size_t(j)] = VMU::Add(left, VMU::Mul(A, 2 * h * (float(j) / float(S))));
        }
        // Dividing by the width repeats the texture once per road width of length: at distance 20
        // on a road 5 wide the value is 4. A width near zero uses the plain distance instead.
        const float along = divide ? smp.fDis / m_fWidth : smp.fDis;
        for (int64_t j = 0; j <= S; ++j) {
            const float t = float(j) / float(S);
            uv[base + size_t(j)] = m_bUVSwap ? Platform::Vec2(along, t) : Platform::Vec2(t, along);
        }
    }
    std::vector<int> triangles;
    triangles.reserve(size_t((count - 1) * S * 6));
    for (int64_t r = 0; r + 1 < count; ++r) {
        for (int64_t c = 0; c < S; ++c) {
            const int b = int(r * per + c), P1 = int(per);
            // Two triangles per quad, between row r and the next. With S = 1 the first quad is 0,
            // 2, 1 and 1, 2, 3. A run of one sample has vertices but no triangles.
            triangles.insert(triangles.end(), {b, b + P1, b + 1, b + 1, b + P1, b + P1 + 1});
        }
    }
    // The old mesh is released only now, when its replacement is certain.
    if (m_pMesh) Platform::DestroyAsset(*m_pMesh);
    m_pMesh = std::make_shared<Platform::Mesh>();
    m_pMesh->SetVertices(std::move(vertices));
    m_pMesh->colors32(colors);
    m_pMesh->SetNormals(normals);
    m_pMesh->SetUVs(uv);
    m_pMesh->SetTriangles(triangles);
    return true;
}

float RoadMesh::GetAlpha(float fDis, float fMaxDis, float s) const {
    return StripUtils::EdgeAlpha(m_vAlphaDisStart, m_vAlphaDisEnd, fDis, fMaxDis, s);
}

// Stores the new fades first because GetAlpha reads them. The colours are fetched, changed and set
// back as a whole; m_nStart and m_nEnd must still be those of the last Build.
void RoadMesh::UpdateAlpha(const Samples& samples, const Vec3& start, const Vec3& end) {
    m_vAlphaDisStart = start;
    m_vAlphaDisEnd = end;
    if (!m_pMesh || samples.empty() || m_nSegments < 0) return;
    auto colors = m_pMesh->colors32();
    StripUtils::FadeVertices(samples, m_nStart, m_nEnd, m_nSegments, colors, [this](float fDis, float fMax, float t) {
        return RiverMesh::AlphaByte(GetAlpha(fDis, fMax, t));
    });
    m_pMesh->colors32(colors);
}

// Gives the whole chunk one alpha, overwriting any end fade until UpdateAlpha runs again.
void RoadMesh::SetAlpha(float a) {
    if (!m_pMesh) return;
    auto colors = m_pMesh->colors32();
    const uint8_t b = RiverMesh::AlphaByte(a);
    for (auto& c : colors) c.a = b;
    m_pMesh->colors32(colors);
}

void RoadMesh::RefuseMeshCollider() {
    if (!RoadManager::MeshColliderEnable || !m_pObj) return;
    // Reassigns the current mesh to an existing collider; adding a collider is left to Create.
    if (auto collider = m_pObj->GetComponent<Platform::MeshCollider>()) collider->sharedMesh = m_pMesh;
}

// Adds the ids of the blocks under the vertices, without duplicates, and keeps what the list
// already holds, so several chunks can fill one list. Vertex positions are used as world
// coordinates, with no object transform applied. False means there was no geometry and the list is
// untouched.
bool RoadMesh::GetBlockIndex(std::vector<int64_t>& list, const TerrainUtil& terrain) const {
    if (!m_pMesh || m_pMesh->vertices().empty()) return false;
    for (const Vec3& v : m_pMesh->vertices()) {
        const int64_t id = terrain.GetTheCurrentMapIndex(v.x, v.z);
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
    return true;
}

void RoadMesh::Destroy() { StripUtils::DestroyChunk(m_pMesh, m_pObj); }

}  // namespace OrvaneEngine
