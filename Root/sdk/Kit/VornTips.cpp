/*
 * Shows a text as a toast and removes it after a delay. The text is built before Instance() is
 * called, so an empty one returns early.
 */
#include "Root/sdk/Kit/VornTips.h"

#include "Root/sdk/Kit/VornLocalizationManager.h"

namespace VornSpace {

void VornTips::Awake() { tipsText = FindChildComponent<Platform::Text>("Tips/Text"); }

void VornTips::ShowTips(const std::string& tips, const std::vector<std::string>& adds) {
    std::string text = VornLocalizationManager::GetLocalText(tips);
    for (const auto& a : adds) text += a;
    if (text.empty()) return;
    auto toast = Instance();
    if (!toast) return;
    if (toast->tipsText) toast->tipsText->SetText(text);
    toast->gameObject()->SetActive(true);
    Platform::Ref<VornTips> later = toast;
    toast->CallLater([later] {
        // The toast may already be gone when the delay ends, so later is tested first.
        if (later) later->Hide();
    }, toast->showTime);
}

void VornTips::Hide() {
    gameObject()->SetActive(false);
    DestroySelf();
}

}  // namespace VornSpace
