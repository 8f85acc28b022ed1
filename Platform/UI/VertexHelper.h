#pragma once
// The vertex records a graphic's mesh step writes (OnPopulateMesh(VertexHelper&)) and mesh
// modifiers edit, handed to a Mesh by FillMesh: positions, normals, tangents, byte colours and
// texture-coordinate sets 0 to 3 of four floats.
#include <vector>

#include "Platform/Graphics/Mesh.h"
#include "Platform/UI/UIVertex.h"

namespace Platform {

class VertexHelper {
public:
    VertexHelper() = default;
    // Starts from a mesh's streams (missing ones take UIVertex's defaults).
    explicit VertexHelper(const Mesh& mesh);

    int currentVertCount() const { return static_cast<int>(verts_.size()); }
    int currentIndexCount() const { return static_cast<int>(indices_.size()); }

    void AddVert(const UIVertex& v) { verts_.push_back(v); }
    void AddVert(const Vec3& position, const Color8& color, const Vec4& uv0);
    // Refused with an error line when an index is outside the vertices added so far.
    bool AddTriangle(int a, int b, int c);
    // Four vertices (top-left, top-right, bottom-right, bottom-left) as triangles 0-1-2, 2-3-0.
    void AddUIVertexQuad(const UIVertex quad[4]);
    // Vertices taken three by three as triangles (what GetUIVertexStream gives).
    void AddUIVertexTriangleStream(const std::vector<UIVertex>& stream);
    // Out-of-range indices are refused with an error line (nothing read or written).
    bool PopulateUIVertex(UIVertex& out, int index) const;
    bool SetUIVertex(const UIVertex& v, int index);
    // One vertex per triangle index, in triangle order.
    void GetUIVertexStream(std::vector<UIVertex>& stream) const;
    // Replaces every stream of `mesh` (uv sets 0 to 3 in four floats).
    void FillMesh(Mesh& mesh) const;
    void Clear() {
        verts_.clear();
        indices_.clear();
    }

private:
    std::vector<UIVertex> verts_;
    std::vector<int> indices_;
};

}  // namespace Platform
