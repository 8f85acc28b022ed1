/*
 * Opens and closes three kinds of UI unit: a page, a plain window and a window with a mask image.
 * Open announces the unit once, then either runs or, while the unit has not started, parks the
 * request in _InitEventFunc for initFinish. Close plays the fade out when there is an animator and
 * ends in CloseCompletion. Fade and tween callbacks run after the call that made them, so those
 * that touch the unit hold a Ref and test it first. The kinds differ in where the base Open and
 * Close fall around the fade.
 */
#include "OrvaneClient/ui/KivPage.h"

#include <string>
#include <string_view>

#include "OrvaneClient/ui/KivUIAnimator.h"
#include "Platform/Tween/Tween.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(KivPage);
ORVANE_REGISTER(KivWindowBase);
ORVANE_REGISTER(KivWindow);

namespace {
constexpr std::string_view kClone = "(Clone)";

// A unit made from a template is cached under the template's name.
void StripClone(SceneObject& object) {
    std::string& name = object.name;
    // Each search restarts at the front and the loop ends when no marker is left, so
    // "Shop(Clone)(Clone)" becomes "Shop".
    for (auto at = name.find(kClone); at != std::string::npos; at = name.find(kClone)) name.erase(at, kClone.size());
}

void ActivateIfHidden(const Ref<SceneObject>& object) {
    if (object && !object->activeInHierarchy()) object->SetActive(true);
}

template <typename T>
Ref<T> SelfAs(const std::weak_ptr<Component>& self) {
    // The cast is unchecked, so T must be a class the component really has. An expired self gives
    // an empty Ref.
    return Ref<T>(std::static_pointer_cast<T>(self.lock()));
}

constexpr float kMaskAlpha = 0.8f;
constexpr double kMaskSeconds = 0.2;
}  // namespace

// ---- page

void KivPage::OnAwake() {
    KivSwitchableUI::OnAwake();
    if (auto* o = owner()) StripClone(*o);
}

void KivPage::Initialization() {
    _uiAnimator = GetComponent<KivUIAnimator>();
    KivSwitchableUI::Initialization();
}

void KivPage::initFinish() {
    KivSwitchableUI::initFinish();
    // The slot is emptied before the call, so a request stored while the pending one runs is not
    // wiped afterwards. The explicit null is needed because a moved-from std::function has no
    // specified content.
    auto pending = std::move(_InitEventFunc);
    _InitEventFunc = nullptr;
    if (pending) pending();
}

void KivPage::Open(CallBack openedDoFunc) {
    if (!isSendUIOpenedMessage) {
        isSendUIOpenedMessage = true;
        Announce(true);
    }
    if (!_isStarted) {
        auto self = SelfAs<KivPage>(self_);
        // There is one slot: a second Open before the start replaces the first request, and the
        // first callback is then not run.
        _InitEventFunc = [self, openedDoFunc] {
            if (auto* page = self.get()) page->OpenSequence(openedDoFunc);
        };
        return;
    }
    OpenSequence(openedDoFunc);
}

void KivPage::OpenSequence(const CallBack& openedDoFunc) {
    ActivateIfHidden(gameObject());
    transform()->SetAsLastSibling();
    if (auto* animator = _uiAnimator.get()) {
        auto self = SelfAs<KivPage>(self_);
        animator->fadeIN([self, openedDoFunc] {
            // The caller's callback comes before the base Open and may destroy the page, so the
            // page is tested after it. The callback itself runs even if the page has gone.
            if (openedDoFunc) openedDoFunc();
            if (auto* page = self.get()) page->KivSwitchableUI::Open(nullptr);
        });
        return;
    }
    // With no fade to bring the page in, its alpha is set to full here.
    if (_canvasGroup) _canvasGroup->alpha = 1;
    if (openedDoFunc) openedDoFunc();
    KivSwitchableUI::Open(nullptr);
}

void KivPage::Close(CallBack closedDoFunc) {
    // A page closes in the base before its fade out, whereas both windows do so after theirs.
    KivSwitchableUI::Close(nullptr);
    if (auto* animator = _uiAnimator.get()) {
        auto self = SelfAs<KivPage>(self_);
        animator->fadeOUT([self, closedDoFunc] {
            if (auto* page = self.get()) page->CloseCompletion(closedDoFunc);
        });
        return;
    }
    CloseCompletion(closedDoFunc);
}

void KivPage::OnUnitDestroy() {
    _canvasGroup = {};
    _UIManager = {};
    _uiAnimator = {};
    Announce(false);
}

// ---- plain window

void KivWindowBase::OnAwake() {
    KivSwitchableUI::OnAwake();
    if (auto* o = owner()) StripClone(*o);
}

void KivWindowBase::Initialization() {
    _uiAnimator = GetComponent<KivUIAnimator>();
    KivSwitchableUI::Initialization();
}

void KivWindowBase::initFinish() {
    KivSwitchableUI::initFinish();
    auto pending = std::move(_InitEventFunc);
    _InitEventFunc = nullptr;
    if (pending) pending();
}

void KivWindowBase::Open(CallBack openedDoFunc) {
    if (!isSendUIOpenedMessage) {
        isSendUIOpenedMessage = true;
        Announce(true);
    }
    if (!_isStarted) {
        auto self = SelfAs<KivWindowBase>(self_);
        _InitEventFunc = [self, openedDoFunc] {
            // Goes through Open again, not a separate sequence as in the page; the opened flag is
            // already set, so nothing is announced twice.
            if (auto* w = self.get()) w->Open(openedDoFunc);
        };
        return;
    }
    ActivateIfHidden(gameObject());
    // Unlike the page, the window opens in the base before the fade starts, and only the caller's
    // callback waits for the fade.
    KivSwitchableUI::Open(nullptr);
    if (auto* animator = _uiAnimator.get()) {
        animator->fadeIN([openedDoFunc] {
            if (openedDoFunc) openedDoFunc();
        });
        return;
    }
    if (openedDoFunc) openedDoFunc();
}

