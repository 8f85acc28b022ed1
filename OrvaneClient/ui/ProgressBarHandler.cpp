/*
 * Draws loaded over total as a fill, a percentage text and a pointer position. Initialization
 * finds the parts by child name, and DrawUI reads the two amounts and moves whichever parts were
 * found. The amount setters mark the bar dirty, while the visibility setters switch their part on
 * or off at once.
 */
#include "OrvaneClient/ui/ProgressBarHandler.h"

#include <algorithm>

#include "Platform/Math/NumberFormat.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/Widgets.h"

using namespace Platform;

ORVANE_REGISTER(ProgressBarHandler);

namespace {
template <typename T>
Ref<T> ChildOf(const Ref<RectTransform>& parent, const char* name) {
    if (!parent) return {};
    auto child = parent->gameObject()->FindChild(name);
    return child ? child->GetComponent<T>() : Ref<T>();
}

void Show(const Ref<Component>& part, bool shown) {
    if (part) part->gameObject()->SetActive(shown);
}
}  // namespace

// The limit is the total at the time of the call, so set the total first: with a total of 100, a
// value of 150 is stored as 100.
void ProgressBarHandler::LoadedBytes(float value) {
    _LoadedBytes = std::clamp(value, 0.0f, std::max(_TotalBytes, 0.0f));
    SetDirty();
}

void ProgressBarHandler::TotalBytes(float value) {
    _TotalBytes = value <= 0 ? 0 : value;
    SetDirty();
}

void ProgressBarHandler::showValue(bool value) {
    _showValue = value;
    Show(_echo, value);
}

void ProgressBarHandler::showPointer(bool value) {
    _showPointer = value;
    Show(_point, value);
}

void ProgressBarHandler::OnAwake() { KivUIComponent::OnAwake(); }
void ProgressBarHandler::OnEditorAwake() { KivUIComponent::OnEditorAwake(); }

void ProgressBarHandler::Initialization() {
    // References already set are kept. The background must come first, because the other lookups
    // start from it or from its children; a missing parent leaves its children empty.
    if (!_bg) {
        if (auto bg = gameObject()->FindChild("pgb_bg#")) _bg = bg->GetComponent<RectTransform>();
    }
    if (!_fillrect) _fillrect = ChildOf<RectTransform>(_bg, "pgb_fillArea#");
    if (!_fill) _fill = ChildOf<RectTransform>(_fillrect, "pgb_fill#");
    if (!_fillImage && _fill) _fillImage = _fill->GetComponent<Image>();
    if (!_echo) _echo = ChildOf<Text>(_bg, "ValueEcho#");
    Show(_echo, _showValue);
    _point = ChildOf<RectTransform>(_bg, "pgb_point#");
    Show(_point, _showPointer);
    KivUIComponent::Initialization();
    SetDirty();
}

// For example, 25 of 200 gives r = 0.125 and 12.5 percent, and on a background 400 wide the
// pointer's x is 50.
void ProgressBarHandler::DrawUI() {
    if (!_isStarted) return;
    // Over a total of 0 nothing loaded is empty rather than 0 / 0; anything left over is full.
    float r, percent;
    if (_TotalBytes > 0) {
        r = std::clamp(_LoadedBytes / _TotalBytes, 0.0f, 1.0f);
        percent = std::clamp(100 * _LoadedBytes / _TotalBytes, 0.0f, 100.0f);
    } else {
        r = _LoadedBytes > 0 ? 1.0f : 0.0f;
        percent = 100 * r;
    }
    if (_fillImage && _fillImage->type == Image::Type::Filled) {
        _fillImage->fillAmount(r);
    } else if (_fill) {
        // Moving the right anchor stretches the fill to the fraction r of its parent's width.
        _fill->anchorMax = Vec2(r, 1);
    }
    if (_echo) _echo->SetText(FormatFixed(percent, 2) + " %");
    if (_point && _bg) _point->anchoredPosition = Vec2(r * _bg->rect().width, 0);
}

void ProgressBarHandler::OnDestroy() {
    _echo = nullptr;
    _fillrect = nullptr;
    _bg = nullptr;
    _fill = nullptr;
    _fillImage = nullptr;
    _point = nullptr;
}
