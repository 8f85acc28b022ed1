/*
 * Plays the fade-in and fade-out of one UI object and reports when each has ended. Initialization
 * records the resting position and scale that the zoom and move fades use; a fade requested
 * earlier is stored in onEventInit and run from OnEveryFrame. Tweened and immediate fades end in
 * FadeInComplete or FadeOutComplete, which set the end flag and call the caller's function, then
 * the animator's own callback. A custom fade waits for CustomFadeInEndEvent or
 * CustomFadeOutEndEvent instead. Once an end flag is set, further fades of that kind only run
 * their callbacks until OnEnable clears it.
 */
#include "OrvaneClient/ui/KivUIAnimator.h"

#include "OrvaneClient/ui/UiLog.h"
#include "OrvaneClient/ui/UprefabUnitBase.h"
#include "Platform/Graphics/Animation.h"
#include "Platform/Scene/Messages.h"
#include "Platform/Time/Time.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/RectTransform.h"

using namespace Platform;

ORVANE_REGISTER(KivUIAnimator);

namespace {
Ref<Transform> TransformOf(const Component& c) { return c.GetComponent<Transform>(); }
}  // namespace

Ref<KivUIAnimator> KivUIAnimator::Self() const { return Ref<KivUIAnimator>(std::static_pointer_cast<KivUIAnimator>(self_.lock())); }

void KivUIAnimator::Initialization() {
    ComponentSwitch::Initialization();
    auto root = SceneObject::Find(KivUIManager::PrefabName);
    if (!root) {
        UiLog::Error("Can not find KivUISystem Main in this scene. init fail .");
        return;
    }
    _UIManager = root->GetComponent<KivUIManager>();
    _rectTransform = GetComponent<RectTransform>();
    // Taken before a fade can move or scale the object, since fades wait for _isStarted; the zoom
    // and move fades return to these values.
    OriginPosition = transform()->localPosition;
    OriginScale = transform()->localScale;
    _uprefab = GetComponent<UprefabUnitBase>();
    // A unit on the same object supplies its own canvas group; OriginAlpha is recorded only
    // without one.
    if (!_uprefab) {
        _canvasGroup = GetComponent<CanvasGroup>();
        if (_canvasGroup) OriginAlpha = _canvasGroup->alpha;
    } else {
        _canvasGroup = _uprefab->canvasGroup();
    }
    // The flag is static, so the first animator to start initialises the library for all.
    if (!_isTweenInit) {
        Tween::Init();
        _isTweenInit = true;
    }
    _isStarted = true;
}

void KivUIAnimator::OnEnable() {
    // Each activation may fade again; with a flag left set, the fade would only run its callbacks.
    _FadeInEnd = false;
    _FadeOutEnd = false;
}

void KivUIAnimator::OnEveryFrame() {
    if (!onEventInit) return;
    // The delay counts down only while a fade is pending. With 0.25 s and frames of 0.125 s, two
    // frames bring it to 0 and the third runs the fade.
    if (fadeInDelayTime > 0) {
        fadeInDelayTime -= static_cast<float>(Time::deltaTime());
        return;
    }
    fadeInDelayTime = 0;
    // A copy, because the fade may assign onEventInit while it is running.
    auto pending = onEventInit;
    pending();
    // A fade that stored itself again (still not started) is dropped here.
    onEventInit = nullptr;
}

void KivUIAnimator::FadeInComplete(const Action& finishDo) {
    _FadeInEnd = true;
    if (finishDo) finishDo();
    if (onFadeInEnd) onFadeInEnd();
}

void KivUIAnimator::FadeOutComplete(const Action& finishDo) {
    _FadeOutEnd = true;
    if (finishDo) finishDo();
    if (onFadeOutEnd) onFadeOutEnd();
}

void KivUIAnimator::PlayCustom(const char* state) {
    if (auto player = GetComponent<Animation>()) {
        player->Play(state);
        return;
    }
    SendMessage(gameObject(), "PlayScriptAnimation", state);
}

