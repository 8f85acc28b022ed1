#pragma once
// Camera companions: a camera's own sky material, and the lens-flare layer (flares are not
// drawn here; the component only marks the camera as one that would show them).
#include <memory>

#include "Platform/Graphics/Material.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

class Skybox : public Behaviour {
public:
    std::shared_ptr<Material> material;
};
ORVANE_REFLECT(Skybox) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(material), Reflect::Saved);
}

class FlareLayer : public Behaviour {};
ORVANE_REFLECT(FlareLayer) { b.template Base<Behaviour>(); }

}  // namespace Platform
