#include "OrvaneBridge/KivButton.h"

ORVANE_REGISTER(KivButton);

bool KivButton::OnPointerClick() {
    bool taken = Platform::Button::OnPointerClick();
    if (EnableClickSound && !ClickSoundPath.empty() && OnSoundPlay) OnSoundPlay(ClickSoundPath);
    return taken;
}
