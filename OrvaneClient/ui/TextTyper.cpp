/*
 * Types a string into a Text widget by appending one prepared piece per elapsed interval. DrawUI
 * splits the source text and rewinds, Play starts only if that split gave something, and OnUpdate
 * advances until the list runs out. Natural completion and SkipTyping both end in Finished.
 */
#include "OrvaneClient/ui/TextTyper.h"

#include "OrvaneClient/ui/UiLog.h"
#include "Platform/Text/Utf.h"
#include "Platform/Time/Time.h"

ORVANE_REGISTER(TextTyper);

namespace {
bool IsHigh(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLow(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// "a" followed by an emoji outside the basic plane is three UTF-16 units but gives two entries.
// Cutting between the surrogates would leave halves that are not valid text.
void SplitCodePoints(const std::u16string& text, std::vector<std::u16string>& out) {
    out.clear();
    for (size_t i = 0; i < text.size(); ++i) {
        if (IsHigh(text[i]) && i + 1 < text.size() && IsLow(text[i + 1])) {
            out.push_back(text.substr(i, 2));
            ++i;
        } else {
            out.emplace_back(1, text[i]);
        }
    }
}
}  // namespace

void TextTyper::Initialization() {
    _text = GetComponent<Platform::Text>();
    if (!_text) {
        UiLog::Error("TextTyper: no Text widget found on " + gameObject()->name);
        return;
    }
    // Text set before the start wins; otherwise the widget's own content becomes the text to type.
    if (!_typeData.empty()) {
        SetDirty();
    } else if (!_text->text.empty()) {
        _typeData = _text->GetText();
        SetDirty();
    }
    _isStarted = true;
}

void TextTyper::setTypeData(const std::string& data) {
    _typeData = data;
    if (!data.empty()) SetDirty();
}

void TextTyper::DrawUI() {
    // Not started (no widget): nothing to type into.
    if (!_text) return;
    SplitCodePoints(Platform::Utf8ToUtf16(_typeData), _typingList);
    _timer = 0;
    _text->SetText("");
    _index = 0;
    if (AutoTypingOnEnable) Play();
}

void TextTyper::Play() {
    if (!_typingList.empty()) _isPlaying = true;
}

void TextTyper::OnUpdate() {
    if (!_isPlaying || !_text) return;
    _timer += static_cast<float>(Platform::Time::deltaTime());
    if (_timer < Interval) return;
    // Time beyond the interval is dropped and one frame types at most one entry. With Interval 0.5
    // and frames of 0.3 s, each character takes 0.6 s.
    _timer = 0;
    if (_index < static_cast<int32_t>(_typingList.size())) {
        _text->SetText(_text->GetText() + Platform::Utf16ToUtf8(_typingList[static_cast<size_t>(_index)]));
        ++_index;
    }
    if (_index >= static_cast<int32_t>(_typingList.size())) {
        _isPlaying = false;
        Finished();
    }
}

void TextTyper::SkipTyping() {
    if (_typeData.empty() || !_text) return;
    _isPlaying = false;
    _text->SetText(_typeData);
    Finished();
}

void TextTyper::ShowAll() {
    if (_text) {
        std::u16string all;
        for (const auto& c : _typingList) all += c;
        _text->SetText(Platform::Utf16ToUtf8(all));
    }
    _isPlaying = false;
    _index = static_cast<int32_t>(_typingList.size()) - 1;
}

void TextTyper::Finished() {
    // The callback is moved out and cleared before it runs, so it can install a new onTypingFinish
    // for the next text without losing it.
    auto finish = std::move(onTypingFinish);
    onTypingFinish = nullptr;
    if (finish) finish();
}
