#pragma once
// Typewriter text: shows the text of the Text widget on its object one character per Interval.
// States: idle, prepared (after the draw), playing, finished. Characters are whole code points,
// so a pair of UTF-16 units is typed in one step (a lone surrogate counts as one character).
#include <functional>
#include <string>
#include <vector>

#include "OrvaneClient/ui/KivUIComponent.h"
#include "Platform/UI/Widgets.h"

class TextTyper : public KivUIComponent {
public:
    float Interval = 0.5f;  // seconds per character
    bool AutoTypingOnEnable = false;  // start typing as soon as the text is prepared
    std::function<void()> onTypingFinish;  // called once when typing ends, then cleared

    bool isPlaying() const { return _isPlaying; }
    void setTypeData(const std::string& data);
    void Play();
    void Stop() { _isPlaying = false; }
    // The whole text at once; onTypingFinish runs.
    void SkipTyping();
    // Every character at once; onTypingFinish does not run.
    void ShowAll();

    void Initialization() override;
    void DrawUI() override;
    void OnUpdate() override;

private:
    void Finished();

    bool _isPlaying = false;
    Platform::Ref<Platform::Text> _text;
    std::vector<std::u16string> _typingList;
    std::string _typeData;
    float _timer = 0;
    int32_t _index = 0;
};

ORVANE_REFLECT(TextTyper) {
    b.template Base<KivUIComponent>();
    b.Field(ORVANE_F(Interval), Platform::Reflect::Saved);
    b.Field(ORVANE_F(AutoTypingOnEnable), Platform::Reflect::Saved);
}