void KivUIAnimator::fadeIN(Action FadeINFinishDo) {
    if (_FadeInEnd) {
        if (FadeINFinishDo) FadeINFinishDo();
        if (onFadeInEnd) onFadeInEnd();
        return;
    }
    auto self = Self();
    if (!_isStarted || fadeInDelayTime > 0) {
        // There is one slot: a second request replaces the first, whose callback is then not run.
        // The Ref lets the stored call do nothing once the animator is gone.
        onEventInit = [self, FadeINFinishDo] {
            if (auto* a = self.get()) a->fadeIN(FadeINFinishDo);
        };
        return;
    }
    // Used once: the object is shown without a transition, and the flag is cleared for the next
    // fade-in.
    if (AlreadyInPlace) {
        if (_canvasGroup) _canvasGroup->alpha = 1;
        AlreadyInPlace = false;
        FadeInComplete(FadeINFinishDo);
        return;
    }
    // The object's own size is the distance of a move; without a rect transform it is 0.
    const Rect rect = _rectTransform ? _rectTransform->rect() : Rect{};
    const float w = rect.width, h = rect.height;
    auto* t = transform();
    // May run after this method has returned, so it holds a Ref and checks it; showGroup runs only
    // inside the method and can use this.
    auto complete = [self, FadeINFinishDo] {
        if (auto* a = self.get()) a->FadeInComplete(FadeINFinishDo);
    };
    auto showGroup = [this] {
        if (_canvasGroup) _canvasGroup->alpha = 1;
    };
    switch (FadeIN) {
        case KivUIAnimationType::zoom:
            t->localScale = zoomMinScale;
            if (_canvasGroup) {
                _canvasGroup->alpha = 0;
                Tween::Fade(_canvasGroup, 1, _duration_IN);  // the library's default ease
            }
            // Only the scale tween reports the end; the alpha tween runs beside it for the same
            // duration.
            Tween::LocalScale(TransformOf(*this), OriginScale, _duration_IN).SetEase(_ease_IN).OnComplete(complete);
            return;
        case KivUIAnimationType::move_Top:
        case KivUIAnimationType::move_Bottom: {
            // With height 600 and a resting y of 20, move_Top starts at 620 and comes down to 20,
            // move_Bottom starts at -580.
            const float dy = FadeIN == KivUIAnimationType::move_Top ? h : -h;
            t->localPosition = Vec3(0, OriginPosition.y + dy, 0);
            showGroup();
            Tween::LocalMoveY(TransformOf(*this), OriginPosition.y, _duration_IN).SetEase(_ease_IN).OnComplete(complete);
            return;
        }
        case KivUIAnimationType::move_Left:
        case KivUIAnimationType::move_Right: {
            const float dx = FadeIN == KivUIAnimationType::move_Left ? -w : w;
            t->localPosition = Vec3(OriginPosition.x + dx, 0, 0);
            showGroup();
            Tween::LocalMoveX(TransformOf(*this), OriginPosition.x, _duration_IN).SetEase(_ease_IN).OnComplete(complete);
            return;
        }
        case KivUIAnimationType::fade: {
            auto host = _rectTransform ? _rectTransform->gameObject() : gameObject();
            auto group = host->GetComponent<CanvasGroup>();
            // A group added just for this fade is removed when it ends; one that was there stays.
            const bool added = !group;
            if (added) group = host->AddComponent<CanvasGroup>();
            group->alpha = 0;
            Tween::Fade(group, 1, _duration_IN).SetEase(_ease_IN).OnComplete([group, added, complete] {
                if (added && group) Destroy(group);
                complete();
            });
            return;
        }
        case KivUIAnimationType::custom:
            // Stored before the animation starts, which ends the fade by calling
            // CustomFadeInEndEvent.
            if (FadeINFinishDo) customFadeInEndFunc = complete;
            showGroup();
            PlayCustom("fadeIn");
            return;
        default:
            t->localScale = Vec3(1, 1, 1);
            t->localPosition = Vec3(0, 0, 0);
            if (_canvasGroup && _uprefab) _canvasGroup->alpha = _uprefab->orginCGAlpha();
            FadeInComplete(FadeINFinishDo);
            return;
    }
}

