/*
 * Builds the meshes of a river's water strip and its banks from line samples. Both Create methods
 * make the scene object, choose a cross-section and hand it to Build, which lays one row of
 * vertices per sample and joins neighbouring rows with triangles. The row size, m_nSegments + 1,
 * and the range m_nStart to m_nEnd are shared state: fading and block lookup use them to find
 * their way in the finished mesh. Fades therefore have to follow a build.
 */
#include "OrvaneEngine/water/RiverMesh.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Physics/Physics.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Vec3;
using VMU = VectorMathUtils;

// Build compares its vertex count with this before allocating anything.
int64_t RiverMesh::MaxVertices = 4000000;

RiverMesh::RiverMesh(const River::RiverPara& para)
    : m_fWidth(para.fWidth),
      m_fRandomWidth(para.fRandomWidth),
      m_nSegments(para.nSegments),
      m_bUVSwap(para.bUVSwap),
      m_vAlphaDisStart(para.vAlphaDis1),
      m_vAlphaDisEnd(para.vAlphaDis2),
      m_fRaise(para.fDepth) {}

RiverMesh::RiverMesh(float fWidth, int32_t nSegments, float fRaise)
    : m_fWidth(fWidth), m_fRandomWidth(0), m_nSegments(nSegments), m_fRaise(fRaise) {}

// The material is remembered even without an object, but reaches the renderer only when one
// exists, so Create calls MakeObject first.
void RiverMesh::SetMaterial(const MaterialPtr& material) {
    m_pMaterial = material;
    if (!material || !m_pObj) return;
    if (auto r = m_pObj->GetComponent<Platform::MeshRenderer>()) {
        r->shadowCastingMode = Platform::ShadowCastingMode::Off;
        r->sharedMaterial = material;
    }
}

void RiverMesh::MakeObject() {
    if (m_pObj) return;
    m_pObj = Platform::SceneObject::Create("Mesh");
    m_pObj->AddComponent<Platform::MeshFilter>();
    m_pObj->AddComponent<Platform::MeshRenderer>();
}

Platform::Ref<Platform::SceneObject> RiverMesh::Create(const MaterialPtr& material, const Samples& samples,
                                                       int32_t nStart, int32_t nEnd) {
    MakeObject();
    SetMaterial(material);
    auto filter = m_pObj->GetComponent<Platform::MeshFilter>();
    // Picks up the mesh already on the filter, so that Build can destroy it when it makes the
    // replacement.
    m_pMesh = filter->sharedMesh;
    if (m_nSegments < 2) {
        CreateOneSegment(samples, nStart, nEnd, m_fWidth);
    } else {
        CreateMultSegment(samples, nStart, nEnd, m_fWidth, 0);
    }
    // Build makes a new mesh object, so the filter has to be pointed at it. After a refused build
    // this puts the old one back.
    filter->sharedMesh = m_pMesh;
    // Runs after the build because the fade rewrites the alpha of finished vertex colours.
    if (m_vAlphaDisStart.x > 0 || m_vAlphaDisStart.y > 0 || m_vAlphaDisEnd.x > 0 || m_vAlphaDisEnd.y > 0)
        UpdateAlpha(samples, m_vAlphaDisStart, m_vAlphaDisEnd);
    if (RiverManager::MeshColliderEnable) {
        m_pObj->tag = "River";
        auto collider = m_pObj->GetOrAddComponent<Platform::MeshCollider>();
        collider->sharedMesh = m_pMesh;
    }
    return m_pObj;
}

// True when the flat step from prev to pos turns 60 degrees or more away from dir, as 0.5 is the
// cosine of 60. With dir (1,0,0), a step of (1,0,1) gives 0.71 and is fine, while (1,0,2) gives
// 0.45 and counts as folded back.
bool RiverMesh::CheckPos(const Vec3& pos, const Vec3& prev, const Vec3& dir) {
    Vec3 d = VMU::Sub(pos, prev);
    d.y = 0;
    return VMU::Dot(dir, VMU::Normalize(d)) <= 0.5;
}