void KivWindowBase::Close(CallBack closedDoFunc) {
    if (auto* animator = _uiAnimator.get()) {
        auto self = SelfAs<KivWindowBase>(self_);
        animator->fadeOUT([self, closedDoFunc] {
            // If the window is destroyed during the fade, closedDoFunc is not called from here.
            if (auto* w = self.get()) {
                w->KivSwitchableUI::Close(nullptr);
                w->CloseCompletion(closedDoFunc);
            }
        });
        return;
    }
    KivSwitchableUI::Close(nullptr);
    CloseCompletion(closedDoFunc);
}

void KivWindowBase::OnUnitDestroy() {
    _uiAnimator = {};
    _canvasGroup = {};
    _UIManager = {};
    Announce(false);
}

// ---- window with a mask

void KivWindow::OnAwake() {
    KivSwitchableUI::OnAwake();
    if (auto* o = owner()) StripClone(*o);
}

void KivWindow::OnEnable() {
    // Before the start _BGMask is not yet looked up and Initialization applies HideBGMask; from
    // then on each enable applies its current value.
    if (_isStarted && _BGMask) _BGMask->enabled(!HideBGMask);
    KivSwitchableUI::OnEnable();
}

void KivWindow::Initialization() {
    _BGMask = GetComponent<Image>();
    if (_BGMask) _BGMask->enabled(!HideBGMask);
    auto object = gameObject();
    if (auto win = object->FindChild("Window#")) {
        // The animator sits on the "Window#" child, not on the root as in the other two kinds.
        // Without that child none is found here, and Open and Close take their paths without a
        // fade.
        _uiAnimator = win->GetComponent<KivUIAnimator>();
        if (auto button = object->FindChild("Window#/closeBtn")) _closeBtn = button->GetComponent<Button>();
        _window = win->GetComponent<RectTransform>();
        // Hides the content until Open starts the fade in, so it does not show at full strength
        // first. With FadeIN set to none the alpha is left as it is.
        if (_uiAnimator && _uiAnimator->FadeIN != KivUIAnimationType::none) {
            if (auto group = win->GetComponent<CanvasGroup>()) group->alpha = 0;
        }
    }
    KivSwitchableUI::Initialization();
}

void KivWindow::initFinish() {
    KivSwitchableUI::initFinish();
    auto pending = std::move(_InitEventFunc);
    _InitEventFunc = nullptr;
    if (pending) pending();
}

void KivWindow::Open(CallBack openedDoFunc) {
    if (!isSendUIOpenedMessage) {
        isSendUIOpenedMessage = true;
        Announce(true);
    }
    auto self = SelfAs<KivWindow>(self_);
    if (!_isStarted) {
        _InitEventFunc = [self, openedDoFunc] {
            if (auto* w = self.get()) w->Open(openedDoFunc);
        };
        return;
    }
    ActivateIfHidden(gameObject());
    KivSwitchableUI::Open(nullptr);
    auto* animator = _uiAnimator.get();
    if (!animator) {
        if (openedDoFunc) openedDoFunc();
        return;
    }
    // The mask starts clear, stays so while the window fades in, then goes from alpha 0 to 0.8 in
    // 0.2 seconds; openedDoFunc waits for both steps. The test is for the image, not for
    // HideBGMask, so a disabled mask takes this path too.
    if (auto mask = _BGMask) {
        Color color = mask->color;
        color.a = 0;
        mask->color = color;
        animator->fadeIN([mask, openedDoFunc] {
            Image* image = mask.get();
            if (!image) return;  // the window went with its mask
            Color shown = image->color;
            shown.a = kMaskAlpha;
            Tween::ColorTo(Ref<Graphic>(mask), shown, kMaskSeconds).OnComplete([openedDoFunc] {
                if (openedDoFunc) openedDoFunc();
            });
        });
        return;
    }
    animator->fadeIN([openedDoFunc] {
        if (openedDoFunc) openedDoFunc();
    });
}

void KivWindow::Close(CallBack closedDoFunc) {
    auto* animator = _uiAnimator.get();
    if (!animator) {
        KivSwitchableUI::Close(nullptr);
        CloseCompletion(closedDoFunc);
        return;
    }
    auto self = SelfAs<KivWindow>(self_);
    animator->fadeOUT([self, closedDoFunc] {
        auto* w = self.get();
        if (!w) return;
        // Tests the window again because the mask tween adds another 0.2 seconds in which it can
        // be destroyed.
        auto finish = [self, closedDoFunc] {
            if (auto* win = self.get()) {
                win->KivSwitchableUI::Close(nullptr);
                win->CloseCompletion(closedDoFunc);
            }
        };
        // Reverses the order of Open's steps: the window has faded out, now the mask clears, and
        // only then do the base Close and CloseCompletion run.
        if (auto mask = w->_BGMask) {
            Color hidden = mask->color;
            hidden.a = 0;
            Tween::ColorTo(Ref<Graphic>(mask), hidden, kMaskSeconds).OnComplete(finish);
            return;
        }
        finish();
    });
}

void KivWindow::OnUnitDestroy() {
    _closeBtn = {};
    _window = {};
    _uiAnimator = {};
    _BGMask = {};
    _canvasGroup = {};
    _UIManager = {};
    // Comes last, so the references above are already dropped when the closing is announced.
    Announce(false);
}
