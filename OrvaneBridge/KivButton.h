#pragma once
// The UI's button: drops clicks that follow each other too closely, obeys two global switches,
// reports each accepted click to a global hook and asks the global sound hook for its sound.
#include <functional>
#include <string>

#include "Platform/UI/Widgets.h"

class KivButton : public Platform::Button {
public:
    // Receives the sound path of each click; filled by the application frame.
    static inline std::function<void(const std::string& soundPath)> OnSoundPlay;
    // Receives the clicked button's object.
    static inline std::function<void(const Platform::Ref<Platform::SceneObject>& button)> OnKivButtonClick;
    // Either one stops every click, its sound included.
    static inline bool IsDisableAllBtn = false;
    static inline bool IsDraging = false;

    bool EnableClickSound = true;
    std::string ClickSoundPath = "GameAssets/Audios/SimpleButton";
    float ClickInterval = 0.3f;  // seconds of real time a click must follow the last one by

    // The switches and the interval, the button's click step, the hook and the sound; the hook
    // and the sound also for a button that is not interactive.
    bool OnPointerClick() override;
    void OnDestroy() override;

    // Not interactive while gray.
    void SetGrayWithInteractable(bool bo);
    bool IsGray() const { return gray_; }

private:
    float lastClickTime = -1;  // real seconds since start-up
    bool gray_ = false;
};

ORVANE_REFLECT(KivButton) {
    b.template Base<Platform::Button>();
    b.Field(ORVANE_F(EnableClickSound), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ClickSoundPath), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ClickInterval), Platform::Reflect::Saved);
}
