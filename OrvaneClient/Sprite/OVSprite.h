#pragma once
// A textured quad placed in the world by its object's transform. Enabled sprites sharing a
// material are drawn together: OVSpriteManager keeps one batch (SpriteEntity) per material.
#include <array>
#include <memory>

#include "OrvaneClient/FrameWork/ComponentSwitch.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"

namespace OrvaneClient {

class OVSprite : public ComponentSwitch {
public:
    std::shared_ptr<Platform::Material> _material;  // the batch key; none: never batched
    // Corners in the object's local space; the game code may change the contents.
    std::array<Platform::Vec3, 4> Vertices{{{-0.5f, -0.5f, 0}, {-0.5f, 0.5f, 0}, {0.5f, 0.5f, 0}, {0.5f, -0.5f, 0}}};
    std::array<Platform::Vec2, 4> TexCoords{{{0, 0}, {0, 1}, {1, 1}, {1, 0}}};
    std::array<Platform::Color, 4> Colors{{{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}}};

    const std::shared_ptr<Platform::Material>& Material() const { return _material; }
    // While enabled, moves the sprite from the old material's batch to the new one's.
    void Material(std::shared_ptr<Platform::Material> material);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Leave();
};

ORVANE_REFLECT(OVSprite) {
    b.template Base<ComponentSwitch>();
    b.Field(ORVANE_F(_material), Platform::Reflect::Saved);
}

}  // namespace OrvaneClient
