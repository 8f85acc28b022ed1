/*
 * Answers ray queries against box, sphere and mesh colliders. Constructing a collider puts it in
 * one shared list and destroying it takes it out. A cast walks that list, drops colliders by
 * state, layer and world bounds, then asks each one left for an exact hit, shortening the reach
 * every time a nearer one is found. Boxes and meshes are tested in their own local space, spheres
 * in world space. A mesh collider also keeps a tree of boxes over its triangles, built on first
 * use and again when the mesh changes.
 */
#include "Platform/Physics/Physics.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Renderer.h"

namespace Platform {

ORVANE_REGISTER(BoxCollider);
ORVANE_REGISTER(SphereCollider);
ORVANE_REGISTER(MeshCollider);

namespace {

// Bare pointers that own nothing, in construction order, which also settles ties between casts. As
// a function-local static the list exists by the time the first collider registers, even during
// static initialisation.
std::vector<Collider*>& Registry() {
    static std::vector<Collider*> all;
    return all;
}

// Without a transform, local and world coordinates are the same.
Mat4 LocalToWorld(const Component& c) { return c.transform() ? c.transform()->localToWorldMatrix() : Mat4::identity; }
Mat4 WorldToLocal(const Component& c) { return c.transform() ? c.transform()->worldToLocalMatrix() : Mat4::identity; }

// All eight corners are carried over because a rotation can make any of them the extreme one. The
// bits of i pick the corner: i = 5 (binary 101) takes hi.x, lo.y, hi.z. The box starts at the
// first corner, so a default box's position is never included.
Bounds WorldBox(const Mat4& toWorld, const Vec3& lo, const Vec3& hi) {
    Bounds b;
    bool first = true;
    for (int i = 0; i < 8; ++i) {
        const Vec3 p = toWorld.MultiplyPoint3x4({i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z});
        if (first) {
            b = {p, {}};
            first = false;
        } else {
            b.Encapsulate(p);
        }
    }
    return b;
}

// A local-space normal carried to world space (the inverse transpose), unit length.
Vec3 WorldNormal(const Mat4& toLocal, const Vec3& n) { return toLocal.transpose().MultiplyVector(n).Normalized(); }

// Slab test over a local ray whose parameter is the world distance.
bool Slabs(const Vec3& o, const Vec3& d, const Vec3& lo, const Vec3& hi, float maxDistance, float& enter, int& axis,
           float& sign) {
    // Narrows [tNear, tFar] axis by axis. With o.x = -5, d.x = 1 and a side from -1 to 1, t0 = 4
    // and t1 = 6, so enter is 4 through the low face. Because tNear starts at 0, a ray starting
    // inside leaves axis at -1 and enter at 0.
    float tNear = 0, tFar = maxDistance;
    axis = -1;
    sign = 0;
    const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z}, los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
    for (int k = 0; k < 3; ++k) {
        // A ray parallel to this pair of faces never crosses them, so only its origin decides;
        // dividing by zero could give NaN here.
        if (ds[k] == 0) {
            if (os[k] < los[k] || os[k] > his[k]) return false;
            continue;
        }
        const float inv = 1 / ds[k];
        float t0 = (los[k] - os[k]) * inv, t1 = (his[k] - os[k]) * inv;
        float s = -1;  // entering through the low face
        if (t0 > t1) {
            std::swap(t0, t1);
            s = 1;
        }
        if (t0 > tNear) {
            tNear = t0;
            axis = k;
            sign = s;
        }
        tFar = std::min(tFar, t1);
        // Also catches a box wholly behind the ray: tFar is then negative while tNear is at least
        // 0.
        if (tNear > tFar) return false;
    }
    enter = tNear;
    return true;
}

}  // namespace

Collider::Collider() { Registry().push_back(this); }
// A copy has its own address and needs its own entry, since the destructor erases the entry it
// finds without checking for one.
Collider::Collider(const Collider& other) : Component(other), enabled(other.enabled) { Registry().push_back(this); }
Collider::~Collider() {
    auto& all = Registry();
    // The erase keeps the others in order but invalidates iterators, so no collider may be created
    // or destroyed while the list is being walked.
    all.erase(std::find(all.begin(), all.end(), this));
}
const std::vector<Collider*>& Collider::All() { return Registry(); }
int Collider::layer() const { return owner() ? owner()->layer : 0; }

