/*
 * Decodes a packed star table into one mesh of coloured quads. Start requests the table through
 * EngineIO, and the callback hands its bytes to BuildMesh and then releases the asset. BuildMesh
 * is static and works from its arguments alone, so it needs no loaded scene object.
 */
#include "OrvaneEngine/render/Sky/StarField.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Vec3;

namespace {

constexpr const char* kMissing = "Can't find or read StarsData.bytes file.";

// Joins the bytes by shifts, so the result doesn't depend on the machine's byte order, and copies
// the bits because the pointer may not be aligned for a float.
float ReadFloat(const uint8_t* p) {
    const uint32_t bits = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

std::shared_ptr<Platform::Mesh> StarField::BuildMesh(std::span<const uint8_t> bytes, float starSizeScale) {
    // The loop below reads without further checks, so the size must match exactly: 9110 x 24 =
    // 218640 bytes.
    if (bytes.size() != size_t(kStarCount) * kRecordBytes) {
        Platform::Log::Error(kMissing);
        return nullptr;
    }
    std::vector<Vec3> vertices;
    std::vector<Platform::Color> colors;
    std::vector<Platform::Vec2> uv;
    std::vector<int> triangles;
    const float size = starSizeScale * 9.9f, half = size / 2;
    for (int i = 0; i < kStarCount; ++i) {
        const uint8_t* rec = bytes.data() + size_t(i) * kRecordBytes;
        float v[6];
        bool finite = true;
        // Reading stops at the first bad value, which leaves the rest of v unset; the record is
        // skipped before they are used.
        for (int k = 0; k < 6; ++k) finite = finite && std::isfinite(v[k] = ReadFloat(rec + 4 * k));
        if (!finite) continue;
        // A weighted sum of the colour: 1, 1, 1 gives 0.998. It filters the stars and also becomes
        // the vertex alpha.
        const float alpha = 0.22f * v[3] + 0.707f * v[4] + 0.071f * v[5];
        if (alpha < 0.0162f || alpha > 2.2f) continue;
        const Vec3 at = Vec3{-v[0], v[2], -v[1]} * 990.0f;
        // A quad facing the centre.
        const Vec3 toCentre = (at * -1.0f).Normalized();
        Vec3 right = Vec3::Cross(Vec3::up, toCentre);
        // A star straight above or below is parallel to the up axis and the cross product
        // vanishes, so a fixed axis stands in.
        if (right.Magnitude() < 1e-6f) right = Vec3::right;
        right = right.Normalized();
        const Vec3 up = Vec3::Cross(toCentre, right).Normalized();
        // Taken from the vertex count, not from i, because skipped records add no vertices.
        const int base = static_cast<int>(vertices.size());
        for (auto [sx, sy] : {std::pair{-1, -1}, {-1, 1}, {1, 1}, {1, -1}}) {
            vertices.push_back(at + right * (half * float(sx)) + up * (half * float(sy)));
            colors.push_back({v[3], v[4], v[5], alpha});
            uv.push_back({sx > 0 ? 1.0f : 0.0f, sy > 0 ? 1.0f : 0.0f});
        }
        // Two triangles share the diagonal 0 to 2; the second star kept uses 4, 5, 6 and 4, 6, 7.
        for (int t : {0, 1, 2, 0, 2, 3}) triangles.push_back(base + t);
    }
    auto mesh = std::make_shared<Platform::Mesh>();
    mesh->name = "StarFieldMesh";
    mesh->SetVertices(std::move(vertices));
    mesh->SetColors(colors);
    mesh->SetUVs(uv);
    mesh->SetTriangles(triangles);
    Platform::Bounds b;
    b.extents = Vec3::one * 1000000000.0f;  // a size of 2,000,000,000: never culled
    mesh->bounds(b);
    return mesh;
}

void StarField::Start() {
    auto io = EngineIO::Instance();
    io->LoadAsset(kStarsDataPath, [this, io](std::shared_ptr<Platform::Object> asset, std::string name) {
        auto text = std::dynamic_pointer_cast<Platform::TextAsset>(asset);
        if (!text) {
            Platform::Log::Error(kMissing);
        } else {
            starMesh = BuildMesh(text->bytes(), starSizeScale);
        }
        // Released on both paths, and only after BuildMesh has finished with the span, which
        // doesn't own the bytes.
        io->UnLoadAsset(name);
    });
}

}  // namespace OrvaneEngine
