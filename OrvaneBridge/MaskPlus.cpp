/*
 * Projects the mask's four world corners through a camera and gives shaders the box that encloses
 * them, scaled by the screen size. Start runs it once after the base mask has started.
 */
#include "OrvaneBridge/MaskPlus.h"

#include <algorithm>

#include "Platform/App/Application.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/RectTransform.h"

ORVANE_REGISTER(MaskPlus);

void MaskPlus::Start() {
    Platform::Mask::Start();
    ResetShaderMaskClip();
}

void MaskPlus::ResetShaderMaskClip() {
    auto rt = GetComponent<Platform::RectTransform>();
    if (!rt) return;
    Platform::Vec3 corners[4];
    rt->GetWorldCorners(corners);
    // Looked up by name only while cam is empty, then kept for later calls.
    if (!cam)
        if (auto o = Platform::SceneObject::Find(CameraName)) cam = o->GetComponent<Platform::Camera>();
    if (!cam) {
        Platform::Log::Warning(std::string("MaskPlus: no camera on ") + CameraName + ", the mask clip stays as it was");
        return;
    }
    const float w = static_cast<float>(Platform::Screen::width()), h = static_cast<float>(Platform::Screen::height());
    if (w <= 0 || h <= 0) return;
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    for (int i = 0; i < 4; ++i) {
        const Platform::Vec3 p = cam->WorldToScreenPoint(corners[i]);
        // The first corner seeds the bounds; starting from the zeros would stretch the box to the
        // screen origin.
        x0 = i == 0 ? p.x : std::min(x0, p.x);
        y0 = i == 0 ? p.y : std::min(y0, p.y);
        x1 = i == 0 ? p.x : std::max(x1, p.x);
        y1 = i == 0 ? p.y : std::max(y1, p.y);
    }
    Platform::Shader::SetGlobalVector(MaskClipName, Platform::Vec4{x0 / w, y0 / h, x1 / w, y1 / h});
}