// Lays m quads across, so m + 1 vertices per sample. Node widths become section widths as scale *
// width + add, while the width argument itself serves the texture coordinates. On false, the mesh
// and the stored range are left as they were.
bool RiverMesh::Build(const Samples& samples, int32_t nStart, int32_t nEnd, int32_t m, float width, float scale,
                      float add, float edge, int32_t a, Section section, bool bank) {
    const int64_t n = static_cast<int64_t>(samples.size());
    // The range is half open and clamped to the samples. The 64-bit counts keep the product below
    // from overflowing before it meets the cap.
    const int64_t s = std::clamp<int64_t>(nStart, 0, n), e = std::clamp<int64_t>(nEnd, 0, n);
    const int64_t count = e - s;
    if (count <= 0) return false;
    const int64_t per = int64_t(m) + 1;
    // With m = 5 a row has 6 vertices: at the default cap 666,666 samples give 3,999,996 and pass,
    // and one more gives 4,000,002 and is refused.
    if (count * per > MaxVertices) {
        Platform::Log::Error("River strip of " + std::to_string(count * per) + " vertices is above the cap of " +
                             std::to_string(MaxVertices) + ": not built");
        return false;
    }
    // Stored after the cap check, so a refused build does not shift the range away from the mesh
    // still in use.
    m_nStart = static_cast<int32_t>(s);
    m_nEnd = static_cast<int32_t>(e);
    const size_t nv = static_cast<size_t>(count * per);
    std::vector<Vec3> vertices(nv);
    std::vector<Platform::Color32> colors(nv, Platform::Color32(255, 255, 255, 255));
    std::vector<Vec3> normals(nv, Vec3(0, 1, 0));
    std::vector<Platform::Vec4> tangents(nv, Platform::Vec4(1, 0, 0, 1));
    std::vector<Platform::Vec2> uv(nv);
    std::vector<float> across(static_cast<size_t>(per));
    const bool divide = std::fabs(width) > 1e-5f;
    for (int64_t i = s; i < e; ++i) {
        // The last sample looks back; a line of one sample has no direction (it collapses).
        Vec3 dir;
        // Looks ahead in the full sample list, not just in this range, so the last row of a chunk
        // gets the same direction as that sample would in the next chunk.
        if (i + 1 < n) {
            dir = VMU::Sub(samples[size_t(i + 1)].vPos, samples[size_t(i)].vPos);
        } else if (n >= 2) {
            dir = VMU::Sub(samples[size_t(n - 1)].vPos, samples[size_t(n - 2)].vPos);
        }
        dir.y = 0;
        dir = VMU::Normalize(dir);
        // The flat direction turned by a quarter: heading (0,0,1) gives (-1,0,0). Left widths go
        // along side, right widths against it.
        const Vec3 side{-dir.z, 0, dir.x};
        const auto& smp = samples[size_t(i)];
        Vec3 c = smp.vPos;
        c.y += m_fRaise;
        float wL = scale * smp.fLWidth + add, wR = scale * smp.fRWidth + add;
        // The variation comes from the position, not from a random generator, so rebuilding the
        // same line gives the same banks.
        if (m_fRandomWidth > 0) {
            wL += m_fRandomWidth * std::sin(c.x + c.z);
            wR += m_fRandomWidth * std::cos(c.x + c.z);
        }
        const size_t base = size_t((i - s) * per);
        section(c, side, wL, wR, m, edge, a, &vertices[base], across.data());
        // On the inner side of a tight bend a new row can run backwards. Such a vertex is pinned
        // to the one before it, which may itself be pinned, so a run of them collapses to one
        // point instead of crossing over. The first row has nothing to compare with.
        if (i > s) {
            for (int64_t j = 0; j < per; ++j) {
                const Vec3& prev = vertices[base - size_t(per) + size_t(j)];
                if (CheckPos(vertices[base + size_t(j)], prev, dir)) vertices[base + size_t(j)] = prev;
            }
        }
        // The texture repeats once per width travelled: distance 10 at width 4 gives 2.5.
        // Near-zero widths use the plain distance to avoid the division.
        const float along = divide ? smp.fDis / width : smp.fDis;
        for (int64_t j = 0; j < per; ++j) {
            const float t = across[size_t(j)];
            uv[base + size_t(j)] = m_bUVSwap ? Platform::Vec2(along, t) : Platform::Vec2(t, along);
        }
    }
    if (bank) {
        // Across by distance from the outer left vertex, after the fold-backs moved them.
        for (size_t base = 0; base < nv; base += size_t(per)) {
            // Replaces the zeros BankSection put in across. A row whose outer vertices coincide
            // has no length to divide by and gets 0.
            const float full = VMU::Distance(vertices[base + size_t(per) - 1], vertices[base]);
            for (int64_t j = 0; j < per; ++j) {
                const float t = full > 0 ? VMU::Distance(vertices[base + size_t(j)], vertices[base]) / full : 0;
                if (m_bUVSwap) {
                    uv[base + size_t(j)].y = t;
                } else {
                    uv[base + size_t(j)].x = t;
                }
            }
        }
    }
    std::vector<int> triangles;
    // Banks draw 4 of their 5 quads, at 6 indices each.
    triangles.reserve(size_t((count - 1) * (bank ? 4 : m) * 6));
    for (int64_t r = 0; r + 1 < count; ++r) {
        for (int64_t q = 0; q < m; ++q) {
            if (bank && q == 2) continue;  // the river bed stays open
            // ia and ib are the same column in this row and the next. With 2 vertices per row the
            // first quad is 0, 2, 1 and 1, 2, 3; keep this winding, or the faces turn over.
            const int ia = int(r * per + q), ib = int((r + 1) * per + q);
            triangles.insert(triangles.end(), {ia, ib, ia + 1, ia + 1, ib, ib + 1});
        }
    }
    // The old mesh is released only once the new data is complete, so the early returns above
    // leave it usable.
    if (m_pMesh) Platform::DestroyAsset(*m_pMesh);
    m_pMesh = std::make_shared<Platform::Mesh>();
    m_pMesh->SetVertices(std::move(vertices));
    m_pMesh->colors32(colors);
    m_pMesh->SetNormals(normals);
    m_pMesh->SetTangents(tangents);
    m_pMesh->SetUVs(uv);
    m_pMesh->SetTriangles(triangles);
    return true;
}

