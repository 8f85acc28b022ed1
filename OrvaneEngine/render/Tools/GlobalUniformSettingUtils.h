#pragma once
// Pushes the global shader floats, colours and textures set up on the scene every frame; the i-th
// name goes with the i-th value, names without a value are skipped.
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Color.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class GlobalUniformSettingUtils : public Platform::Behaviour {
public:
    std::vector<std::string> FloatUniformName;
    std::vector<float> FloatUniformValues;
    std::vector<std::string> ColorUniformName;
    std::vector<Platform::Color> ColorUniformValues;
    std::vector<std::string> TextureUniformName;
    std::vector<std::shared_ptr<Platform::Texture2D>> TextureUniformValues;

    void Update() override;
};
ORVANE_REFLECT(GlobalUniformSettingUtils) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
