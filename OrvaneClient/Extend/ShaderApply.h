#pragma once
// Re-binds, when its object is made, the shaders of everything in the object and its active
// descendants to the shader lookup's own of the same name: materials from bundles carry shaders
// that the running build must replace by its own. Renderers (their own material), image and
// raw-image widgets and OrvaneCoreText with a material.
#include "Platform/Scene/Behaviour.h"

namespace OrvaneClient {

class ShaderApply : public Platform::Behaviour {
public:
    void Awake() override;
    // The same over any object (tests, and objects made before the component was added).
    static void Apply(Platform::SceneObject& root);
};

ORVANE_REFLECT(ShaderApply) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneClient
