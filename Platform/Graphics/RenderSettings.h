#pragma once
// The scene's render settings: fog, the three ambient colours and the skybox material. The
// recording only keeps them; the CPU raster's shading reads them.
#include <memory>

#include "Platform/Math/Color.h"

namespace Platform {

class Material;

enum class FogMode { Linear = 1, Exponential = 2, ExponentialSquared = 3 };
// Ambient light: three colours by height (`Trilight`) or one (`Flat`, `ambientLight`).
enum class AmbientMode { Skybox = 0, Trilight = 1, Flat = 3 };

class RenderSettings {
public:
    static bool fog();
    static void fog(bool on);
    static FogMode fogMode;
    static Color fogColor;
    static float fogDensity;
    static float fogStartDistance;
    static float fogEndDistance;
    static AmbientMode ambientMode;
    // Trilight ambient: above, at and below the horizon.
    static Color ambientSkyColor;
    static Color ambientEquatorColor;
    static Color ambientGroundColor;
    // The flat ambient colour; the same value as the sky colour, as engines keep it.
    static Color& ambientLight;
    static std::shared_ptr<Material> skybox;
    // Test isolation: fog off, every value its default, no skybox.
    static void Reset();
};

}  // namespace Platform
