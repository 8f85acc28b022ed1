#pragma once
// The input-field helpers of VornUtils, as templates over the UI layer's widget kinds so this
// library needs no canvas. A text element has SetText(text); an input field also has
// isFocused() and ActivateInputField() (takes the focus).
#include <concepts>
#include <string>
#include <vector>

#include "Platform/Scene/SceneObject.h"
#include "Root/sdk/Kit/VornLocalizationManager.h"

namespace VornSpace {

template <typename T>
concept VornTextElement = requires(T& t, const std::string& s) { t.SetText(s); };

template <typename T>
concept VornInputField = VornTextElement<T> && requires(T& t) {
    { t.isFocused() } -> std::convertible_to<bool>;
    t.ActivateInputField();
};

namespace detail {
template <typename T>
void CollectActive(Platform::SceneObject& obj, std::vector<Platform::Ref<T>>& out) {
    if (!obj.activeSelf()) return;
    for (auto& c : obj.GetComponents<T>()) out.push_back(c);
    for (int i = 0; i < obj.childCount(); ++i)
        if (auto child = obj.GetChild(i)) CollectActive(*child, out);
}
}  // namespace detail

// Every component of kind T on the object and below it, active objects only, in tree order.
template <typename T>
std::vector<Platform::Ref<T>> FindAllInputField(const Platform::Ref<Platform::SceneObject>& root) {
    std::vector<Platform::Ref<T>> out;
    if (root && root->activeInHierarchy()) detail::CollectActive<T>(*root, out);
    return out;
}

// The first field that has the focus, or an empty Ref.
template <VornInputField T>
Platform::Ref<T> GetFocusInput(const std::vector<Platform::Ref<T>>& fields) {
    for (const auto& f : fields)
        if (f && f->isFocused()) return f;
    return {};
}

// Gives the focus to the field after the focused one, wrapping to the first; none focused: the first.
template <VornInputField T>
void SwitchFocus(const std::vector<Platform::Ref<T>>& fields) {
    if (fields.empty()) return;
    size_t next = 0;
    for (size_t i = 0; i < fields.size(); ++i)
        if (fields[i] && fields[i]->isFocused()) {
            next = (i + 1) % fields.size();
            break;
        }
    if (fields[next]) fields[next]->ActivateInputField();
}

template <VornInputField T>
void ClearInputFeilds(const std::vector<Platform::Ref<T>>& fields) {
    for (const auto& f : fields)
        if (f) f->SetText("");
}

// The element shows the localised text of key.
template <VornTextElement T>
void SetTextWithLocal(T& element, const std::string& key) {
    element.SetText(VornLocalizationManager::GetLocalText(key));
}

}  // namespace VornSpace
