/*
 * Holds a mesh as whole vertex records plus an index list, and splits them back into separate
 * streams when a Mesh is filled. Until Clear empties both lists together, vertices are only
 * appended or overwritten, so an index that AddTriangle accepted stays in range. GetUIVertexStream
 * relies on this, as it looks vertices up unchecked. A triangle's vertices therefore go in before
 * the triangle.
 */
#include "Platform/UI/VertexHelper.h"

#include <string>

#include "Platform/Threads/Log.h"

namespace Platform {

VertexHelper::VertexHelper(const Mesh& mesh) {
    const auto& pos = mesh.vertices();
    const auto& nrm = mesh.normals();
    const auto& tan = mesh.tangents();
    const auto colors = mesh.colors32();
    std::vector<Vec4> uv[4];
    for (int c = 0; c < 4; ++c) mesh.GetUVs(c, uv[c]);
    // Positions set the vertex count, whatever the length of the other streams. With four
    // positions and two normals, vertices 2 and 3 keep the default normal (0, 0, -1).
    verts_.resize(pos.size());
    for (size_t i = 0; i < pos.size(); ++i) {
        UIVertex& v = verts_[i];
        v.position = pos[i];
        if (i < nrm.size()) v.normal = nrm[i];
        if (i < tan.size()) v.tangent = tan[i];
        if (i < colors.size()) v.color = colors[i];
        Vec4* sets[4] = {&v.uv0, &v.uv1, &v.uv2, &v.uv3};
        for (int c = 0; c < 4; ++c)
            if (i < uv[c].size()) *sets[c] = uv[c][i];
    }
    indices_ = mesh.triangles();
}

void VertexHelper::AddVert(const Vec3& position, const Color8& color, const Vec4& uv0) {
    UIVertex v;
    v.position = position;
    v.color = color;
    v.uv0 = uv0;
    verts_.push_back(v);
}

bool VertexHelper::AddTriangle(int a, int b, int c) {
    const int n = currentVertCount();
    // All three are checked before any is stored, so a refusal leaves the index list as it was.
    // With four vertices, 0 to 3 pass and 4 is refused.
    for (int i : {a, b, c})
        if (i < 0 || i >= n) {
            Log::Error("VertexHelper: triangle index " + std::to_string(i) + " is outside its " + std::to_string(n) +
                       " vertices");
            return false;
        }
    indices_.insert(indices_.end(), {a, b, c});
    return true;
}

void VertexHelper::AddUIVertexQuad(const UIVertex quad[4]) {
    // Read before the pushes, since the triangles count from it: with four vertices already here
    // they become 4-5-6 and 6-7-4.
    const int first = currentVertCount();
    for (int k = 0; k < 4; ++k) verts_.push_back(quad[k]);
    indices_.insert(indices_.end(), {first, first + 1, first + 2, first + 2, first + 3, first});
}

void VertexHelper::AddUIVertexTriangleStream(const std::vector<UIVertex>& stream) {
    // An incomplete last triangle is dropped: eight vertices give 6 here, and the final two are
    // left out.
    const size_t whole = stream.size() - stream.size() % 3;
    for (size_t i = 0; i < whole; ++i) {
        indices_.push_back(currentVertCount());
        verts_.push_back(stream[i]);
    }
}

bool VertexHelper::PopulateUIVertex(UIVertex& out, int index) const {
    if (index < 0 || index >= currentVertCount()) {
        Log::Error("VertexHelper: no vertex " + std::to_string(index) + " of " + std::to_string(currentVertCount()));
        return false;
    }
    out = verts_[static_cast<size_t>(index)];
    return true;
}

bool VertexHelper::SetUIVertex(const UIVertex& v, int index) {
    if (index < 0 || index >= currentVertCount()) {
        Log::Error("VertexHelper: no vertex " + std::to_string(index) + " of " + std::to_string(currentVertCount()));
        return false;
    }
    verts_[static_cast<size_t>(index)] = v;
    return true;
}

void VertexHelper::GetUIVertexStream(std::vector<UIVertex>& stream) const {
    stream.clear();
    stream.reserve(indices_.size());
    // Shared corners are copied out, so a quad's four vertices come back as six.
    for (int i : indices_) stream.push_back(verts_[static_cast<size_t>(i)]);
}

void VertexHelper::FillMesh(Mesh& mesh) const {
    mesh.Clear();
    const size_t n = verts_.size();
    std::vector<Vec3> pos(n), nrm(n);
    std::vector<Vec4> tan(n), uv[4];
    std::vector<Color32> colors(n);
    for (auto& set : uv) set.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const UIVertex& v = verts_[i];
        pos[i] = v.position;
        nrm[i] = v.normal;
        tan[i] = v.tangent;
        colors[i] = v.color;
        uv[0][i] = v.uv0, uv[1][i] = v.uv1, uv[2][i] = v.uv2, uv[3][i] = v.uv3;
    }
    mesh.SetVertices(std::move(pos));
    mesh.SetNormals(nrm);
    mesh.SetTangents(tan);
    mesh.colors32(colors);
    for (int c = 0; c < 4; ++c) mesh.SetUVs(c, uv[c]);
    // Indices follow the positions they refer to, and the bounds come last, once the mesh is
    // filled.
    mesh.SetTriangles(indices_);
    mesh.RecalculateBounds();
}

}  // namespace Platform
