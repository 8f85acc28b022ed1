/*
 * Feeds fog settings into the render settings, a fog material and a full-screen camera pass. The
 * gradient and the scene fog recompute on Start and on Update, and while the manager's SkyUpdate
 * is off the first stops and the second only skips copying the sky's values. The camera pass works
 * apart from them: it asks for a depth texture, then gives its material the frustum rays and eye
 * position for each image.
 */
#include "OrvaneEngine/render/Sky/NeluFog.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/RenderSettings.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/SceneObject.h"

namespace OrvaneEngine {

using Platform::Vec4;

void uFogGradient::Start() {
    uSM = NeluManager::instance;
    Apply();
}

void uFogGradient::Update() { Apply(); }

void uFogGradient::Apply() {
    if (uSM && !uSM->SkyUpdate) return;
    // Without a manager the track is read at hour 24.
    FogColor.Time(uSM ? uSM->Timeline : 24.0f);
    Platform::RenderSettings::fogColor = FogColor.Value();
}

void NeluFog::OnValidate() {
    Density = std::max(Density, 0.0f);
    ColorDecay = std::clamp(ColorDecay, 0.06f, 0.4f);
    Scattering = std::clamp(Scattering, 0.0f, 1.0f);
}

void NeluFog::Start() {
    if (!uSM) uSM = NeluManager::instance;
    Apply();
}

void NeluFog::Update() { Apply(); }

void NeluFog::Apply() {
    if (!uSM || !FogMaterial) return;
    // The sky's inputs first: the copy replaces every value the material holds.
    if (uSM->SkyUpdate && uSM->SkyboxMaterial) FogMaterial->CopyPropertiesFromMaterial(*uSM->SkyboxMaterial);
    const bool linear = fogMode == FogModes::Linear;
    const float span = EndDistance - StartDistance;
    // The last two values form a line d * z + w that is 1 at StartDistance and 0 at EndDistance: 0
    // and 300 give -1/300 and 1, so d = 150 yields 0.5. A span near zero cannot be divided by, so
    // both are then 0.
    const bool ranged = linear && std::fabs(span) > 0.0001f;
    FogMaterial->SetVector("_SceneFogParams",
                           Vec4{Density * 1.2011224f, Density * 1.442695f, ranged ? -1 / span : 0.0f, ranged ? EndDistance / span : 0.0f});
    FogMaterial->SetVector("_SceneFogMode", Vec4{static_cast<float>(fogMode), useRadialDistance ? 1.0f : 0.0f, 0, 0});
    FogMaterial->SetVector("_fParams", Vec4{linear ? -std::max(StartDistance, 0.0f) : 0.0f, ColorDecay, Scattering, 0});
    Platform::Shader::SetGlobalFloat("_NeluHorizonOffset", HorizonOffset);
}

void NeluFogCamera::Start() {
    if (!cam) cam = gameObject() ? gameObject()->GetComponent<Platform::Camera>() : nullptr;
    // Adds the depth bit and keeps the bits already set.
    if (cam) cam->depthTextureMode |= static_cast<int>(Platform::DepthTextureMode::Depth);
}

void NeluFogCamera::OnRenderImage(const std::shared_ptr<Platform::RenderTexture>& source,
                                  const std::shared_ptr<Platform::RenderTexture>& destination) {
    // The image still has to reach the destination when the effect cannot run, so it is copied
    // unchanged.
    if (!fogMaterial || !cam) {
        Platform::Graphics::Blit(source, destination);
        return;
    }
    Platform::Vec3 rays[4];
    cam->FrustumCornerRays(rays);
    Platform::Mat4 corners = Platform::Mat4::identity;
    for (int row = 0; row < 4; ++row) {
        corners(row, 0) = rays[row].x;
        corners(row, 1) = rays[row].y;
        corners(row, 2) = rays[row].z;
        corners(row, 3) = 0;
    }
    fogMaterial->SetMatrix("_FrustumCornersWS", corners);
    const Platform::Vec3 eye = cam->transform() ? cam->transform()->position() : Platform::Vec3::zero;
    fogMaterial->SetVector("_CameraWS", Vec4{eye.x, eye.y, eye.z, 1});
    Platform::Graphics::Blit(source, destination, fogMaterial);
}

}  // namespace OrvaneEngine
