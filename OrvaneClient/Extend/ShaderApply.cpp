/*
 * Walks an object tree depth first, looks up the shader of each material it meets by name and sets
 * the one found. Awake and Apply share the same walk.
 */
#include "OrvaneClient/Extend/ShaderApply.h"

#include "OrvaneClient/MixText/OrvaneCoreText.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/UI/Widgets.h"

namespace OrvaneClient {

ORVANE_REGISTER(ShaderApply);

namespace {

void Rebind(Platform::Material& material) {
    // A material without a shader object is searched by its shaderName; with no name or no match
    // it stays as it is.
    const std::string& name = material.shader ? material.shader->name : material.shaderName;
    if (name.empty()) return;
    if (auto found = Platform::Shader::Find(name)) material.SetShader(found);
}

template <typename G>
void RebindGraphics(Platform::SceneObject& o) {
    for (const auto& g : o.GetComponents<G>())
        if (g->material) Rebind(*g->material);
}

void Walk(Platform::SceneObject& o) {
    for (const auto& r : o.GetComponents<Platform::Renderer>())
        if (auto m = r->material()) Rebind(*m);
    RebindGraphics<Platform::Image>(o);
    RebindGraphics<Platform::RawImage>(o);
    RebindGraphics<OrvaneCoreText>(o);
    // Only children are tested for being active: an inactive root is still handled, while an
    // inactive child cuts off its whole subtree.
    for (const auto& c : o.children())
        if (c->activeSelf() && !c->IsDestroyed()) Walk(*c);
}

}  // namespace

void ShaderApply::Awake() {
    if (owner()) Apply(*owner());
}

void ShaderApply::Apply(Platform::SceneObject& root) { Walk(root); }

}  // namespace OrvaneClient
