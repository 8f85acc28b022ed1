// The star table arrives with hot updates: any bytes give either no stars (not exactly 9110
// records) or a mesh of whole quads with finite positions.
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "OrvaneEngine/render/Sky/StarField.h"
#include "Platform/Threads/Log.h"

using namespace OrvaneEngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        Platform::Log::SetSink([](const Platform::LogMessage&) {});
        return true;
    }();
    (void)quiet;
    auto mesh = StarField::BuildMesh({data, size}, 1);
    if (size != size_t(StarField::kStarCount) * StarField::kRecordBytes) {
        if (mesh) __builtin_trap();
        return 0;
    }
    if (!mesh || mesh->vertexCount() % 4 != 0 || mesh->triangles().size() != size_t(mesh->vertexCount()) / 4 * 6) __builtin_trap();
    for (const auto& v : mesh->vertices())
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) __builtin_trap();
    return 0;
}
