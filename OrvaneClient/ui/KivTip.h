#pragma once
// A tip box: a message whose background follows the text's size, opened and closed with the
// object's UI animator, optionally closing itself a while after it opened.
#include <functional>
#include <string>

#include "OrvaneClient/ui/KivUIComponent.h"

namespace Platform {
class RectTransform;
class Text;
}  // namespace Platform
class KivUIAnimator;

class KivTip : public KivUIComponent {
public:
    using Action = std::function<void()>;
    using CustomAction = std::function<void(Action)>;

    bool isStatic = false;  // closing hides the tip instead of destroying its object
    bool autoOpenOnEnable = false;
    float autoCloseOnDelayTime = 0;  // seconds after opening; 0 or less never
    Platform::Ref<Platform::RectTransform> _bg;
    Platform::Ref<Platform::Text> _echo;
    std::string _message = "tip massage";
    float _autoCloseValue = 0;
    Action onOpen;
    Action onClose;
    CustomAction customOpen;
    CustomAction customClose;
    Platform::Ref<KivUIAnimator> _uiAnimator;

    const std::string& message() const { return _message; }
    void message(const std::string& value);

    void open(Action openedDoFunc);
    void close(Action closedDoFunc);
    void delayClose(int delayTime);
    // Closes asked for so far.
    int closeCount() const { return closes_; }

    // A literal backslash-n becomes a line break; the background is sized one frame later.
    void setTipMessage(const std::string& value);

    void OnEnable() override;
    void OnDestroy() override;
    void Initialization() override;

private:
    Platform::Ref<KivTip> Self() const;
    void CheckAutoClose();
    void CloseComplete(const Action& closedDoFunc);
    bool opening_ = false;
    int closes_ = 0;
};

ORVANE_REFLECT(KivTip) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(isStatic), Platform::Reflect::Saved);
    b.Field(ORVANE_F(autoOpenOnEnable), Platform::Reflect::Saved);
    b.Field(ORVANE_F(autoCloseOnDelayTime), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_message), Platform::Reflect::Saved);
}
