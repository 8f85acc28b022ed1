#pragma once
// A mask that publishes its rectangle on screen, as fractions of the screen, to every shader as
// the global vector "_MaskClip" (min x, min y, max x, max y). Published at start; the owner calls
// ResetShaderMaskClip again after moving it.
#include "Platform/Graphics/Camera.h"
#include "Platform/Scene/Object.h"
#include "Platform/UI/Effects.h"

class MaskPlus : public Platform::Mask {
public:
    static constexpr const char* CameraName = "KivUICamera#";
    static constexpr const char* MaskClipName = "_MaskClip";

    // The UI camera the corners are projected with; the one of CameraName when not set.
    Platform::Ref<Platform::Camera> cam;

    void Start() override;
    void ResetShaderMaskClip();
};

ORVANE_REFLECT(MaskPlus) {
    b.template Base<Platform::Mask>();
    b.Field(ORVANE_F(cam));
}