namespace {

// Expects half widths, since it places the edges at the full wL and wR.
void OneSection(const Vec3& c, const Vec3& side, float wL, float wR, int32_t, float, int32_t, Vec3* out,
                float* across) {
    out[0] = VMU::Add(c, VMU::Mul(side, wL));
    out[1] = VMU::Sub(c, VMU::Mul(side, wR));
    across[0] = 0;
    across[1] = 1;
}

// Expects full widths and halves them through t, which runs from 0 at the left edge to 1 at the
// right. With S = 4 and both widths 4, the offsets are 2, 1, 0, -1 and -2. Left and right are
// scaled separately, so unequal widths still meet at the centre.
void MultSection(const Vec3& c, const Vec3& side, float wL, float wR, int32_t S, float, int32_t, Vec3* out,
                 float* across) {
    for (int32_t j = 0; j <= S; ++j) {
        const float t = static_cast<float>(j) / static_cast<float>(S);
        if (t < 0.5f) {
            out[j] = VMU::Add(c, VMU::Mul(side, wL * (0.5f - t)));
        } else if (t > 0.5f) {
            out[j] = VMU::Sub(c, VMU::Mul(side, wR * (t - 0.5f)));
        } else {
            out[j] = c;
        }
        across[j] = t;
    }
}

// Six points: outer bank, water edge and inner line on the left, then the same mirrored. The
// parameter a is the water strip's segment count, so the inner lines fall on that strip's first
// and last inner vertices. With a = 4, both widths 4 and edge 1, the offsets are 3, 2, 1, -1, -2
// and -3.
void BankSection(const Vec3& c, const Vec3& side, float wL, float wR, int32_t, float edge, int32_t a, Vec3* out,
                 float* across) {
    const float hL = wL / 2, hR = wR / 2;
    out[0] = VMU::Add(c, VMU::Mul(side, hL + edge));
    out[1] = VMU::Add(c, VMU::Mul(side, hL));
    if (a >= 2) {
        const float fa = static_cast<float>(a);
        out[2] = VMU::Add(c, VMU::Mul(side, (0.5f - 1 / fa) * wL));
        out[3] = VMU::Sub(c, VMU::Mul(side, ((fa - 1) / fa - 0.5f) * wR));
    } else {  // a water strip without inner lines: its edges
        out[2] = out[1];
        out[3] = VMU::Sub(c, VMU::Mul(side, hR));
    }
    out[4] = VMU::Sub(c, VMU::Mul(side, hR));
    out[5] = VMU::Sub(c, VMU::Mul(side, hR + edge));
    std::fill(across, across + 6, 0.0f);
}

}  // namespace

