#pragma once
// What a UI graphic hands its mesh and material to. Nothing is drawn; the calls are counted so
// tests see each hand-over.
#include <memory>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

class CanvasRenderer : public Component {
public:
    void SetMesh(std::shared_ptr<Mesh> mesh) {
        mesh_ = std::move(mesh);
        ++setMeshCount_;
    }
    void SetMaterial(std::shared_ptr<Material> material, std::shared_ptr<Texture> texture) {
        material_ = std::move(material);
        texture_ = std::move(texture);
        ++setMaterialCount_;
    }
    // Drops mesh and material (a graphic turned off).
    void Clear() {
        mesh_.reset();
        material_.reset();
        texture_.reset();
    }
    const std::shared_ptr<Mesh>& mesh() const { return mesh_; }
    const std::shared_ptr<Material>& material() const { return material_; }
    const std::shared_ptr<Texture>& texture() const { return texture_; }
    int setMeshCount() const { return setMeshCount_; }
    int setMaterialCount() const { return setMaterialCount_; }

private:
    std::shared_ptr<Mesh> mesh_;
    std::shared_ptr<Material> material_;
    std::shared_ptr<Texture> texture_;
    int setMeshCount_ = 0;
    int setMaterialCount_ = 0;
};
ORVANE_REFLECT(CanvasRenderer) { b.template Base<Component>(); }

}  // namespace Platform
