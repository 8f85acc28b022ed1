#pragma once
// The UI's button: after the click step it asks the global sound hook to play its click sound.
#include <functional>
#include <string>

#include "Platform/UI/Widgets.h"

class KivButton : public Platform::Button {
public:
    // Receives the sound path of each click; filled by the application frame.
    static inline std::function<void(const std::string& soundPath)> OnSoundPlay;

    bool EnableClickSound = true;
    std::string ClickSoundPath = "GameAssets/Audios/SimpleButton";

    // The button's click step, then the sound (also when the button refused the click).
    bool OnPointerClick() override;
};

ORVANE_REFLECT(KivButton) {
    b.template Base<Platform::Button>();
    b.Field(ORVANE_F(EnableClickSound), Platform::Reflect::Saved);
    b.Field(ORVANE_F(ClickSoundPath), Platform::Reflect::Saved);
}
