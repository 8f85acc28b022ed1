#pragma once
// The UI widgets as state: graphics (Text, Image, RawImage) that the pointer can hit, and the selectables
// (Button, Toggle, Slider). Every field that describes a widget is saved, so Instantiate and
// templates carry it; listeners are not (a copy starts without them).
#include <memory>
#include <string>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Texture.h"
#include "Platform/IO/Resources.h"
#include "Platform/Math/Color.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/UIBehaviour.h"
#include "Platform/UI/UiEvent.h"

namespace Platform {

// What the pointer hits: a graphic with a RectTransform, raycastTarget set, active and enabled.
class Graphic : public UIBehaviour {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;

    // The RectTransform beside it, or null.
    RectTransform* rectTransform() const;
};

ORVANE_REFLECT(Graphic) {
    b.template Base<UIBehaviour>();
    b.NoFactory();
    b.Field(ORVANE_F(color), Reflect::Saved);
    b.Field(ORVANE_F(raycastTarget), Reflect::Saved);
}

// A text element: set in UTF-8, held in UTF-16 (the units the layout counts).
class Text : public Graphic {
public:
    std::u16string text;
    int fontSize = 14;

    void SetText(std::string utf8);
    std::string GetText() const;
};

ORVANE_REFLECT(Text) {
    b.template Base<Graphic>();
    b.Field(ORVANE_F(text), Reflect::Saved);
    b.Field(ORVANE_F(fontSize), Reflect::Saved);
}

class Image : public Graphic {
public:
    std::shared_ptr<Sprite> sprite;  // null: the plain colour
    std::shared_ptr<Material> material;  // null: the default UI material
};

ORVANE_REFLECT(Image) {
    b.template Base<Graphic>();
    b.Field(ORVANE_F(sprite), Reflect::Saved);
    b.Field(ORVANE_F(material), Reflect::Saved);
}

// A graphic showing a texture (none: the plain colour).
class RawImage : public Graphic {
public:
    std::shared_ptr<Texture> texture;
    std::shared_ptr<Material> material;  // null: the default UI material
};

ORVANE_REFLECT(RawImage) {
    b.template Base<Graphic>();
    b.Field(ORVANE_F(texture), Reflect::Saved);
    b.Field(ORVANE_F(material), Reflect::Saved);
}

// A component that takes clicks. Click (Pointer.h) delivers to the first one on the object or
// above it; it answers whether it took the click.
class PointerClickHandler {
public:
    virtual ~PointerClickHandler() = default;
    virtual bool OnPointerClick() = 0;
};

class Selectable : public UIBehaviour {
public:
    bool interactable = true;
    // Interactable, enabled and active in the hierarchy.
    bool IsInteractable() const { return interactable && isActiveAndEnabled(); }
};

ORVANE_REFLECT(Selectable) {
    b.template Base<UIBehaviour>();
    b.NoFactory();
    b.Field(ORVANE_F(interactable), Reflect::Saved);
}

class Button : public Selectable, public PointerClickHandler {
public:
    UiEvent<> onClick;
    // Refused (nothing happens) unless IsInteractable.
    bool OnPointerClick() override;
};

ORVANE_REFLECT(Button) { b.template Base<Selectable>(); }

class Toggle : public Selectable, public PointerClickHandler {
public:
    UiEvent<bool> onValueChanged;

    bool isOn() const { return isOn_; }
    // Notifies onValueChanged when the state changes.
    void isOn(bool value);
    void SetIsOnWithoutNotify(bool value) { isOn_ = value; }
    // Flips the state when interactable.
    bool OnPointerClick() override;

private:
    friend void OrvaneReflect(Reflect::TypeBuilder<Toggle>& b);
    bool isOn_ = true;
};

ORVANE_REFLECT(Toggle) {
    b.template Base<Selectable>();
    b.Field("isOn", &Toggle::isOn_, Reflect::Saved);
}

class Slider : public Selectable {
public:
    float minValue = 0;
    float maxValue = 1;
    UiEvent<float> onValueChanged;

    // Always inside [minValue, maxValue] (bounds taken in either order).
    float value() const;
    // Clamped into the range; notifies onValueChanged when the value changes. NaN is refused
    // with an error line and the value kept.
    void value(float v);

private:
    friend void OrvaneReflect(Reflect::TypeBuilder<Slider>& b);
    float value_ = 0;
};

ORVANE_REFLECT(Slider) {
    b.template Base<Selectable>();
    b.Field(ORVANE_F(minValue), Reflect::Saved);
    b.Field(ORVANE_F(maxValue), Reflect::Saved);
    b.Field("value", &Slider::value_, Reflect::Saved);
}

}  // namespace Platform
