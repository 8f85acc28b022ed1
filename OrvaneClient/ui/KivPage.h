#pragma once
// Pages fill the stage (one is current), windows sit over them: KivWindow with a background mask
// and an animated child "Window#", KivWindowBase animating as a whole. Each announces its first
// open and its destruction on the application's message centre.
#include "OrvaneClient/ui/KivSwitchableUI.h"

namespace Platform {
class Button;
class Image;
class RectTransform;
}  // namespace Platform
class KivUIAnimator;

class KivPage : public KivSwitchableUI {
public:
    Platform::Ref<KivUIAnimator> _uiAnimator;
    CallBack _InitEventFunc;  // an open waiting for the start
    bool isSendUIOpenedMessage = false;

    void OnAwake() override;
    void Initialization() override;
    void OnUnitDestroy() override;
    void initFinish() override;
    void Open(CallBack openedDoFunc) override;
    void Close(CallBack closedDoFunc) override;

private:
    void OpenSequence(const CallBack& openedDoFunc);
};

class KivWindowBase : public KivSwitchableUI {
public:
    CallBack _InitEventFunc;
    bool isSendUIOpenedMessage = false;
    Platform::Ref<KivUIAnimator> _uiAnimator;

    void OnAwake() override;
    void Initialization() override;
    void OnUnitDestroy() override;
    void initFinish() override;
    void Open(CallBack openedDoFunc) override;
    void Close(CallBack closedDoFunc) override;
};

class KivWindow : public KivSwitchableUI {
public:
    bool HideBGMask = false;

    const Platform::Ref<Platform::Image>& BGMask() const { return _BGMask; }
    const Platform::Ref<Platform::RectTransform>& window() const { return _window; }
    const Platform::Ref<Platform::Button>& closeBtn() const { return _closeBtn; }

    void OnAwake() override;
    void OnEnable() override;
    void Initialization() override;
    void OnUnitDestroy() override;
    void initFinish() override;
    void Open(CallBack openedDoFunc) override;
    void Close(CallBack closedDoFunc) override;

private:
    Platform::Ref<Platform::Image> _BGMask;
    Platform::Ref<Platform::RectTransform> _window;
    Platform::Ref<Platform::Button> _closeBtn;

public:
    CallBack _InitEventFunc;
    bool isSendUIOpenedMessage = false;
    Platform::Ref<KivUIAnimator> _uiAnimator;
};

ORVANE_REFLECT(KivPage) {
    b.template Base<KivSwitchableUI>();
}
ORVANE_REFLECT(KivWindowBase) {
    b.template Base<KivSwitchableUI>();
}
ORVANE_REFLECT(KivWindow) {
    b.template Base<KivSwitchableUI>();
    b.Field(ORVANE_F(HideBGMask), Platform::Reflect::Saved);
}
