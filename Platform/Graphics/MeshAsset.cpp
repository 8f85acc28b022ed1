// The ".mesh" asset kind: a JSON object of the arrays "vertices" ([x, y, z] each), "uv" ([u, v]
// each), "normals" ([x, y, z] each) and "triangles" (vertex indices, three a triangle). "uv" and
// "normals" are empty or one per vertex; every index names a vertex. Anything else is refused.
#include <cmath>
#include <string>

#include "Platform/Graphics/Mesh.h"
#include "Platform/IO/AssetKinds.h"

namespace Platform {

namespace {

// At most 1,048,576 vertices and 6,291,456 indices, which is 2,097,152 whole triangles.
constexpr size_t kMaxVertices = 1u << 20;
constexpr size_t kMaxIndices = 3u << 21;

// Returns a reference into `j`, or to one shared empty array for an optional key that is absent,
// so the result may be used only while `j` lives. A key that is present with another type is
// refused even when optional.
const Json& Array(const Json& j, const char* key, bool required) {
    static const Json empty = Json::array();
    auto it = j.find(key);
    if (it == j.end()) {
        if (required) throw AssetError(std::string(key) + ": an array is needed");
        return empty;
    }
    if (!it->is_array()) throw AssetError(std::string(key) + ": not an array");
    return *it;
}

// Reads exactly N numbers; `at` names the element in the error, such as "uv[3]".
template <size_t N>
std::array<float, N> Tuple(const Json& v, const std::string& at) {
    if (!v.is_array() || v.size() != N) throw AssetError(at + ": " + std::to_string(N) + " numbers are needed");
    std::array<float, N> out{};
    for (size_t i = 0; i < N; ++i) {
        if (!v[i].is_number()) throw AssetError(at + ": not a number");
        out[i] = v[i].get<float>();
        // Checked after the narrowing to float: 1e39 is a valid JSON number but does not fit a
        // float.
        if (!std::isfinite(out[i])) throw AssetError(at + ": not a finite number");
    }
    return out;
}

LoadedAsset DecodeMesh(const AssetSource& s) {
    // The last argument turns the parser's exceptions off, so bad text comes back as a discarded
    // value and leaves here as an AssetError like the other refusals.
    Json j = Json::parse(s.bytes.begin(), s.bytes.end(), nullptr, false);
    if (j.is_discarded() || !j.is_object()) throw AssetError("not a mesh: no JSON object");
    const Json& vertices = Array(j, "vertices", true);
    const Json& uv = Array(j, "uv", false);
    const Json& normals = Array(j, "normals", false);
    const Json& triangles = Array(j, "triangles", true);
    const size_t n = vertices.size();
    // The counts are checked before anything is reserved or converted, so an oversized file costs
    // no further allocation here.
    if (n > kMaxVertices) throw AssetError("vertices: more than " + std::to_string(kMaxVertices));
    if (!uv.empty() && uv.size() != n)
        throw AssetError("uv: " + std::to_string(uv.size()) + " entries for " + std::to_string(n) + " vertices");
    if (!normals.empty() && normals.size() != n)
        throw AssetError("normals: " + std::to_string(normals.size()) + " entries for " + std::to_string(n) + " vertices");
    if (triangles.size() % 3 != 0) throw AssetError("triangles: a count not a multiple of 3");
    if (triangles.size() > kMaxIndices) throw AssetError("triangles: more than " + std::to_string(kMaxIndices) + " indices");

    std::vector<Vec3> v, nrm;
    std::vector<Vec2> t;
    std::vector<int> tri;
    v.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        auto p = Tuple<3>(vertices[i], "vertices[" + std::to_string(i) + "]");
        v.push_back({p[0], p[1], p[2]});
    }
    for (size_t i = 0; i < uv.size(); ++i) {
        auto p = Tuple<2>(uv[i], "uv[" + std::to_string(i) + "]");
        t.push_back({p[0], p[1]});
    }
    for (size_t i = 0; i < normals.size(); ++i) {
        auto p = Tuple<3>(normals[i], "normals[" + std::to_string(i) + "]");
        nrm.push_back({p[0], p[1], p[2]});
    }
    tri.reserve(triangles.size());
    for (size_t i = 0; i < triangles.size(); ++i) {
        const Json& e = triangles[i];
        // The type test comes first because get would convert a fraction such as 1.5. Comparing in
        // 64 bits keeps a large index from wrapping into range before the cast to int. With no
        // vertices no index passes, so only an empty triangle list is accepted.
        if (!e.is_number_integer() || e.get<int64_t>() < 0 || e.get<int64_t>() >= static_cast<int64_t>(n))
            throw AssetError("triangles[" + std::to_string(i) + "]: not an index of the " + std::to_string(n) + " vertices");
        tri.push_back(static_cast<int>(e.get<int64_t>()));
    }
    auto mesh = std::make_shared<Mesh>();
    mesh->name = s.name;
    mesh->SetVertices(std::move(v));
    if (!t.empty()) mesh->SetUVs(t);
    if (!nrm.empty()) mesh->SetNormals(nrm);
    // Must follow SetVertices, since the mesh checks the indices against the vertices it holds.
    if (!mesh->SetTriangles(tri)) throw AssetError("triangles: refused by the mesh");
    mesh->RecalculateBounds();
    return {mesh, {}};
}

// The flag exists for its initializer, which registers the decoder during static initialization.
[[maybe_unused]] const bool meshDecoderInstalled = [] {
    AssetKinds::SetDecoder("mesh", DecodeMesh);
    return true;
}();

}  // namespace

}  // namespace Platform
