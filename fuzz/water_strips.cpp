// River and road nodes come from map files: any bytes decode into nodes (any floats, counts and
// widths) and strip parameters. The samplers, the corner smoothing, every river strip builder and
// the road strips must run without a crash, and nothing they hand back may pass the sample and
// vertex caps.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RiverMesh.h"
#include "OrvaneEngine/water/RoadMesh.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"

using namespace OrvaneEngine;
using Platform::Vec3;

namespace {

// Small caps keep a run short; the checks are the same as at the shipped ones.
constexpr int64_t kSampleCap = 5000;
constexpr int64_t kVertexCap = 50000;
constexpr size_t kMaxNodes = 64;

struct Reader {
    const uint8_t* p;
    size_t left;
    template <class T>
    T Get() {
        T v{};
        if (left >= sizeof(T)) {
            std::memcpy(&v, p, sizeof(T));
            p += sizeof(T);
            left -= sizeof(T);
        } else {
            left = 0;
        }
        return v;
    }
    Vec3 GetVec3() {
        const float x = Get<float>(), y = Get<float>();
        return {x, y, Get<float>()};
    }
};

template <class P>
void CheckSamples(const std::shared_ptr<std::vector<P>>& out, size_t nodes) {
    if (nodes < 2) {
        if (out) __builtin_trap();
        return;
    }
    if (out && (out->empty() || static_cast<int64_t>(out->size()) > kSampleCap)) __builtin_trap();
}

void CheckMesh(const RiverMesh& strip) {
    const auto& mesh = strip.GetMesh();
    if (!mesh) return;
    const size_t n = static_cast<size_t>(mesh->vertexCount());
    if (static_cast<int64_t>(n) > kVertexCap) __builtin_trap();
    if (mesh->uv().size() != n || mesh->normals().size() != n || mesh->colors32().size() != n) __builtin_trap();
    for (int i : mesh->triangles())
        if (i < 0 || static_cast<size_t>(i) >= n) __builtin_trap();
}

// One builder over the samples with the decoded chunk and fades, built again with a second
// segment count (a refused build keeps the mesh it had), then the alpha steps.
void Run(RiverMesh& strip, const RiverMesh::Samples& samples, int32_t nStart, int32_t nEnd, int32_t nextSegments,
         float alpha) {
    strip.Create(nullptr, samples, nStart, nEnd);
    CheckMesh(strip);
    strip.m_nSegments = nextSegments;
    strip.Create(nullptr, samples, nStart, nEnd);
    CheckMesh(strip);
    strip.UpdateAlpha(samples, strip.m_vAlphaDisStart, strip.m_vAlphaDisEnd);
    strip.SetAlpha(alpha);
    CheckMesh(strip);
    strip.Destroy();
}

// A road strip over the road line: refused, or the layout its settings promise, fades in place.
void RunRoad(const std::shared_ptr<Road::RoadPara>& para, const RoadMesh::Samples& samples, int32_t nStart,
             int32_t nEnd, float alpha) {
    RoadMesh strip(para);
    strip.Create(nullptr, samples, nStart, nEnd);
    if (const auto& mesh = strip.GetMesh()) {
        const int64_t S = para->nSegments >= 2 ? para->nSegments : 1;
        const int64_t k = int64_t(strip.m_nEnd) - strip.m_nStart;
        const size_t n = static_cast<size_t>(mesh->vertexCount());
        if (k <= 0 || strip.m_nStart < 0 || size_t(strip.m_nEnd) > samples.size()) __builtin_trap();
        if (int64_t(n) != k * (S + 1) || int64_t(n) > kVertexCap) __builtin_trap();
        if (mesh->uv().size() != n || mesh->normals().size() != n || mesh->colors32().size() != n) __builtin_trap();
        if (int64_t(mesh->triangles().size()) != (k - 1) * S * 6) __builtin_trap();
        for (int i : mesh->triangles())
            if (i < 0 || static_cast<size_t>(i) >= n) __builtin_trap();
        strip.UpdateAlpha(samples, para->vAlphaDis2, para->vAlphaDis1);
        strip.SetAlpha(alpha);
        if (mesh->colors32().size() != n) __builtin_trap();
    }
    (void)strip.GetNarrow(alpha, para->fWidth);
    strip.Destroy();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = [] {
        Platform::MainThreadQueue::SetMainThread();
        Platform::Log::SetEnabled(false);
        BezierUtils::MaxSamples = kSampleCap;
        RiverMesh::MaxVertices = kVertexCap;
        return true;
    }();
    (void)ready;
    Reader in{data, size};

    // Parameters first, then the nodes to the end of the input.
    const uint8_t flags = in.Get<uint8_t>();
    River::RiverPara para;
    para.nSegments = in.Get<int32_t>();
    para.fWidth = in.Get<float>();
    para.fRandomWidth = in.Get<float>();
    para.fDepth = in.Get<float>();
    para.fEdgeWidth = in.Get<float>();
    para.fEdgeRaise = in.Get<float>();
    para.vAlphaDis1 = in.GetVec3();
    para.vAlphaDis2 = in.GetVec3();
    para.bUVSwap = flags & 1;
    para.bClipRiverBed = flags & 2;
    para.bEdgeWidthScaleByNode = flags & 4;
    RiverManager::MeshColliderEnable = flags & 8;
    const float fNodeRandomWidth = in.Get<float>();
    const float fAddDis = in.Get<float>();
    const float fCornerAngle = in.Get<float>();
    const int32_t curveSegments = in.Get<int32_t>();
    const int32_t nStart = in.Get<int32_t>();
    const int32_t nEnd = in.Get<int32_t>();
    const float alpha = in.Get<float>();
    const int32_t nextSegments = in.Get<int32_t>();

    std::vector<River::NodeInfo> river;
    std::vector<Road::NodeInfo> road;
    std::vector<Vec3> points;
    while (in.left > 0 && river.size() < kMaxNodes) {
        River::NodeInfo node;
        node.vPos = in.GetVec3();
        node.nSegment = in.Get<int32_t>();
        node.fLWidth = in.Get<float>();
        node.fRWidth = in.Get<float>();
        river.push_back(node);
        road.push_back({node.vPos, node.nSegment});
        points.push_back(node.vPos);
    }

    CheckSamples(BezierUtils::GetBeizerList(points, curveSegments), points.size());
    if (points.size() >= 3) {
        const auto one = BezierUtils::GetBeizerList(points[0], points[1], points[2], curveSegments);
        if (static_cast<int64_t>(one.size()) > kSampleCap) __builtin_trap();
    }
    const auto roadSamples = BezierUtils::GetRoadBeizerList(road);
    CheckSamples(roadSamples, road.size());
    const auto smooth = BezierUtils::SmoothRoadCorner(roadSamples, fAddDis, fCornerAngle);
    if (roadSamples && smooth != roadSamples && smooth->size() > roadSamples->size() * 3) __builtin_trap();

    if (smooth) {  // the road strips, with the river's settings where the two share them
        auto roadPara = std::make_shared<Road::RoadPara>();
        roadPara->fWidth = para.fWidth;
        roadPara->fRandomWidth = para.fRandomWidth;
        roadPara->nSegments = para.nSegments;
        roadPara->bUVSwap = para.bUVSwap;
        roadPara->fRaise = para.fEdgeRaise;
        roadPara->bNarrowDis = flags & 16;
        roadPara->vNarrowDis1 = {para.vAlphaDis1.x, para.vAlphaDis1.z};
        roadPara->vNarrowDis2 = {para.vAlphaDis2.x, para.vAlphaDis2.z};
        roadPara->bAlphaDis = flags & 32;
        roadPara->vAlphaDis1 = para.vAlphaDis1;
        roadPara->vAlphaDis2 = para.vAlphaDis2;
        RunRoad(roadPara, *smooth, nStart, nEnd, alpha);
    }

    const auto samples = BezierUtils::GetRiverBeizerList(river, fNodeRandomWidth);
    CheckSamples(samples, river.size());
    for (const Vec3& p : points) {
        const float v = NoiseUtilsFast::PerlinNoise(p.x, p.y, p.z) + NoiseUtils::PerlinNoise(p.x, p.z);
        if (std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && !std::isfinite(v)) __builtin_trap();
    }
    if (!samples) {
        Platform::Player::Reset();  // the road strip's object too
        return 0;
    }

    RiverMesh water(para);
    Run(water, *samples, nStart, nEnd, nextSegments, alpha);
    water.CreateOneSegment(*samples, nStart, nEnd);
    CheckMesh(water);
    water.Destroy();
    RiverEdgeMesh bank(para);
    Run(bank, *samples, nStart, nEnd, nextSegments, alpha);
    bank.CreateEdgeSegment(*samples, nStart, nEnd, para.nSegments, para.fWidth, para.fEdgeWidth);
    CheckMesh(bank);
    bank.Destroy();
    Platform::Player::Reset();  // no frames run here: drop what the strips' objects queued
    return 0;
}
