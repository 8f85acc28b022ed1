#pragma once
// A mesh as streams: vertices, one set of texture coordinates, colours and one list of
// triangles (three vertex indices each). Setting a stream counts as a change; bounds are
// computed only by RecalculateBounds, as drawing code expects.
#include <vector>

#include "Platform/Graphics/Bounds.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class Mesh : public Object {
public:
    HideFlags hideFlags = HideFlags::None;

    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Vec2>& uv() const { return uv_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<int>& triangles() const { return triangles_; }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    Bounds bounds() const { return bounds_; }

    void SetVertices(const std::vector<Vec3>& v) { vertices_ = v; ++changes_; }
    void SetUVs(const std::vector<Vec2>& v) { uv_ = v; ++changes_; }
    void SetColors(const std::vector<Color>& v) { colors_ = v; ++changes_; }
    // Refused with an error line (the triangles kept) when an index is outside the vertices.
    bool SetTriangles(const std::vector<int>& t);
    // Empties every stream and the bounds.
    void Clear();
    // The box around the vertices (zero for none).
    void RecalculateBounds();
    // Stream changes so far: tests tell "set again" from "left alone".
    int changeCount() const { return changes_; }

protected:
    void ReleaseAssetData() override { Clear(); }

private:
    std::vector<Vec3> vertices_;
    std::vector<Vec2> uv_;
    std::vector<Color> colors_;
    std::vector<int> triangles_;
    Bounds bounds_;
    int changes_ = 0;
};
ORVANE_REFLECT(Mesh) {}

}  // namespace Platform
