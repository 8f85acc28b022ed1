#pragma once
// Lights. Nothing is lit: lights are listed for the passes that read them.
#include <vector>

#include "Platform/Math/Color.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

enum class LightType { Spot = 0, Directional = 1, Point = 2, Area = 3 };

class Light : public Behaviour {
public:
    Light();
    Light(const Light& other);
    ~Light() override;

    LightType type = LightType::Point;
    Color color{1, 1, 1, 1};
    float intensity = 1;
    float range = 10;
    float spotAngle = 30;  // degrees, the full cone
    int cullingMask = -1;  // the layers it lights

    // The active, enabled lights of that type whose culling mask holds the layer, in creation
    // order. A layer outside 0..31 is lit by none.
    static std::vector<Ref<Light>> GetLights(LightType type, int layer);
};
ORVANE_REFLECT(Light) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(type), Reflect::Saved);
    b.Field(ORVANE_F(color), Reflect::Saved);
    b.Field(ORVANE_F(intensity), Reflect::Saved);
    b.Field(ORVANE_F(range), Reflect::Saved);
    b.Field(ORVANE_F(spotAngle), Reflect::Saved);
    b.Field(ORVANE_F(cullingMask), Reflect::Saved);
}

}  // namespace Platform