void RiverMesh::CreateOneSegment(const Samples& samples, int32_t nStart, int32_t nEnd, float width) {
    // Half the width is the scale because OneSection does no halving.
    Build(samples, nStart, nEnd, 1, width, width / 2, 0, 0, 0, OneSection, false);
}

void RiverMesh::CreateMultSegment(const Samples& samples, int32_t nStart, int32_t nEnd, float width, float edge) {
    if (m_nSegments < 1) return;  // no section to lay
    // The edge is doubled because MultSection halves widths; each side then grows by exactly edge.
    Build(samples, nStart, nEnd, m_nSegments, width, width, 2 * edge, edge, 0, MultSection, false);
}

void RiverEdgeMesh::CreateEdgeSegment(const Samples& samples, int32_t nStart, int32_t nEnd, int32_t nSegments,
                                      float width, float edge) {
    // Has to match the six vertices per row laid below, as UpdateAlpha and GetBlockIndex derive
    // the row size from it. The water strip's own count arrives by value in nSegments and is
    // unaffected.
    m_nSegments = 5;
    Build(samples, nStart, nEnd, 5, width, width, 0, edge, nSegments, BankSection, true);
}

RiverEdgeMesh::RiverEdgeMesh(const River::RiverPara& para) : RiverMesh(para) {
    m_fEdgeWidth = para.fEdgeWidth;
    // Overrides the depth set by the base constructor; banks have their own height above the
    // samples.
    m_fRaise = para.fEdgeRaise;
    m_bClipRiverBed = para.bClipRiverBed;
    m_bEdgeWidthScaleByNode = para.bEdgeWidthScaleByNode;
}

Platform::Ref<Platform::SceneObject> RiverEdgeMesh::Create(const MaterialPtr& material, const Samples& samples,
                                                           int32_t nStart, int32_t nEnd) {
    MakeObject();
    SetMaterial(material);
    auto filter = m_pObj->GetComponent<Platform::MeshFilter>();
    m_pMesh = filter->sharedMesh;
    // When scaling by node, the edge width joins the width and is multiplied by the node's width;
    // otherwise it is added unscaled on each side. For width 4, edge 2 and node widths of 1.5, the
    // total is 9 with scaling and 10 without.
    const float width = m_bEdgeWidthScaleByNode ? m_fWidth + m_fEdgeWidth : m_fWidth;
    const float edge = m_bEdgeWidthScaleByNode ? 0 : m_fEdgeWidth;
    if (m_bClipRiverBed) {
        CreateEdgeSegment(samples, nStart, nEnd, m_nSegments, width, edge);
    } else {
        CreateMultSegment(samples, nStart, nEnd, width, edge);
    }
    filter->sharedMesh = m_pMesh;
    if (m_vAlphaDisStart.x > 0 || m_vAlphaDisStart.y > 0 || m_vAlphaDisEnd.x > 0 || m_vAlphaDisEnd.y > 0)
        UpdateAlpha(samples, m_vAlphaDisStart, m_vAlphaDisEnd);
    return m_pObj;
}

