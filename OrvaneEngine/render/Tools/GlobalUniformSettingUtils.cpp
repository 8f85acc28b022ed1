/*
 * Sends lists of named floats, colours and textures to the global shader properties on each
 * Update.
 */
#include "OrvaneEngine/render/Tools/GlobalUniformSettingUtils.h"

#include "Platform/Graphics/Shader.h"

namespace OrvaneEngine {

void GlobalUniformSettingUtils::Update() {
    // Names and values pair by index and the shorter list ends the loop: three names with two
    // values set two globals.
    for (size_t i = 0; i < FloatUniformName.size() && i < FloatUniformValues.size(); ++i)
        Platform::Shader::SetGlobalFloat(FloatUniformName[i], FloatUniformValues[i]);
    for (size_t i = 0; i < ColorUniformName.size() && i < ColorUniformValues.size(); ++i)
        Platform::Shader::SetGlobalColor(ColorUniformName[i], ColorUniformValues[i]);
    for (size_t i = 0; i < TextureUniformName.size() && i < TextureUniformValues.size(); ++i)
        Platform::Shader::SetGlobalTexture(TextureUniformName[i], TextureUniformValues[i]);
}

}  // namespace OrvaneEngine
