#include "Platform/Graphics/Light.h"

#include <algorithm>

namespace Platform {

ORVANE_REGISTER(Light);

namespace {
// Dense, in creation order: GetLights walks it once a pass.
std::vector<Light*>& Registry() {
    // Never destroyed: objects torn down with other statics at exit still unregister here.
    static auto* all = new std::vector<Light*>;
    return *all;
}
}  // namespace

Light::Light() { Registry().push_back(this); }
Light::Light(const Light& other)
    : Behaviour(other),
      type(other.type),
      color(other.color),
      intensity(other.intensity),
      range(other.range),
      spotAngle(other.spotAngle),
      cullingMask(other.cullingMask) {
    Registry().push_back(this);
}
Light::~Light() {
    auto& all = Registry();
    all.erase(std::find(all.begin(), all.end(), this));
}

std::vector<Ref<Light>> Light::GetLights(LightType type, int layer) {
    std::vector<Ref<Light>> out;
    if (layer < 0 || layer > 31) return out;
    const unsigned bit = 1u << layer;
    for (Light* l : Registry()) {
        if (l->IsDestroyed() || !l->isActiveAndEnabled() || l->type != type) continue;
        if ((static_cast<unsigned>(l->cullingMask) & bit) == 0) continue;
        out.emplace_back(std::static_pointer_cast<Light>(l->self_.lock()));
    }
    return out;
}

}  // namespace Platform