uint8_t RiverMesh::AlphaByte(float a) {
    const float v = a * 255;
    // Converting a float outside the int32 range is undefined, so such values, infinities and NaN
    // leave here first.
    if (!std::isfinite(v) || v >= 2147483648.0f || v < -2147483648.0f) return 255;  // no fade
    // Truncates and keeps the low eight bits: 0.5 gives 127, and 1.5 wraps to 126 instead of
    // stopping at 255.
    return static_cast<uint8_t>(static_cast<uint32_t>(static_cast<int32_t>(v)) & 255u);
}

float RiverMesh::GetAlpha(float fDis, float fMaxDis, float t) const {
    return StripUtils::EdgeAlpha(m_vAlphaDisStart, m_vAlphaDisEnd, fDis, fMaxDis, t);
}

void RiverMesh::UpdateAlpha(const Samples& samples, const Vec3& start, const Vec3& end) {
    // Stored before the fade because GetAlpha reads the fields, not the arguments.
    m_vAlphaDisStart = start;
    m_vAlphaDisEnd = end;
    if (!m_pMesh || samples.empty() || m_nSegments < 0) return;
    auto colors = m_pMesh->colors32();
    StripUtils::FadeVertices(samples, m_nStart, m_nEnd, m_nSegments, colors,
                             [this](float fDis, float fMax, float t) { return AlphaByte(GetAlpha(fDis, fMax, t)); });
    m_pMesh->colors32(colors);
}

// Gives the whole mesh one alpha, overwriting an earlier fade. The fade distances are kept.
void RiverMesh::SetAlpha(float a) {
    if (!m_pMesh) return;
    auto colors = m_pMesh->colors32();
    const uint8_t b = AlphaByte(a);
    for (auto& c : colors) c.a = b;
    m_pMesh->colors32(colors);
}

// Adds the blocks under the strip's outer vertices to list, without duplicates and without
// clearing it first. False means there was no mesh to look at.
bool RiverMesh::GetBlockIndex(std::vector<int64_t>& list, const TerrainUtil& terrain) const {
    if (!m_pMesh || m_pMesh->vertices().empty()) return false;
    const auto& v = m_pMesh->vertices();
    const int32_t S = m_nSegments;
    for (size_t i = 0; i < v.size(); ++i) {
        // Rows hold S + 1 vertices, so remainders 0 and S are the two borders. Below two segments
        // a row is nothing but borders, and no vertex is skipped.
        if (S >= 2) {
            const size_t r = i % (size_t(S) + 1);
            if (r != 0 && r != size_t(S)) continue;
        }
        const int64_t id = terrain.GetTheCurrentMapIndex(v[i].x, v[i].z);
        if (std::find(list.begin(), list.end(), id) == list.end()) list.push_back(id);
    }
    return true;
}

bool RiverMesh::CheckInBlock(TerrainUtil& terrain, int64_t id) {
    // Gathered on the first call and reused afterwards, so that call should come after the mesh is
    // built.
    if (!m_listBlock) {
        m_listBlock = std::make_unique<std::vector<int64_t>>();
        GetBlockIndex(*m_listBlock, terrain);
    }
    // A negative id asks a different question: whether the terrain accepts at least one of the
    // strip's blocks.
    if (id >= 0) return std::find(m_listBlock->begin(), m_listBlock->end(), id) != m_listBlock->end();
    for (int64_t b : *m_listBlock)
        if (terrain.CheckBlockIsOK(b)) return true;
    return false;
}

void RiverMesh::RefuseMeshCollider() {
    if (!RiverManager::MeshColliderEnable || !m_pObj) return;
    // A build replaces the mesh object, so an existing collider has to be given the new one. No
    // collider is added here.
    if (auto collider = m_pObj->GetComponent<Platform::MeshCollider>()) collider->sharedMesh = m_pMesh;
}

void RiverMesh::Destroy() { StripUtils::DestroyChunk(m_pMesh, m_pObj); }

}  // namespace OrvaneEngine
