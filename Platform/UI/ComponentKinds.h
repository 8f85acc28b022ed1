#pragma once
// What the pointer code asks of a component, by its dynamic type: a few bits worked out once per
// type with dynamic_cast and then read from a table keyed by the type's type_info. A failing
// dynamic_cast across the shared libraries compares type names at every base of the hierarchy,
// and the raycast and the handler walks ask it of every component of every object they pass.
// Types never go away (modules stay loaded), so their type_info addresses are stable keys.
#include <cstdint>
#include <type_traits>

#include "Platform/Scene/SceneObject.h"

namespace Platform {

class Behaviour;
class Canvas;
class CanvasGroup;
class Graphic;
class GraphicRaycaster;
class RectTransform;
class BaseInputModule;
class PointerEnterHandler;
class PointerExitHandler;
class PointerDownHandler;
class PointerUpHandler;
class PointerClickHandler;
class BeginDragHandler;
class DragHandler;
class EndDragHandler;

namespace ComponentKinds {

enum : uint32_t {
    kBehaviour = 1u << 0,
    kCanvas = 1u << 1,
    kCanvasGroup = 1u << 2,
    kGraphic = 1u << 3,
    kGraphicRaycaster = 1u << 4,
    kRectTransform = 1u << 5,
    kInputModule = 1u << 6,
    kPointerEnter = 1u << 7,
    kPointerExit = 1u << 8,
    kPointerDown = 1u << 9,
    kPointerUp = 1u << 10,
    kPointerClick = 1u << 11,
    kBeginDrag = 1u << 12,
    kDrag = 1u << 13,
    kEndDrag = 1u << 14,
};

// The bits of the component's dynamic type. Any thread (each keeps its own table).
uint32_t Of(const Component& c);

template <typename T>
constexpr uint32_t Bit();
template <> constexpr uint32_t Bit<Behaviour>() { return kBehaviour; }
template <> constexpr uint32_t Bit<Canvas>() { return kCanvas; }
template <> constexpr uint32_t Bit<CanvasGroup>() { return kCanvasGroup; }
template <> constexpr uint32_t Bit<Graphic>() { return kGraphic; }
template <> constexpr uint32_t Bit<GraphicRaycaster>() { return kGraphicRaycaster; }
template <> constexpr uint32_t Bit<RectTransform>() { return kRectTransform; }
template <> constexpr uint32_t Bit<BaseInputModule>() { return kInputModule; }
template <> constexpr uint32_t Bit<PointerEnterHandler>() { return kPointerEnter; }
template <> constexpr uint32_t Bit<PointerExitHandler>() { return kPointerExit; }
template <> constexpr uint32_t Bit<PointerDownHandler>() { return kPointerDown; }
template <> constexpr uint32_t Bit<PointerUpHandler>() { return kPointerUp; }
template <> constexpr uint32_t Bit<PointerClickHandler>() { return kPointerClick; }
template <> constexpr uint32_t Bit<BeginDragHandler>() { return kBeginDrag; }
template <> constexpr uint32_t Bit<DragHandler>() { return kDrag; }
template <> constexpr uint32_t Bit<EndDragHandler>() { return kEndDrag; }

// The component as a T, or null: a static cast for the component classes, the cross cast
// (only once the bits say it succeeds) for the handler interfaces.
template <typename T>
T* As(Component* c) {
    if (!c || !(Of(*c) & Bit<T>())) return nullptr;
    if constexpr (std::is_base_of_v<Component, T>)
        return static_cast<T*>(c);
    else
        return dynamic_cast<T*>(c);
}
template <typename T>
const T* As(const Component* c) {
    return As<T>(const_cast<Component*>(c));
}

// The first component of T on the object that is not destroyed (as GetComponent<T> finds it).
template <typename T>
T* First(const SceneObject& o) {
    for (const auto& c : o.components())
        if (!c->IsDestroyed())
            if (T* t = As<T>(c.get())) return t;
    return nullptr;
}

}  // namespace ComponentKinds
}  // namespace Platform
