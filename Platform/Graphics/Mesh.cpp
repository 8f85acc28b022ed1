/*
 * Edits a mesh's vertex streams and triangle lists, and derives normals, tangents, bounds and
 * merged meshes. Each submesh has its own index list, and triangles_ is those lists joined in
 * order; whatever changes one must rebuild the other, as normals and tangents are computed from
 * triangles_. Edits to streams and triangles raise changes_. Rejected input is logged and leaves
 * the mesh as it was. RecalculateTangents reads the normals, so RecalculateNormals comes first
 * when both are wanted.
 */
#include "Platform/Graphics/Mesh.h"

#include <algorithm>
#include <cmath>

#include "Platform/Threads/Log.h"

namespace Platform {

namespace {

float Length(const Vec3& v) { return std::sqrt(Vec3::Dot(v, v)); }

// A unit vector perpendicular to n (n unit or zero).
Vec3 AnyPerpendicular(const Vec3& n) {
    // The X axis serves unless n lies near it, where the difference below would shrink towards
    // zero: n = (1, 0, 0) takes Y and gives (0, 1, 0). A zero n gives X itself.
    Vec3 axis = std::fabs(n.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 t = axis - n * Vec3::Dot(axis, n);
    float len = Length(t);
    return len > 0 ? t * (1 / len) : Vec3{1, 0, 0};
}

}  // namespace

// Replaces the whole triangle list: the checked overload fills submesh 0, and the others are
// dropped only once it succeeds, so a refused list loses nothing.
bool Mesh::SetTriangles(const std::vector<int>& t) {
    if (!SetTriangles(t, 0)) return false;
    if (submeshes_.size() > 1) {
        submeshes_.resize(1);
        triangles_ = submeshes_[0];
    }
    return true;
}

bool Mesh::SetTriangles(const std::vector<int>& t, int submesh) {
    if (submesh < 0 || submesh >= subMeshCount()) {
        Log::Error("Mesh '" + name + "': submesh " + std::to_string(submesh) + " is outside its " +
                   std::to_string(subMeshCount()) + "; the triangles are kept");
        return false;
    }
    if (t.size() % 3 != 0) {
        Log::Error("Mesh '" + name + "': " + std::to_string(t.size()) +
                   " triangle indices are not whole triangles; the triangles are kept");
        return false;
    }
    const int n = vertexCount();
    // All indices are checked before anything is stored, so the vertices must be set before the
    // triangles that use them.
    for (int i : t)
        if (i < 0 || i >= n) {
            Log::Error("Mesh '" + name + "': triangle index " + std::to_string(i) + " is outside its " +
                       std::to_string(n) + " vertices; the triangles are kept");
            return false;
        }
    submeshes_[static_cast<size_t>(submesh)] = t;
    triangles_.clear();
    for (const auto& sub : submeshes_) triangles_.insert(triangles_.end(), sub.begin(), sub.end());
    ++changes_;
    return true;
}

std::vector<int> Mesh::GetTriangles(int submesh) const {
    if (submesh < 0 || submesh >= subMeshCount()) {
        Log::Error("Mesh '" + name + "': no submesh " + std::to_string(submesh));
        return {};
    }
    return submeshes_[static_cast<size_t>(submesh)];
}

void Mesh::subMeshCount(int count) {
    // At least one submesh remains. A lower count drops the last submeshes with their triangles; a
    // higher one adds empty ones.
    submeshes_.resize(static_cast<size_t>(std::max(count, 1)));
    triangles_.clear();
    for (const auto& sub : submeshes_) triangles_.insert(triangles_.end(), sub.begin(), sub.end());
    ++changes_;
}

void Mesh::RecalculateNormals() {
    std::vector<Vec3> sum(vertices_.size());
    for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
        const int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
        // The cross product's length is twice the area: the sum is area-weighted.
        const Vec3 face = Vec3::Cross(vertices_[b] - vertices_[a], vertices_[c] - vertices_[a]);
        sum[a] = sum[a] + face;
        sum[b] = sum[b] + face;
        sum[c] = sum[c] + face;
    }
    for (auto& n : sum) {
        const float len = Length(n);
        // A vertex in no triangle, or only in ones without area, gets a zero normal.
        n = len > 0 ? n * (1 / len) : Vec3{};
    }
    normals_ = std::move(sum);
    ++changes_;
}

// Sums each triangle's u and v directions into its corners, then makes each vertex tangent
// perpendicular to its normal. Unless normals and texture coordinates both match the vertex count,
// the sums stay zero and the fallback supplies the tangents.
void Mesh::RecalculateTangents() {
    const size_t n = vertices_.size();
    const bool usable = normals_.size() == n && uv_.size() == n;
    std::vector<Vec3> tan(n), bitan(n);
    if (usable)
        for (size_t i = 0; i + 2 < triangles_.size(); i += 3) {
            const int a = triangles_[i], b = triangles_[i + 1], c = triangles_[i + 2];
            const Vec3 e1 = vertices_[b] - vertices_[a], e2 = vertices_[c] - vertices_[a];
            const float du1 = uv_[b].x - uv_[a].x, dv1 = uv_[b].y - uv_[a].y;
            const float du2 = uv_[c].x - uv_[a].x, dv2 = uv_[c].y - uv_[a].y;
            // det is twice the triangle's signed area in texture space. Near zero the coordinates
            // give no usable direction and 1 / det would blow up, so the triangle is skipped.
            const float det = du1 * dv2 - du2 * dv1;
            if (!std::isfinite(det) || std::fabs(det) < 1e-12f) continue;
            const float r = 1 / det;
            const Vec3 t = (e1 * dv2 - e2 * dv1) * r;
            const Vec3 bt = (e2 * du1 - e1 * du2) * r;
            for (int v : {a, b, c}) {
                tan[v] = tan[v] + t;
                bitan[v] = bitan[v] + bt;
            }
        }
    std::vector<Vec4> out(n);
    for (size_t v = 0; v < n; ++v) {
        const Vec3 nrm = normals_.size() == n ? normals_[v] : Vec3{};
        Vec3 t = tan[v] - nrm * Vec3::Dot(nrm, tan[v]);
        const float len = Length(t);
        if (len > 1e-12f) {
            t = t * (1 / len);
            // w tells which way the bitangent runs. With normal (0, 0, 1), edges (1, 0, 0) and (0,
            // 1, 0), and u running backwards (du1 = -1, dv2 = 1, the others 0), t is (-1, 0, 0)
            // and the bitangent (0, 1, 0); the cross product is (0, -1, 0), so w is -1.
            const float w = Vec3::Dot(Vec3::Cross(nrm, t), bitan[v]) < 0 ? -1.0f : 1.0f;
            out[v] = {t.x, t.y, t.z, w};
        } else {
            const Vec3 p = AnyPerpendicular(nrm);
            out[v] = {p.x, p.y, p.z, 1};
        }
    }
    tangents_ = std::move(out);
    ++changes_;
}

void Mesh::Clear() {
    vertices_.clear();
    uv_.clear();
    for (auto& set : uvFull_) set.clear();
    colors_.clear();
    normals_.clear();
    tangents_.clear();
    boneWeights_.clear();
    submeshes_.assign(1, {});
    triangles_.clear();
    bounds_ = {};
    ++changes_;
}

void Mesh::RecalculateBounds() {
    if (vertices_.empty()) {
        bounds_ = {};
        return;
    }
    // Plain float lanes: this runs over every vertex after each drape.
    float lx = vertices_[0].x, ly = vertices_[0].y, lz = vertices_[0].z, hx = lx, hy = ly, hz = lz;
    for (const auto& v : vertices_) {
        lx = v.x < lx ? v.x : lx;
        ly = v.y < ly ? v.y : ly;
        lz = v.z < lz ? v.z : lz;
        hx = v.x > hx ? v.x : hx;
        hy = v.y > hy ? v.y : hy;
        hz = v.z > hz ? v.z : hz;
    }
    const Vec3 lo{lx, ly, lz}, hi{hx, hy, hz};
    // Centre and half size: x from -1 to 3 gives 1 and 2.
    bounds_ = {(lo + hi) * 0.5f, (hi - lo) * 0.5f};
}

bool Mesh::SetUVs(int channel, const std::vector<Vec4>& v) {
    if (channel < 0 || channel > 3) {
        Log::Error("Mesh '" + name + "': no texture-coordinate set " + std::to_string(channel) + " (0 to 3)");
        return false;
    }
    uvFull_[channel] = v;
    // Set 0 is also kept as plain x, y pairs, which RecalculateTangents and CombineMeshes read.
    if (channel == 0) {
        uv_.clear();
        uv_.reserve(v.size());
        for (const auto& c : v) uv_.push_back({c.x, c.y});
    }
    ++changes_;
    return true;
}

void Mesh::GetUVs(int channel, std::vector<Vec4>& out) const {
    out.clear();
    if (channel < 0 || channel > 3) {
        Log::Error("Mesh '" + name + "': no texture-coordinate set " + std::to_string(channel) + " (0 to 3)");
        return;
    }
    // When the lengths differ, the four-component copy does not belong to uv_; the pairs are
    // returned instead, with zero z and w.
    if (channel == 0 && uvFull_[0].size() != uv_.size()) {
        out.reserve(uv_.size());
        for (const auto& c : uv_) out.push_back({c.x, c.y, 0, 0});
        return;
    }
    out = uvFull_[channel];
}

std::vector<Color32> Mesh::colors32() const {
    auto byte = [](float c) {
        return static_cast<uint8_t>(std::lround((c > 0 ? std::min(c, 1.0f) : 0.0f) * 255.0f));  // NaN reads 0
    };
    std::vector<Color32> out;
    out.reserve(colors_.size());
    for (const auto& c : colors_) out.push_back({byte(c.r), byte(c.g), byte(c.b), byte(c.a)});
    return out;
}

void Mesh::colors32(const std::vector<Color32>& v) {
    colors_.clear();
    colors_.reserve(v.size());
    for (const auto& c : v) colors_.push_back({c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f});
    ++changes_;
}

// Joins the parts into a single submesh in two passes: the first finds the sizes and the streams
// in use, the second appends. The result is built in locals and moved in after Clear, so this mesh
// may itself be one of the parts.
void Mesh::CombineMeshes(const std::vector<CombineInstance>& parts) {
    bool anyUv = false, anyNormals = false, anyTangents = false, anyColors = false;
    size_t vertexTotal = 0, indexTotal = 0;
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        const Mesh& m = *p.mesh;
        anyUv |= !m.uv_.empty();
        anyNormals |= !m.normals_.empty();
        anyTangents |= !m.tangents_.empty();
        anyColors |= !m.colors_.empty();
        vertexTotal += m.vertices_.size();
        indexTotal += m.triangles_.size();
    }
    std::vector<Vec3> v, n;
    std::vector<Vec2> uv;
    std::vector<Vec4> t;
    std::vector<Color> c;
    std::vector<int> tris;
    v.reserve(vertexTotal);
    tris.reserve(indexTotal);
    for (const auto& p : parts) {
        if (!p.mesh) continue;
        const Mesh& m = *p.mesh;
        const size_t count = m.vertices_.size();
        const int base = static_cast<int>(v.size());
        for (const auto& x : m.vertices_) v.push_back(p.transform.MultiplyPoint3x4(x));
        // Adds exactly count elements, zero where the part has fewer, so each stream in use stays
        // level with the vertices.
        auto stream = [count](auto& to, const auto& from, auto zero, auto map) {
            for (size_t i = 0; i < count; ++i) to.push_back(i < from.size() ? map(from[i]) : zero);
        };
        if (anyUv) stream(uv, m.uv_, Vec2{}, [](const Vec2& a) { return a; });
        if (anyColors) stream(c, m.colors_, Color{0, 0, 0, 0}, [](const Color& a) { return a; });
        if (anyNormals)
            stream(n, m.normals_, Vec3{}, [&](const Vec3& a) { return p.transform.MultiplyVector(a).Normalized(); });
        if (anyTangents)
            stream(t, m.tangents_, Vec4{}, [&](const Vec4& a) {
                const Vec3 d = p.transform.MultiplyVector({a.x, a.y, a.z}).Normalized();
                return Vec4{d.x, d.y, d.z, a.w};
            });
        // Indices shift by the vertices already added: after a part of 4 vertices, index 0 becomes
        // 4.
        for (int i : m.triangles_) tris.push_back(i + base);
    }
    // Clear also counts the change in changes_ for the whole operation.
    Clear();
    vertices_ = std::move(v);
    uv_ = std::move(uv);
    normals_ = std::move(n);
    tangents_ = std::move(t);
    colors_ = std::move(c);
    submeshes_.assign(1, tris);
    triangles_ = std::move(tris);
}

}  // namespace Platform
