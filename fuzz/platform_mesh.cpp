// Meshes arrive with hot updates: any bytes either decode into a mesh whose every index names a
// vertex and whose streams agree in length, or are refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Graphics/Mesh.h"
#include "Platform/IO/AssetKinds.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AssetSource s;
    s.name = "fuzz";
    s.bytes.assign(data, data + size);
    try {
        auto mesh = std::dynamic_pointer_cast<Mesh>(AssetKinds::Decode("mesh", s).object);
        if (!mesh) __builtin_trap();
        const auto n = static_cast<size_t>(mesh->vertexCount());
        if (!mesh->uv().empty() && mesh->uv().size() != n) __builtin_trap();
        if (!mesh->normals().empty() && mesh->normals().size() != n) __builtin_trap();
        if (mesh->triangles().size() % 3 != 0) __builtin_trap();
        for (int i : mesh->triangles())
            if (i < 0 || static_cast<size_t>(i) >= n) __builtin_trap();
    } catch (const AssetError& e) {
        if (std::string(e.what()).empty()) __builtin_trap();
    }
    return 0;
}
