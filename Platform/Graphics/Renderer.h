#pragma once
// Renderers and mesh filters. Nothing is drawn: each frame's camera loop (PostLateUpdate) lists,
// in the graphics device's FrameRecord, the census of enabled renderers on active objects whose
// filter has a mesh, and each camera's draws of the renderers it culled in: one per submesh with
// that submesh's material.
#include <memory>
#include <vector>

#include "Platform/Graphics/Bounds.h"

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

enum class ShadowCastingMode { Off = 0, On = 1, TwoSided = 2, ShadowsOnly = 3 };

class Renderer : public Behaviour {
public:
    Renderer();
    Renderer(const Renderer& other);
    ~Renderer() override;

    std::shared_ptr<Material> sharedMaterial;
    // Stored for the shadow passes that read it.
    ShadowCastingMode shadowCastingMode = ShadowCastingMode::On;
    // The renderer's own copy of the shared material, made on the first read (and after the
    // shared material is replaced by another); null without a material.
    std::shared_ptr<Material> material();
    void material(std::shared_ptr<Material> m) {
        sharedMaterial = std::move(m);
        own_ = sharedMaterial;
    }
    // The mesh drawn, or null.
    virtual std::shared_ptr<Mesh> drawnMesh() const { return nullptr; }

    // One material per submesh; the first is sharedMaterial.
    std::vector<std::shared_ptr<Material>> sharedMaterials() const;
    void sharedMaterials(const std::vector<std::shared_ptr<Material>>& materials);
    int materialCount() const { return 1 + static_cast<int>(more_.size()); }
    // The material of submesh i (null past the list), without a copy of the list.
    const std::shared_ptr<Material>& materialAt(int i) const;

    // The drawn mesh's bounds in world space (a box around the object's position without a mesh).
    Bounds bounds() const;
    // Drawn by a camera in the last frame stepped (the flags are set as each camera culls).
    bool isVisible() const { return visible_; }
    void visible(bool v) { visible_ = v; }
    Ref<Renderer> ref() const { return Ref<Renderer>(std::static_pointer_cast<Renderer>(self_.lock())); }
    // Creation order among renderers, the draw order's last key.
    uint64_t registration() const { return registration_; }

    // Every renderer alive, in creation order (destroyed ones included until freed).
    static const std::vector<Renderer*>& All();

private:
    std::shared_ptr<Material> own_;  // the copy material() handed out
    std::vector<std::shared_ptr<Material>> more_;  // submeshes 1..
    uint64_t registration_ = 0;
    bool visible_ = false;
};
ORVANE_REFLECT(Renderer) {
    b.template Base<Behaviour>();
    b.NoFactory();
    b.Field(ORVANE_F(sharedMaterial), Reflect::Saved);
}

class MeshFilter : public Component {
public:
    MeshFilter() = default;
    // A copied filter shares the mesh but not the right to change it.
    MeshFilter(const MeshFilter& other) : Component(other), sharedMesh(other.sharedMesh) {}

    std::shared_ptr<Mesh> sharedMesh;
    // The filter's own copy of the shared mesh, made on first use (and after the shared mesh is
    // replaced); it becomes the shared mesh. Null without a mesh.
    std::shared_ptr<Mesh> mesh() {
        if (sharedMesh && own_ != sharedMesh) {
            own_ = std::make_shared<Mesh>(*sharedMesh);
            sharedMesh = own_;
        }
        return sharedMesh;
    }

private:
    std::shared_ptr<Mesh> own_;
};
ORVANE_REFLECT(MeshFilter) {
    b.template Base<Component>();
    b.Field(ORVANE_F(sharedMesh), Reflect::Saved);
}

// Draws the mesh of the filter beside it.
class MeshRenderer : public Renderer {
public:
    std::shared_ptr<Mesh> drawnMesh() const override;
};
ORVANE_REFLECT(MeshRenderer) { b.template Base<Renderer>(); }

}  // namespace Platform
