/*
 * Connects a camera to a raw image through a temporary render texture and lets drags turn a model.
 * RenderInit takes the texture and hands it to both the camera and the image; it runs at the start
 * and again whenever RenderTexInit changes the settings. Pointer events arrive through a
 * KivUIEventListener on the same object, and m_lastPosition carries the pointer position from one
 * event to the next. The camera has to be set before RenderInit, which otherwise does nothing.
 */
#include "OrvaneClient/ui/RenderTXView.h"

#include <cmath>

#include "OrvaneClient/ui/KivUIEventListener.h"
#include "OrvaneClient/ui/UiLog.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Math/Quat.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(RenderTXView);

// Camera, image, model and texture are left out, so two views do not release the same pooled
// texture.
RenderTXView::RenderTXView(const RenderTXView& other)
    : KivUIComponent(other),
      _tx_size(other._tx_size),
      _tx_antiAliasing(other._tx_antiAliasing),
      _tx_depth(other._tx_depth),
      _tx_wrapMode(other._tx_wrapMode),
      _tx_filterMode(other._tx_filterMode),
      _tx_anisoLevel(other._tx_anisoLevel),
      m_RotateModel(other.m_RotateModel),
      m_rotateSpeed(other.m_rotateSpeed) {}

void RenderTXView::RenderTexInit(const Vec2& size, int antiAliasing, int depth, TextureWrapMode wrapMode,
                                 FilterMode filterMode, int anisoLevel) {
    _tx_size = size;
    _tx_antiAliasing = antiAliasing;
    _tx_depth = depth;
    _tx_wrapMode = wrapMode;
    _tx_filterMode = filterMode;
    _tx_anisoLevel = anisoLevel;
    // Turning is hooked up here and not in Initialization, so the model and m_RotateModel must be
    // set before this call.
    if (m_RotateModel && m_Model) SetUpTurning();
    RenderInit();
}

void RenderTXView::SetUpTurning() {
    m_KivUIEventListener = gameObject()->GetComponent<KivUIEventListener>();
    if (!m_KivUIEventListener) m_KivUIEventListener = gameObject()->AddComponent<KivUIEventListener>();
    m_KivUIEventListener->Down = true;
    m_KivUIEventListener->Drag = true;
    const Ref<RenderTXView> self(std::static_pointer_cast<RenderTXView>(self_.lock()));
    // Both events are emptied first, so calling RenderTexInit again does not turn the model twice
    // per drag. Other listeners on these two events are dropped too.
    m_KivUIEventListener->onEventDrag()->RemoveAllListeners();
    m_KivUIEventListener->onEventDown()->RemoveAllListeners();
    m_KivUIEventListener->onEventDrag()->AddListener(
        KivUIEventListenerEvent::Handler(this, "RenderTXView::onEventDrag", [self](Ref<SceneObject> go, PointerEventData& e) {
            if (auto* view = self.get()) view->onEventDrag(std::move(go), e);
        }));
    m_KivUIEventListener->onEventDown()->AddListener(
        KivUIEventListenerEvent::Handler(this, "RenderTXView::onEventDown", [self](Ref<SceneObject> go, PointerEventData& e) {
            if (auto* view = self.get()) view->onEventDown(std::move(go), e);
        }));
}

// Returns the texture to the pool and forgets it, so a second call does nothing.
void RenderTXView::ReleaseTexture() {
    if (_renderTex) RenderTexture::ReleaseTemporary(_renderTex);
    _renderTex.reset();
}

void RenderTXView::RenderInit() {
    if (!_renderCamera) return;
    ReleaseTexture();
    // Fractions are cut off: a width of 256.9 asks for 256 pixels.
    const int width = static_cast<int>(_tx_size.x), height = static_cast<int>(_tx_size.y);
    // Anti-aliasing values below 2, including 0 and negatives, are passed as 1 sample.
    auto texture = RenderTexture::GetTemporary(width, height, _tx_depth, RenderTextureFormat::ARGB32,
                                               _tx_antiAliasing < 2 ? 1 : _tx_antiAliasing);
    if (!texture) {
        UiLog::Error("RenderTXView " + gameObject()->name + ": no render texture of " + std::to_string(width) + " x " +
                     std::to_string(height));
        return;
    }
    texture->hideFlags = HideFlags::HideAndDontSave;
    texture->anisoLevel = _tx_anisoLevel;
    texture->wrapMode = _tx_wrapMode;
    texture->filterMode = _tx_filterMode;
    _renderTex = texture;
    _renderCamera->targetTexture = texture;
    if (!_rawImage) _rawImage = gameObject()->GetComponent<RawImage>();
    if (!_rawImage) _rawImage = gameObject()->AddComponent<RawImage>();
    _rawImage->texture = texture;
    _rawImage->SetAllDirty();
}

void RenderTXView::onEventDown(Ref<SceneObject>, PointerEventData& eventData) { m_lastPosition = eventData.position; }

void RenderTXView::onEventDrag(Ref<SceneObject>, PointerEventData& eventData) {
    if (m_Model) {
        Vec3 euler = m_Model->localEulerAngles();
        float yaw = std::fmod(euler.y, 360.0f);
        if (yaw < 0) yaw += 360.0f;
        // Dragging right lowers the yaw: 10 pixels at a frame time of 0.02 and a speed of 10 turn
        // the model by -2 degrees.
        yaw -= (eventData.position.x - m_lastPosition.x) * static_cast<float>(Time::deltaTime()) * m_rotateSpeed;
        m_Model->localRotation = Quat::Euler(euler.x, yaw, euler.z);
    }
    // Updated even without a model, so the next drag event measures only its own movement.
    m_lastPosition = eventData.position;
}

// Centres the view in its parent without rotation or scaling, and fits its size to the texture if
// there is one.
void RenderTXView::resetRT() {
    auto rect = gameObject()->GetComponent<RectTransform>();
    if (!rect) return;
    rect->anchorMin = rect->anchorMax = rect->pivot = {0.5f, 0.5f};
    auto* t = gameObject()->transform();
    t->localPosition = {0, 0, 0};
    t->localRotation = Quat::identity;
    t->localScale = {1, 1, 1};
    rect->anchoredPosition = {0, 0};
    if (_renderTex) rect->sizeDelta = {static_cast<float>(_renderTex->width), static_cast<float>(_renderTex->height)};
}

void RenderTXView::Initialization() {
    KivUIComponent::Initialization();
    RenderInit();
}

// Destroys the camera's whole scene object, so the view must be given a camera object that nothing
// else needs afterwards.
void RenderTXView::OnDestroy() {
    if (_renderCamera) {
        auto object = _renderCamera->gameObject();
        if (Application::isPlaying())
            Platform::Destroy(object);
        else
            DestroyNow(object);
    }
    ReleaseTexture();
    _renderCamera = {};
}
