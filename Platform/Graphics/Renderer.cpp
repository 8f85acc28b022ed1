/*
 * Keeps the list of living renderers and answers what each one draws with and where it lies in the
 * world. Constructors append to one shared list and the destructor takes the entry out, so the
 * list stays in order of registration number. Submesh materials are split between sharedMaterial
 * for index 0 and more_ for the rest; the accessors join or split the two.
 */
#include "Platform/Graphics/Renderer.h"

#include <algorithm>

#include "Platform/Graphics/FrameRecord.h"

namespace Platform {

ORVANE_REGISTER(MeshFilter);
ORVANE_REGISTER(MeshRenderer);

namespace {
std::vector<Renderer*>& Registry() {
    // Never destroyed: objects torn down with other statics at exit still unregister here.
    static auto* all = new std::vector<Renderer*>;
    return *all;
}
uint64_t g_nextRegistration = 1;
}  // namespace

Renderer::Renderer() : registration_(g_nextRegistration++) {
    GraphicsDevice::Install();
    Registry().push_back(this);
}
// own_ stays empty in the copy, so its first material() call makes a separate instance even when
// the source already has one.
Renderer::Renderer(const Renderer& other)
    : Behaviour(other), sharedMaterial(other.sharedMaterial), more_(other.more_), registration_(g_nextRegistration++) {
    GraphicsDevice::Install();
    Registry().push_back(this);
}
Renderer::~Renderer() {
    auto& all = Registry();
    all.erase(std::find(all.begin(), all.end(), this));
}
const std::vector<Renderer*>& Renderer::All() { return Registry(); }

std::shared_ptr<Material> Renderer::material() {
    if (!sharedMaterial) return nullptr;
    if (own_ != sharedMaterial) {
        auto copy = std::make_shared<Material>(*sharedMaterial);
        copy->name = sharedMaterial->name + " (Instance)";
        // With both pointers on the copy, the next call finds them equal and returns it without
        // copying again.
        own_ = sharedMaterial = copy;
    }
    return own_;
}

std::vector<std::shared_ptr<Material>> Renderer::sharedMaterials() const {
    std::vector<std::shared_ptr<Material>> out{sharedMaterial};
    out.insert(out.end(), more_.begin(), more_.end());
    return out;
}

void Renderer::sharedMaterials(const std::vector<std::shared_ptr<Material>>& materials) {
    sharedMaterial = materials.empty() ? nullptr : materials.front();
    // An empty list has no begin() + 1, so the range becomes end to end and clears more_.
    more_.assign(materials.empty() ? materials.end() : materials.begin() + 1, materials.end());
}

const std::shared_ptr<Material>& Renderer::materialAt(int i) const {
    static const std::shared_ptr<Material> none;
    if (i == 0) return sharedMaterial;
    // With two entries in more_, index 2 reads more_[1] and index 3 gives none.
    return i > 0 && static_cast<size_t>(i) <= more_.size() ? more_[static_cast<size_t>(i) - 1] : none;
}

Bounds Renderer::bounds() const {
    const Transform* t = transform();
    const Mat4 toWorld = t ? t->localToWorldMatrix() : Mat4::identity;
    auto mesh = drawnMesh();
    if (!mesh) return {toWorld.MultiplyPoint(Vec3::zero), Vec3::zero};
    const auto corners = mesh->bounds().Corners();
    Bounds out{toWorld.MultiplyPoint(corners[0]), Vec3::zero};
    // Under rotation a different corner can become the extreme one, so each is transformed; the
    // box can come out larger than the mesh.
    for (size_t i = 1; i < corners.size(); ++i) out.Encapsulate(toWorld.MultiplyPoint(corners[i]));
    return out;
}

std::shared_ptr<Mesh> MeshRenderer::drawnMesh() const {
    auto f = GetComponent<MeshFilter>();
    return f ? f->sharedMesh : nullptr;
}

}  // namespace Platform
