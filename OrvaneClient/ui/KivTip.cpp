/*
 * Shows a message box, sizes its background to the text and can close it after a delay.
 * Initialization finds the children, hides the object and may open it; open shows it, runs the
 * fade-in and starts the countdown, and close runs the fade-out before hiding or destroying the
 * object. The countdown is a routine that keeps its time in the tip's _autoCloseValue and watches
 * the close count to learn that a close has happened.
 */
#include "OrvaneClient/ui/KivTip.h"

#include "OrvaneClient/ui/KivUIAnimator.h"
#include "Platform/Time/Time.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(KivTip);

namespace {

// Waits a frame so the text's layout has the new message, then fits the background around it.
Routine FitBackground(Ref<KivTip> tip) {
    co_await NextFrame();
    auto* t = tip.get();
    if (!t || !t->_bg || !t->_echo) co_return;
    // With a text 120 wide and 20 high the background becomes 130 by 30.
    t->_bg->sizeDelta = Vec2(t->_echo->preferredWidth() + 10, t->_echo->preferredHeight() + 10);
}

// A countdown ends once the tip has been closed since it started, so that two countdowns
// running after a re-open close the tip once.
Routine AutoClose(Ref<KivTip> tip, int closes) {
    // For example, a countdown started at close count 0 leaves on its first frame after a close
    // has made it 1.
    for (;;) {
        co_await NextFrame();
        auto* t = tip.get();
        if (!t || t->closeCount() != closes) co_return;
        t->_autoCloseValue += static_cast<float>(Time::deltaTime());
        if (t->_autoCloseValue > t->autoCloseOnDelayTime) {
            t->close(nullptr);
            co_return;
        }
    }
}

}  // namespace

Ref<KivTip> KivTip::Self() const { return Ref<KivTip>(std::static_pointer_cast<KivTip>(self_.lock())); }

void KivTip::message(const std::string& value) {
    _message = value;
    // Before the start there is no text to set, so the message is only stored and Initialization
    // applies it.
    if (_echo) setTipMessage(value);
}

void KivTip::setTipMessage(const std::string& value) {
    std::string text;
    text.reserve(value.size());
    for (size_t i = 0; i < value.size(); ++i) {
        // The bound check keeps a lone backslash at the very end as it is.
        if (value[i] == '\\' && i + 1 < value.size() && value[i + 1] == 'n') {
            text += '\n';
            ++i;
        } else {
            text += value[i];
        }
    }
    _message = text;
    if (_echo) _echo->SetText(text);
    if (gameObject()->activeInHierarchy()) StartRoutine(FitBackground(Self()));
}

void KivTip::Initialization() {
    _uiAnimator = GetComponent<KivUIAnimator>();
    if (auto bg = gameObject()->FindChild("bg#")) _bg = bg->GetComponent<RectTransform>();
    if (auto echo = gameObject()->FindChild("bg#/echo#")) _echo = echo->GetComponent<Text>();
    gameObject()->SetActive(false);
    KivUIComponent::Initialization();
    if (autoOpenOnEnable) open(nullptr);
    // After the open, because the background fit starts only on an active object.
    setTipMessage(_message);
}

void KivTip::open(Action openedDoFunc) {
    if (onOpen) onOpen();
    if (customOpen) {
        customOpen(openedDoFunc);
        return;
    }
    // Showing the object enables it; that enable must not open the tip a second time.
    opening_ = true;
    gameObject()->SetActive(true);
    opening_ = false;
    if (_uiAnimator) {
        _uiAnimator->fadeIN(openedDoFunc);
    } else if (openedDoFunc) {
        openedDoFunc();
    }
    CheckAutoClose();
}

void KivTip::CheckAutoClose() {
    if (!gameObject()->activeInHierarchy() || autoCloseOnDelayTime <= 0) return;
    _autoCloseValue = 0;
    // A countdown already running keeps going and advances the same counter.
    StartRoutine(AutoClose(Self(), closes_));
}

void KivTip::delayClose(int delayTime) {
    // AutoClose reads this field each frame, so a running countdown takes the new delay too.
    autoCloseOnDelayTime = static_cast<float>(delayTime);
    CheckAutoClose();
}

void KivTip::close(Action closedDoFunc) {
    // Counted first, even for a custom close, so that running countdowns stop.
    ++closes_;
    if (onClose) onClose();
    if (customClose) {
        customClose(closedDoFunc);
        return;
    }
    if (_uiAnimator) {
        auto self = Self();
        _uiAnimator->fadeOUT([self, closedDoFunc] {
            // The tip may be gone by the time the fade ends.
            if (auto* t = self.get()) t->CloseComplete(closedDoFunc);
        });
    } else {
        CloseComplete(closedDoFunc);
    }
}

void KivTip::CloseComplete(const Action& closedDoFunc) {
    if (closedDoFunc) closedDoFunc();
    if (!isStatic) {
        Platform::Destroy(gameObject());
    } else if (gameObject()->activeSelf()) {
        gameObject()->SetActive(false);
    }
}

void KivTip::OnEnable() {
    if (_isStarted && autoOpenOnEnable && !opening_) open(nullptr);
}

void KivTip::OnDestroy() {
    _uiAnimator = nullptr;
    _bg = nullptr;
    _echo = nullptr;
}