void KivUIAnimator::fadeOUT(Action FadeOUTFinishDo) {
    if (_FadeOutEnd) {
        if (FadeOUTFinishDo) FadeOUTFinishDo();
        if (onFadeOutEnd) onFadeOutEnd();
        return;
    }
    auto self = Self();
    // On a started animator a fade-out ignores fadeInDelayTime.
    if (!_isStarted) {
        onEventInit = [self, FadeOUTFinishDo] {
            if (auto* a = self.get()) a->fadeOUT(FadeOUTFinishDo);
        };
        return;
    }
    const Rect rect = _rectTransform ? _rectTransform->rect() : Rect{};
    const float w = rect.width, h = rect.height;
    auto complete = [self, FadeOUTFinishDo] {
        if (auto* a = self.get()) a->FadeOutComplete(FadeOUTFinishDo);
    };
    // A move ends hidden and back in place.
    auto moved = [self, complete] {
        if (auto* a = self.get()) {
            if (a->_canvasGroup) a->_canvasGroup->alpha = 0;
            a->transform()->localPosition = a->OriginPosition;
        }
        complete();
    };
    switch (FadeOUT) {
        case KivUIAnimationType::zoom:
            if (_canvasGroup) {
                _canvasGroup->alpha = 1;
                Tween::Fade(_canvasGroup, 0, _duration_OUT);  // the library's default ease
            }
            Tween::LocalScale(TransformOf(*this), zoomMinScale, _duration_OUT).SetEase(_ease_OUT).OnComplete([self, complete] {
                if (auto* a = self.get()) {
                    // Hidden before the scale is restored, so the full-size object does not show
                    // again.
                    if (a->_canvasGroup) a->_canvasGroup->alpha = 0;
                    a->transform()->localScale = a->OriginScale;
                }
                complete();
            });
            return;
        case KivUIAnimationType::move_Top:
        case KivUIAnimationType::move_Bottom: {
            // Leaves by the side named: with height 600 and a resting y of 20, move_Top ends at
            // 620.
            const float dy = FadeOUT == KivUIAnimationType::move_Top ? h : -h;
            Tween::LocalMoveY(TransformOf(*this), OriginPosition.y + dy, _duration_OUT).SetEase(_ease_OUT).OnComplete(moved);
            return;
        }
        case KivUIAnimationType::move_Left:
        case KivUIAnimationType::move_Right: {
            const float dx = FadeOUT == KivUIAnimationType::move_Left ? -w : w;
            Tween::LocalMoveX(TransformOf(*this), OriginPosition.x + dx, _duration_OUT).SetEase(_ease_OUT).OnComplete(moved);
            return;
        }
        case KivUIAnimationType::fade: {
            auto host = _rectTransform ? _rectTransform->gameObject() : gameObject();
            auto group = host->GetComponent<CanvasGroup>();
            const bool added = !group;
            if (added) group = host->AddComponent<CanvasGroup>();
            Tween::Fade(group, 0, _duration_OUT).SetEase(_ease_OUT).OnComplete([group, added, complete] {
                if (added && group) Destroy(group);
                complete();
            });
            return;
        }
        case KivUIAnimationType::custom:
            if (FadeOUTFinishDo) customFadeOutEndFunc = complete;
            PlayCustom("fadeOut");
            return;
        default:
            if (_uprefab && _canvasGroup) _canvasGroup->alpha = 0;
            FadeOutComplete(FadeOUTFinishDo);
            return;
    }
}

void KivUIAnimator::CustomFadeInEndEvent() {
    // Emptied before the call, so a repeated end event does nothing and the callback can store a
    // new one.
    auto end = std::move(customFadeInEndFunc);
    customFadeInEndFunc = nullptr;
    if (end) end();
}

void KivUIAnimator::CustomFadeOutEndEvent() {
    auto end = std::move(customFadeOutEndFunc);
    customFadeOutEndFunc = nullptr;
    if (end) end();
}
