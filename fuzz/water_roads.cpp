// Road strips over arbitrary settings and samples (the values a road file carries): a build is
// either refused or has the layout its settings promise, every index inside the vertices, and
// fades and blocks stay inside the arrays.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "OrvaneEngine/scene/Streaming/TerrainUtil.h"
#include "OrvaneEngine/water/CurveUtils.h"
#include "OrvaneEngine/water/RoadMesh.h"

namespace {

// Decodes road settings and then nodes from the input, samples the nodes into a line and builds
// one strip over it. A missing mesh counts as a refused build; otherwise the vertex, colour and
// index counts are checked against the settings, and the fades and block lookup run on the result.
// The settings object is shared with the strip, so the checks read the same values it was given.
struct Reader {
    const uint8_t* p;
    size_t n;
    template <typename T>
    T Get() {
        T v{};
        if (n >= sizeof(T)) {
            std::memcpy(&v, p, sizeof(T));
            p += sizeof(T);
            n -= sizeof(T);
        } else {
            // Dropping the remainder keeps later, smaller reads at zero as well: with three bytes
            // left, a float and the byte after it both read as 0.
            n = 0;
        }
        return v;
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace OrvaneEngine;
    Reader r{data, size};
    auto para = std::make_shared<Road::RoadPara>();
    para->fWidth = r.Get<float>();
    para->fRandomWidth = r.Get<float>();
    para->nSegments = r.Get<int8_t>();
    para->bUVSwap = r.Get<uint8_t>() & 1;
    para->bNarrowDis = r.Get<uint8_t>() & 1;
    para->vNarrowDis1 = {r.Get<float>(), r.Get<float>()};
    para->vNarrowDis2 = {r.Get<float>(), r.Get<float>()};
    para->bAlphaDis = r.Get<uint8_t>() & 1;
    para->vAlphaDis1 = {r.Get<float>(), r.Get<float>(), r.Get<float>()};
    para->vAlphaDis2 = {r.Get<float>(), r.Get<float>(), r.Get<float>()};
    para->fRaise = r.Get<float>();
    const int32_t start = r.Get<int16_t>(), end = r.Get<int16_t>();
    const bool corners = r.Get<uint8_t>() & 1;
    const float limit = r.Get<float>();

    // Nodes with small segment counts, sampled as a road is.
    std::vector<Road::NodeInfo> nodes;
    // A node takes 13 bytes, three floats and one segment byte, so a shorter tail is ignored.
    while (r.n >= 13 && nodes.size() < 16) {
        Road::NodeInfo node;
        node.vPos = {r.Get<float>(), r.Get<float>(), r.Get<float>()};
        // The remainder keeps its sign, so counts run from -32 to 32; -100 gives -1.
        node.nSegment = r.Get<int8_t>() % 33;
        nodes.push_back(node);
    }
    auto samples = BezierUtils::GetRoadBeizerList(nodes);
    if (samples && corners) samples = BezierUtils::SmoothRoadCorner(samples, para->fWidth * 0.5f, limit);
    const RoadMesh::Samples line = samples ? *samples : RoadMesh::Samples{};

    RoadMesh m(para);
    m.Create(nullptr, line, start, end);
    if (const auto& mesh = m.GetMesh()) {
        // Fewer than two segments, negative counts included, are built as a single one.
        const int64_t S = para->nSegments >= 2 ? para->nSegments : 1;
        const int64_t k = int64_t(m.m_nEnd) - m.m_nStart;
        // The strip's own range is tested, with its end exclusive. The first two tests make m_nEnd
        // positive, so the cast to size_t cannot wrap.
        if (k <= 0 || m.m_nStart < 0 || size_t(m.m_nEnd) > line.size()) __builtin_trap();
        if (int64_t(mesh->vertices().size()) != k * (S + 1)) __builtin_trap();
        if (mesh->colors32().size() != mesh->vertices().size() || mesh->uv().size() != mesh->vertices().size())
            __builtin_trap();
        // Each gap between samples has S quads of two triangles. With k = 3 and S = 2 that is 9
        // vertices and 2 * 2 * 6 = 24 indices.
        if (int64_t(mesh->triangles().size()) != (k - 1) * S * 6) __builtin_trap();
        for (int i : mesh->triangles())
            if (i < 0 || i >= mesh->vertexCount()) __builtin_trap();
        // The fades go in second first; whatever their values, the update must leave one colour
        // per vertex.
        m.UpdateAlpha(line, para->vAlphaDis2, para->vAlphaDis1);
        if (mesh->colors32().size() != mesh->vertices().size()) __builtin_trap();
        m.SetAlpha(para->fRaise);
        TerrainUtil terrain;
        terrain.BlockSize = 100;
        std::vector<int64_t> blocks;
        if (!m.GetBlockIndex(blocks, terrain) || blocks.empty()) __builtin_trap();
    }
    (void)m.GetNarrow(para->fRaise, para->fWidth);
    m.Destroy();
    return 0;
}