// `enter` is counted in lengths of `direction`, which need not be a unit vector, and is written
// only on a hit.
bool Physics::RayBox(const Vec3& origin, const Vec3& direction, const Vec3& lo, const Vec3& hi, float maxDistance,
                     float& enter) {
    int axis;
    float sign;
    return Slabs(origin, direction, lo, hi, maxDistance, enter, axis, sign);
}

// Box

Bounds BoxCollider::bounds() const {
    const Vec3 half = size * 0.5f;
    return WorldBox(LocalToWorld(*this), center - half, center + half);
}

bool BoxCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Mat4 toLocal = WorldToLocal(*this);
    // The local direction is not normalised again, so distances stay in world units. For a unit
    // box scaled by 2, a world origin at x = -5 becomes -2.5 and a unit direction becomes 0.5; the
    // face at -0.5 is reached at 2 / 0.5 = 4, the true world distance.
    const Vec3 o = toLocal.MultiplyPoint3x4(ray.origin), d = toLocal.MultiplyVector(ray.direction);
    const Vec3 half = size * 0.5f;
    float enter, sign;
    int axis;
    if (!Slabs(o, d, center - half, center + half, maxDistance, enter, axis, sign)) return false;
    // A ray starting inside has no face to report: its normal faces back along the ray.
    const Vec3 localNormal = axis == 0 ? Vec3{sign, 0, 0} : axis == 1 ? Vec3{0, sign, 0} : Vec3{0, 0, sign};
    hit = {};
    hit.distance = enter;
    hit.point = ray.GetPoint(enter);
    hit.normal = axis < 0 ? -ray.direction : WorldNormal(toLocal, localNormal);
    return true;
}

// Sphere

namespace {
// A sphere stays a sphere under uneven scale by taking the largest factor: scale (1, -3, 2) with
// radius 0.5 gives 1.5.
float MaxScale(const Component& c) {
    const Vec3 s = c.transform() ? c.transform()->lossyScale() : Vec3{1, 1, 1};
    return std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
}
}  // namespace

Bounds SphereCollider::bounds() const {
    const float r = radius * MaxScale(*this);
    return {LocalToWorld(*this).MultiplyPoint3x4(center), {r, r, r}};
}

bool SphereCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    const Vec3 c = LocalToWorld(*this).MultiplyPoint3x4(center);
    const float r = radius * MaxScale(*this);
    const Vec3 m = ray.origin - c;
    // Solves t² + 2bt + cc = 0, which holds only for a unit direction. From 5 away, aimed at the
    // centre of a sphere of radius 1: b = -5, cc = 24, disc = 1, t = 4.
    const float b = Vec3::Dot(m, ray.direction), cc = Vec3::Dot(m, m) - r * r;
    // The origin is outside and the ray is heading away from the centre.
    if (cc > 0 && b > 0) return false;
    const float disc = b * b - cc;
    if (disc < 0) return false;
    // From inside, the near root is negative and is clamped to 0, giving a hit at the origin.
    const float t = std::max(0.0f, -b - std::sqrt(disc));
    if (!(t <= maxDistance)) return false;
    hit = {};
    hit.distance = t;
    hit.point = ray.GetPoint(t);
    hit.normal = cc <= 0 ? -ray.direction : (hit.point - c).Normalized();
    return true;
}

// Mesh

std::shared_ptr<Mesh> MeshCollider::mesh() const {
    if (sharedMesh) return sharedMesh;
    auto filter = GetComponent<MeshFilter>();
    return filter ? filter->sharedMesh : nullptr;
}

