#pragma once
// A model view: what a camera renders into a pooled temporary texture, shown on a raw image, with
// the model turned about its yaw by horizontal drags. Main thread only.
#include <cstdint>
#include <memory>

#include "OrvaneClient/ui/KivUIComponent.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Math/Vector.h"
#include "Platform/UI/EventTrigger.h"

namespace Platform {
class Camera;
class RawImage;
}
class KivUIEventListener;

class RenderTXView : public KivUIComponent {
public:
    Platform::Ref<Platform::Camera> _renderCamera;
    Platform::Ref<Platform::RawImage> _rawImage;
    std::shared_ptr<Platform::RenderTexture> _renderTex;
    Platform::Vec2 _tx_size{256, 256};
    int32_t _tx_antiAliasing = 1;
    int32_t _tx_depth = 24;
    Platform::TextureWrapMode _tx_wrapMode = Platform::TextureWrapMode::Clamp;
    Platform::FilterMode _tx_filterMode = Platform::FilterMode::Bilinear;
    int32_t _tx_anisoLevel = 1;
    bool m_RotateModel = false;
    Platform::Ref<Platform::Transform> m_Model;
    float m_rotateSpeed = 10;
    Platform::Ref<KivUIEventListener> m_KivUIEventListener;
    Platform::Vec2 m_lastPosition{0, 0};

    RenderTXView() = default;
    RenderTXView(const RenderTXView& other);  // settings only: a copy takes its own texture

    void renderCamera(Platform::Ref<Platform::Camera> camera) { _renderCamera = std::move(camera); }
    void rawImage(Platform::Ref<Platform::RawImage> image) { _rawImage = std::move(image); }
    const std::shared_ptr<Platform::RenderTexture>& renderTex() const { return _renderTex; }

    void RenderTexInit(const Platform::Vec2& size, int antiAliasing, int depth, Platform::TextureWrapMode wrapMode,
                       Platform::FilterMode filterMode, int anisoLevel);
    // A size the pool refuses: one error, no texture, the camera's target as it was.
    void RenderInit();
    void resetRT();
    void onEventDown(Platform::Ref<Platform::SceneObject> go, Platform::PointerEventData& eventData);
    void onEventDrag(Platform::Ref<Platform::SceneObject> go, Platform::PointerEventData& eventData);

    void Initialization() override;
    void OnDestroy() override;

private:
    void SetUpTurning();
    void ReleaseTexture();
};

ORVANE_REFLECT(RenderTXView) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(_renderCamera), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_rawImage), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_tx_size), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_tx_antiAliasing), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_tx_depth), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_tx_anisoLevel), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_RotateModel), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_Model), Platform::Reflect::Saved);
    b.Field(ORVANE_F(m_rotateSpeed), Platform::Reflect::Saved);
}
