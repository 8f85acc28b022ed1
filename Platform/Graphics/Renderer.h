#pragma once
// Renderers and mesh filters. Nothing is drawn: each frame's PostLateUpdate lists, in the
// graphics device's FrameRecord, one draw per enabled renderer on an active object whose filter
// has a mesh.
#include <memory>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

class Renderer : public Behaviour {
public:
    Renderer();
    Renderer(const Renderer& other);
    ~Renderer() override;

    std::shared_ptr<Material> sharedMaterial;
    // The renderer's own copy of the shared material, made on the first read (and after the
    // shared material is replaced by another); null without a material.
    std::shared_ptr<Material> material();
    void material(std::shared_ptr<Material> m) {
        sharedMaterial = std::move(m);
        own_ = sharedMaterial;
    }
    // The mesh drawn, or null.
    virtual std::shared_ptr<Mesh> drawnMesh() const { return nullptr; }

    // Every renderer alive, in creation order (destroyed ones included until freed).
    static const std::vector<Renderer*>& All();

private:
    std::shared_ptr<Material> own_;  // the copy material() handed out
};
ORVANE_REFLECT(Renderer) {
    b.template Base<Behaviour>();
    b.NoFactory();
    b.Field(ORVANE_F(sharedMaterial), Reflect::Saved);
}

class MeshFilter : public Component {
public:
    std::shared_ptr<Mesh> sharedMesh;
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