// Sorts triangle indices in `order` and leaves the mesh alone. A node with a count above 0 is a
// leaf over that range of `order`; a count of 0 marks an inner node whose children are at `first`
// and `first + 1`. Ten triangles split into 5 and 5, then each into 2 and 3: seven nodes.
MeshCollider::Tree MeshCollider::Tree::Build(const Mesh& mesh) {
    Tree tree;
    const auto& v = mesh.vertices();
    const auto& t = mesh.triangles();
    const int count = static_cast<int>(t.size() / 3);
    tree.order.resize(static_cast<size_t>(count));
    std::vector<Vec3> mid(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        tree.order[i] = i;
        mid[i] = (v[t[3 * i]] + v[t[3 * i + 1]] + v[t[3 * i + 2]]) * (1.0f / 3);
    }
    if (count == 0) return tree;
    constexpr int kLeaf = 4;
    struct Job {
        int node, first, count;
    };
    tree.nodes.push_back({});
    std::vector<Job> jobs{{0, 0, count}};
    while (!jobs.empty()) {
        const Job job = jobs.back();
        jobs.pop_back();
        Vec3 lo = v[t[3 * tree.order[job.first]]], hi = lo;
        for (int i = job.first; i < job.first + job.count; ++i)
            for (int k = 0; k < 3; ++k) {
                const Vec3& p = v[t[3 * tree.order[i] + k]];
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
            }
        // Nodes are reached by index because the push_back calls below may move the array.
        tree.nodes[job.node].lo = lo;
        tree.nodes[job.node].hi = hi;
        if (job.count <= kLeaf) {
            tree.nodes[job.node].first = job.first;
            tree.nodes[job.node].count = job.count;
            continue;
        }
        // Split at the median along the widest side.
        const Vec3 span = hi - lo;
        const int axis = span.x >= span.y && span.x >= span.z ? 0 : span.y >= span.z ? 1 : 2;
        auto key = [&](int tri) { return axis == 0 ? mid[tri].x : axis == 1 ? mid[tri].y : mid[tri].z; };
        auto begin = tree.order.begin() + job.first;
        // Splitting by count leaves neither half empty even when all midpoints coincide, so the
        // loop ends. Equal keys fall back to the index, which keeps the split repeatable.
        std::nth_element(begin, begin + job.count / 2, begin + job.count,
                         [&](int a, int b) { return key(a) < key(b) || (key(a) == key(b) && a < b); });
        const int left = static_cast<int>(tree.nodes.size());
        tree.nodes[job.node].first = left;
        tree.nodes[job.node].count = 0;
        tree.nodes.push_back({});
        tree.nodes.push_back({});
        jobs.push_back({left, job.first, job.count / 2});
        jobs.push_back({left + 1, job.first + job.count / 2, job.count - job.count / 2});
    }
    return tree;
}

// A const call may rebuild the cached tree, so one collider must not be queried from two threads
// at once. The pointer is to a member whose contents the next rebuild replaces.
const MeshCollider::Tree* MeshCollider::TreeFor(const Mesh& mesh) const {
    if (treeMesh_ != mesh.GetInstanceID() || treeVersion_ != mesh.changeCount()) {
        tree_ = Tree::Build(mesh);
        treeMesh_ = mesh.GetInstanceID();
        treeVersion_ = mesh.changeCount();
    }
    return &tree_;
}

Bounds MeshCollider::bounds() const {
    auto m = mesh();
    if (!m || m->vertexCount() == 0) return {};
    const Tree* tree = TreeFor(*m);
    if (tree->nodes.empty()) return {};
    return WorldBox(LocalToWorld(*this), tree->nodes[0].lo, tree->nodes[0].hi);
}

