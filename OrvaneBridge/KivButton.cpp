/*
 * Passes a click through the global switches and the interval check, then runs the button's own
 * click step, the click hook and the sound hook in that order, each guarded so that one throwing
 * does not stop the next.
 */
#include "OrvaneBridge/KivButton.h"

#include "OrvaneBridge/KivGuard.h"
#include "Platform/Time/Time.h"

ORVANE_REGISTER(KivButton);

using OrvaneBridge::Guarded;

bool KivButton::OnPointerClick() {
    if (IsDisableAllBtn || IsDraging) return false;
    const auto now = static_cast<float>(Platform::Time::realtimeSinceStartup());
    if (now - lastClickTime < ClickInterval) return false;
    bool taken = false;
    Guarded("button click", [&] { taken = Platform::Button::OnPointerClick(); });
    if (OnKivButtonClick) Guarded("OnKivButtonClick", [&] { OnKivButtonClick(gameObject()); });
    // Holds the time read before the hooks ran, so their own duration counts toward the interval.
    lastClickTime = now;
    if (EnableClickSound && !ClickSoundPath.empty() && OnSoundPlay) {
        Guarded("OnSoundPlay", [&] { OnSoundPlay(ClickSoundPath); });
    }
    return taken;
}

void KivButton::OnDestroy() {
    Platform::Button::OnDestroy();
    targetGraphic = nullptr;
}

void KivButton::SetGrayWithInteractable(bool bo) {
    interactable = !bo;
    gray_ = bo;
}
