#pragma once
// A mesh as streams: vertices, normals, tangents, four sets of texture coordinates, colours and
// submeshes of triangles (three vertex indices each, clockwise seen from the front). Setting a
// stream counts as a change; bounds are computed only by RecalculateBounds, as drawing code
// expects.
#include <memory>
#include <utility>
#include <vector>

#include "Platform/Graphics/Bounds.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Color32.h"
#include "Platform/Math/Matrix.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class Mesh;

// A vertex's skinning: up to four bones and their weights.
struct BoneWeight {
    float weight0 = 0, weight1 = 0, weight2 = 0, weight3 = 0;
    int boneIndex0 = 0, boneIndex1 = 0, boneIndex2 = 0, boneIndex3 = 0;
};

// One part of a combined mesh: the mesh and the matrix that places it.
struct CombineInstance {
    std::shared_ptr<Mesh> mesh;
    Mat4 transform = Mat4::identity;
};

class Mesh : public Object {
public:
    HideFlags hideFlags = HideFlags::None;

    const std::vector<Vec3>& vertices() const { return vertices_; }
    const std::vector<Vec2>& uv() const { return uv_; }
    const std::vector<Color>& colors() const { return colors_; }
    const std::vector<Vec3>& normals() const { return normals_; }
    const std::vector<Vec4>& tangents() const { return tangents_; }
    // Every submesh's triangles, in submesh order.
    const std::vector<int>& triangles() const { return triangles_; }
    int vertexCount() const { return static_cast<int>(vertices_.size()); }
    Bounds bounds() const { return bounds_; }
    // Bounds known to the caller (as RecalculateBounds would give them, or wider).
    void bounds(const Bounds& b) { bounds_ = b; }

    void SetVertices(const std::vector<Vec3>& v) { vertices_ = v; ++changes_; }
    void SetVertices(std::vector<Vec3>&& v) { vertices_ = std::move(v); ++changes_; }
    void SetUVs(const std::vector<Vec2>& v) { uv_ = v; uvFull_[0].clear(); ++changes_; }
    // Texture-coordinate sets 0 to 3 of four floats (the UI's vertex records, skinning data). Set 0
    // is uv() too (its x and y). A channel outside 0..3 is refused with an error line.
    bool SetUVs(int channel, const std::vector<Vec4>& v);
    // The set into `out` (cleared first); set 0 written in two floats reads z and w as 0.
    void GetUVs(int channel, std::vector<Vec4>& out) const;
    // Per-vertex bone weights (none for an unskinned mesh); setting an empty list removes them.
    const std::vector<BoneWeight>& boneWeights() const { return boneWeights_; }
    void boneWeights(const std::vector<BoneWeight>& w) { boneWeights_ = w; ++changes_; }
    void SetColors(const std::vector<Color>& v) { colors_ = v; ++changes_; }
    // The same colour stream in bytes (each channel c / 255 when set, rounded back when read).
    std::vector<Color32> colors32() const;
    void colors32(const std::vector<Color32>& v);
    void SetNormals(const std::vector<Vec3>& v) { normals_ = v; ++changes_; }
    void SetTangents(const std::vector<Vec4>& v) { tangents_ = v; ++changes_; }
    // Refused with an error line (the triangles kept) when an index is outside the vertices or
    // the count is not a multiple of three. The one-list form leaves a single submesh.
    bool SetTriangles(const std::vector<int>& t);
    bool SetTriangles(const std::vector<int>& t, int submesh);
    // A submesh's triangles; empty (with an error line) for one outside 0..subMeshCount() - 1.
    std::vector<int> GetTriangles(int submesh) const;
    int subMeshCount() const { return static_cast<int>(submeshes_.size()); }
    // Added submeshes start empty; dropped ones take their triangles with them.
    void subMeshCount(int count);
    // Per-vertex normals: the area-weighted sum of the front faces' normals, unit length (zero for
    // a vertex in no triangle).
    void RecalculateNormals();
    // Per-vertex tangents along +u of the texture coordinates, made perpendicular to the normals;
    // w is the bitangent's sign (+1 or -1). Needs normals and uv for every vertex: without them
    // (or for a vertex whose triangles have no usable uv) the tangent is any unit vector
    // perpendicular to its normal, w +1.
    void RecalculateTangents();
    // Empties every stream and the bounds.
    void Clear();
    // The box around the vertices (zero for none).
    void RecalculateBounds();
    // Replaces every stream with the parts joined into one submesh: positions through each
    // matrix as points, normals and tangents as directions (normalised), triangles offset by the
    // vertices before them. A stream some part lacks is zero-filled for it; one no part has stays
    // empty. Null parts are skipped. Bounds are left to RecalculateBounds.
    void CombineMeshes(const std::vector<CombineInstance>& parts);
    // Stream changes so far: tests tell "set again" from "left alone".
    int changeCount() const { return changes_; }

protected:
    void ReleaseAssetData() override { Clear(); }

private:
    std::vector<Vec3> vertices_;
    std::vector<Vec2> uv_;
    std::vector<Vec4> uvFull_[4];  // set 0 here only when written in four floats
    std::vector<Color> colors_;
    std::vector<Vec3> normals_;
    std::vector<Vec4> tangents_;
    std::vector<BoneWeight> boneWeights_;
    std::vector<std::vector<int>> submeshes_{1};
    std::vector<int> triangles_;  // the submeshes joined
    Bounds bounds_;
    int changes_ = 0;
};
ORVANE_REFLECT(Mesh) {}

}  // namespace Platform