bool MeshCollider::Raycast(const Ray& ray, float maxDistance, RaycastHit& hit) const {
    auto m = mesh();
    if (!m) return false;
    const Tree* tree = TreeFor(*m);
    if (tree->nodes.empty()) return false;
    const Mat4 toLocal = WorldToLocal(*this);
    const Vec3 o = toLocal.MultiplyPoint3x4(ray.origin), d = toLocal.MultiplyVector(ray.direction);
    const auto& v = m->vertices();
    const auto& t = m->triangles();
    float best = maxDistance;
    int bestTri = -1;
    Vec3 bestNormal;
    int stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const auto& node = tree->nodes[stack[--top]];
        float enter;
        // Passing `best` skips boxes beyond the nearest hit so far, yet a box at exactly that
        // distance is still opened, which the tie rule below needs.
        if (!Physics::RayBox(o, d, node.lo, node.hi, best, enter)) continue;
        if (node.count == 0) {
            if (top + 2 > 64) continue;  // deeper than a balanced tree of 2^60 triangles gets
            stack[top++] = node.first + 1;
            stack[top++] = node.first;
            continue;
        }
        for (int i = node.first; i < node.first + node.count; ++i) {
            const int tri = tree->order[i];
            const Vec3 &a = v[t[3 * tri]], &b = v[t[3 * tri + 1]], &c = v[t[3 * tri + 2]];
            const Vec3 e1 = b - a, e2 = c - a;
            const Vec3 n = Vec3::Cross(e1, e2);
            if (Vec3::Dot(n, d) >= 0) continue;  // seen from behind, or edge-on
            // u and w are the weights of b and c at the crossing. For a = (0,0,0), b = (1,0,0), c
            // = (0,1,0) and a ray from (0.25, 0.25, 2) along -z: det = 1, u = 0.25, w = 0.25, dist
            // = 2.
            const Vec3 p = Vec3::Cross(d, e2);
            const float det = Vec3::Dot(e1, p);
            if (det == 0) continue;
            const float inv = 1 / det;
            const Vec3 s = o - a;
            const float u = Vec3::Dot(s, p) * inv;
            if (u < 0 || u > 1) continue;
            const Vec3 q = Vec3::Cross(s, e1);
            const float w = Vec3::Dot(d, q) * inv;
            if (w < 0 || u + w > 1) continue;
            const float dist = Vec3::Dot(e2, q) * inv;
            if (dist < 0 || dist > best) continue;
            // At equal distance, as on a shared edge, the lowest triangle index wins whatever
            // order the tree is walked in.
            if (dist == best && bestTri >= 0 && tri > bestTri) continue;
            best = dist;
            bestTri = tri;
            bestNormal = n;
        }
    }
    if (bestTri < 0) return false;
    hit = {};
    hit.distance = best;
    hit.point = ray.GetPoint(best);
    hit.normal = WorldNormal(toLocal, bestNormal);
    hit.triangleIndex = bestTri;
    return true;
}

// Casts

bool Physics::Raycast(const Vec3& origin, const Vec3& direction, RaycastHit& hit, float maxDistance, int layerMask) {
    // The negated test refuses NaN as well as negative reaches.
    if (!(maxDistance >= 0)) return false;
    const Ray ray(origin, direction);
    if (Vec3::Dot(ray.direction, ray.direction) == 0 || !std::isfinite(ray.direction.x) ||
        !std::isfinite(ray.direction.y) || !std::isfinite(ray.direction.z))
        return false;
    bool found = false;
    RaycastHit probe;
    float best = maxDistance;
    const uint32_t mask = static_cast<uint32_t>(layerMask);
    for (Collider* c : Registry()) {
        if (!c->enabled || c->IsDestroyed() || !c->owner() || !c->owner()->activeInHierarchy()) continue;
        const int layer = c->layer();
        // The range check comes first because shifting a 32-bit value by a negative amount or by
        // 32 or more is undefined. Layer 3 passes a mask of 8, as 8 >> 3 is 1.
        if (layer < 0 || layer > 31 || !((mask >> layer) & 1u)) continue;
        const Bounds box = c->bounds();
        float enter;
        if (!RayBox(ray.origin, ray.direction, box.min(), box.max(), best, enter)) continue;
        if (!c->Raycast(ray, best, probe)) continue;
        if (found && !(probe.distance < best)) continue;  // a tie stays with the earlier collider
        probe.collider = c;
        // `hit` is written only here, so a cast that finds nothing leaves the caller's value as it
        // was.
        hit = probe;
        best = probe.distance;
        found = true;
    }
    return found;
}

bool Physics::Raycast(const Ray& ray, RaycastHit& hit, float maxDistance, int layerMask) {
    return Raycast(ray.origin, ray.direction, hit, maxDistance, layerMask);
}

}  // namespace Platform
