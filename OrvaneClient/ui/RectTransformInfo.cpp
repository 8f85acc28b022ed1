/*
 * Prints the placement values of a target rect transform into text children, one line per value.
 * Initialization looks the texts up once by child name, and OnEveryFrame rewrites them from the
 * target's current state.
 */
#include "OrvaneClient/ui/RectTransformInfo.h"

ORVANE_REGISTER(RectTransformInfo);

namespace {
// Gives an empty reference when the child or its Text is missing; Show then skips that line.
Platform::Ref<Platform::Text> EchoText(const Platform::SceneObject& object, std::string_view child) {
    auto found = object.FindChild(child);
    return found ? found->GetComponent<Platform::Text>() : Platform::Ref<Platform::Text>{};
}
void Show(const Platform::Ref<Platform::Text>& text, const std::string& line) {
    if (text) text->SetText(line);
}
}  // namespace

void RectTransformInfo::Initialization() {
    ComponentSwitch::Initialization();
    auto object = gameObject();
    _ap = EchoText(*object, "echo_anchoredPosition");
    _ami = EchoText(*object, "echo_anchorMin");
    _amx = EchoText(*object, "echo_anchorMax");
    _omi = EchoText(*object, "echo_offsetMin");
    _omx = EchoText(*object, "echo_offsetMax");
    _sda = EchoText(*object, "echo_sizeDelta");
    _rec = EchoText(*object, "echo_rect");
    _pit = EchoText(*object, "echo_pivot");
    _lop = EchoText(*object, "echo_localPosition");
    // Overwrites the saved Run value: a target present at the start switches the display on. If
    // the target is assigned later, Run has to be set as well.
    Run = static_cast<bool>(target);
}

void RectTransformInfo::OnEveryFrame() {
    // The target is tested again each frame, since it may be cleared while Run stays true.
    if (!Run || !target) return;
    const auto& t = *target;
    const auto anchored = t.anchoredPosition3D();  // the placement as it stands
    Show(_ap, "anchoredPosition = " + Platform::Vec2{anchored.x, anchored.y}.ToString());
    Show(_ami, "anchorMin = " + t.anchorMin.ToString());
    Show(_amx, "anchorMax = " + t.anchorMax.ToString());
    Show(_omi, "offsetMin = " + t.offsetMin().ToString());
    Show(_omx, "offsetMax = " + t.offsetMax().ToString());
    Show(_sda, "sizeDelta = " + t.sizeDelta.ToString());
    Show(_rec, "rect = " + t.rect().ToString());
    Show(_pit, "pivot = " + t.pivot.ToString());
    Show(_lop, "localPosition = " + t.transform()->localPosition.ToString());
}

void RectTransformInfo::OnDestroy() { _ap = _ami = _amx = _omi = _omx = _sda = _rec = _pit = _lop = {}; }
