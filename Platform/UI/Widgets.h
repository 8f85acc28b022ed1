#pragma once
// The UI widgets as state: graphics (Text, Image, RawImage; bases Graphic, MaskableGraphic) that the pointer can hit, and the selectables
// (Button, Toggle, Slider). Every field that describes a widget is saved, so Instantiate and
// templates carry it; listeners are not (a copy starts without them).
#include <memory>
#include <string>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Texture.h"
#include "Platform/IO/Resources.h"
#include "Platform/Math/Color.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/CanvasRenderer.h"
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/UIBehaviour.h"
#include "Platform/UI/UiEvent.h"

namespace Platform {

// A UI graphic: colour, material and texture, and the marks that ask its canvas to rebuild its
// mesh, its material or its layout. What the pointer hits: a graphic with a RectTransform,
// raycastTarget set, active and enabled. Rebuild() carries out the marked steps: the mesh from
// OnPopulateMesh and the material, both handed to the CanvasRenderer beside it (none: kept).
class Graphic : public UIBehaviour {
public:
    Color color{1, 1, 1, 1};
    bool raycastTarget = true;
    std::shared_ptr<Material> material;  // null: the canvas's default material

    // The RectTransform beside it, or null.
    RectTransform* rectTransform() const;
    Ref<CanvasRenderer> canvasRenderer() const;
    // The texture drawn: the platform's white texture unless a subclass has one.
    virtual std::shared_ptr<Texture> mainTexture() const;

    void SetAllDirty() {
        SetLayoutDirty();
        SetVerticesDirty();
        SetMaterialDirty();
    }
    virtual void SetVerticesDirty();
    virtual void SetMaterialDirty();
    virtual void SetLayoutDirty();
    bool verticesDirty() const { return verticesDirty_; }
    bool materialDirty() const { return materialDirty_; }
    bool layoutDirty() const { return layoutDirty_; }
    // Marks made so far, of each kind.
    int verticesDirtyCount() const { return verticesMarks_; }
    int materialDirtyCount() const { return materialMarks_; }
    int layoutDirtyCount() const { return layoutMarks_; }

    virtual void Rebuild();
    virtual void OnRectTransformDimensionsChange() { SetVerticesDirty(); }

    void OnEnable() override { SetAllDirty(); }
    void OnDisable() override;

protected:
    virtual void UpdateGeometry();
    virtual void UpdateMaterial();
    // The graphic's quad over its rectangle, in its colour.
    virtual void OnPopulateMesh(Mesh& mesh);
    std::shared_ptr<Mesh> workMesh_;

private:
    bool verticesDirty_ = false, materialDirty_ = false, layoutDirty_ = false;
    int verticesMarks_ = 0, materialMarks_ = 0, layoutMarks_ = 0;
};

ORVANE_REFLECT(Graphic) {
    b.template Base<UIBehaviour>();
    b.NoFactory();
    b.Field(ORVANE_F(color), Reflect::Saved);
    b.Field(ORVANE_F(raycastTarget), Reflect::Saved);
    b.Field(ORVANE_F(material), Reflect::Saved);
}

// A graphic a mask may clip; its mesh step (OnPopulateMesh, UpdateGeometry) is for subclasses
// to replace.
class MaskableGraphic : public Graphic {
public:
    bool maskable = true;
};

ORVANE_REFLECT(MaskableGraphic) {
    b.template Base<Graphic>();
    b.NoFactory();
    b.Field(ORVANE_F(maskable), Reflect::Saved);
}

// A text element: set in UTF-8, held in UTF-16 (the units the layout counts).
class Text : public MaskableGraphic {
public:
    std::u16string text;
    int fontSize = 14;
    bool supportRichText = true;

    // An empty value clears a non-empty text (a mesh rebuild); a different one replaces it (mesh
    // rebuild and layout); the same one changes nothing.
    void SetText(std::string utf8);
    std::string GetText() const;
};

ORVANE_REFLECT(Text) {
    b.template Base<MaskableGraphic>();
    b.Field(ORVANE_F(text), Reflect::Saved);
    b.Field(ORVANE_F(fontSize), Reflect::Saved);
    b.Field(ORVANE_F(supportRichText), Reflect::Saved);
}

class Image : public MaskableGraphic {
public:
    std::shared_ptr<Sprite> sprite;  // null: the plain colour

    std::shared_ptr<Texture> mainTexture() const override;
};

ORVANE_REFLECT(Image) {
    b.template Base<MaskableGraphic>();
    b.Field(ORVANE_F(sprite), Reflect::Saved);
}

// A graphic showing a texture (none: the plain colour).
class RawImage : public MaskableGraphic {
public:
    std::shared_ptr<Texture> texture;

    std::shared_ptr<Texture> mainTexture() const override;
};

ORVANE_REFLECT(RawImage) {
    b.template Base<MaskableGraphic>();
    b.Field(ORVANE_F(texture), Reflect::Saved);
}

class Selectable : public UIBehaviour {
public:
    bool interactable = true;
    // Interactable, enabled, active in the hierarchy and under no group that takes no input.
    bool IsInteractable() const {
        return interactable && isActiveAndEnabled() && CanvasGroup::IsInteractable(owner());
    }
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

ORVANE_REFLECT(Button) { b.template Base<Selectable>().template Interface<PointerClickHandler>(); }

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
    b.template Base<Selectable>().template Interface<PointerClickHandler>();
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
