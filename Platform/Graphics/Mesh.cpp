#include "Platform/Graphics/Mesh.h"

#include <algorithm>

#include "Platform/Threads/Log.h"

namespace Platform {

bool Mesh::SetTriangles(const std::vector<int>& t) {
    const int n = vertexCount();
    for (int i : t)
        if (i < 0 || i >= n) {
            Log::Error("Mesh '" + name + "': triangle index " + std::to_string(i) + " is outside its " +
                       std::to_string(n) + " vertices; the triangles are kept");
            return false;
        }
    triangles_ = t;
    ++changes_;
    return true;
}

void Mesh::Clear() {
    vertices_.clear();
    uv_.clear();
    colors_.clear();
    triangles_.clear();
    bounds_ = {};
    ++changes_;
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    Vec3 lo = vertices_[0], hi = vertices_[0];
    for (const auto& v : vertices_) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    bounds_ = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

}  // namespace Platform
