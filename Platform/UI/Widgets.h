#pragma once
// The UI widgets as state: graphics (Text, Image, RawImage; bases Graphic, MaskableGraphic) that the pointer can hit, and the selectables
// (Button, Toggle, Slider). Every field that describes a widget is saved, so Instantiate and
// templates carry it; listeners are not (a copy starts without them).
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Texture.h"
#include "Platform/IO/Resources.h"
#include "Platform/Math/Color.h"
#include "Platform/UI/CanvasGroup.h"
#include "Platform/UI/CanvasRenderer.h"
#include "Platform/UI/CanvasUpdateRegistry.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/LayoutElements.h"
#include "Platform/UI/TextLayout.h"
#include "Platform/UI/VertexHelper.h"
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/RectTransform.h"
#include "Platform/UI/UIBehaviour.h"
#include "Platform/UI/UiEvent.h"

namespace Platform {

class Canvas;

// Edits a graphic's vertex records after its own mesh step; the graphic's object runs every
// enabled one in component order.
class IMeshModifier {
public:
    virtual ~IMeshModifier() = default;
    virtual void ModifyMesh(VertexHelper& vh) = 0;
};

// A UI graphic: colour, material and texture, and the marks that ask its canvas to rebuild its
// mesh, its material or its layout. What the pointer hits: a graphic with a RectTransform,
// raycastTarget set, active and enabled. Rebuild() carries out the marked steps: the mesh from
// OnPopulateMesh and the material, both handed to the CanvasRenderer beside it (none: kept).
// A mark lists the graphic for its canvas's next rebuild (the canvas stage of the frame), which
// calls Rebuild() for a graphic that is active, enabled and under a canvas.
class Graphic : public UIBehaviour, public ICanvasElement {
public:
    Graphic() = default;
    Graphic(const Graphic&) = default;
    ~Graphic() override;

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

    // Called at every vertices mark, in the order added; the id removes it. Not copied.
    int RegisterDirtyVerticesCallback(std::function<void()> callback);
    void UnregisterDirtyVerticesCallback(int id);

    // The canvas above it (itself included), or null.
    Canvas* canvas() const;

    // The tint laid over `color` by a selectable's colour transition (white at first); it follows
    // the selectable's state, so it is not saved. Reached at once: nothing is drawn to fade.
    const Color& tintColor() const { return tint_; }
    void CrossFadeColor(const Color& target, float duration, bool ignoreTimeScale, bool useAlpha);

    void OnEnable() override { SetAllDirty(); }
    void OnDisable() override;

    void RebuildFor(CanvasUpdate stage) override;
    bool IsRebuildable() const override;

protected:
    virtual void UpdateGeometry();
    virtual void UpdateMaterial();
    // The mesh from the vertex records: OnPopulateMesh(VertexHelper&), then the object's mesh
    // modifiers. Graphics that fill a mesh themselves replace this one.
    virtual void OnPopulateMesh(Mesh& mesh);
    // The graphic's quad over its rectangle, in its colour.
    virtual void OnPopulateMesh(VertexHelper& vh);
    std::shared_ptr<Mesh> workMesh_;

private:
    bool verticesDirty_ = false, materialDirty_ = false, layoutDirty_ = false;
    int verticesMarks_ = 0, materialMarks_ = 0, layoutMarks_ = 0;
    // Callbacks belong to the graphic they were added on: a copy starts without them.
    struct Callbacks {
        std::vector<std::pair<int, std::function<void()>>> list;
        int nextId = 0;
        Callbacks() = default;
        Callbacks(const Callbacks&) {}
        Callbacks& operator=(const Callbacks&) { return *this; }
    };
    Callbacks dirtyVertices_;
    VertexHelper vh_;
    Color tint_{1, 1, 1, 1};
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

// A text element: set in UTF-8, held in UTF-16 (the units the layout counts), laid out by
// TextLayout in its rectangle. Its mesh is the layout's quads without the trailing one, scaled
// from pixels back to canvas units and moved so the first vertex sits on the pixel grid; it
// draws with its font's material and atlas.
class Text : public MaskableGraphic, public ILayoutElement {
public:
    Text();

    std::u16string text;
    std::shared_ptr<Font> font;  // the built-in "Arial.ttf" at first
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    TextAnchor alignment = TextAnchor::UpperLeft;
    bool supportRichText = true;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10, resizeTextMaxSize = 40;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1;

    // An empty value clears a non-empty text (a mesh rebuild); a different one replaces it (mesh
    // rebuild and layout); the same one changes nothing.
    virtual void SetText(std::string utf8);
    std::string GetText() const;

    // 1 without a canvas; the canvas's scale factor for a dynamic font (or none); else the
    // font's own size over fontSize (1 when either is not positive).
    float pixelsPerUnit() const;
    // The mesh's layout and the size queries' layout, made on first use.
    TextLayout& cachedTextGenerator() const;
    TextLayout& cachedTextGeneratorForLayout() const;
    // Sizes and best-fit range only for a dynamic font (0 lets a fixed font use its own size).
    TextGenerationSettings GetGenerationSettings(const Vec2& extents) const;

    // The layout element: the text's width unwrapped and its height wrapped at the rectangle's
    // width, canvas units.
    float preferredWidth() const override;
    float preferredHeight() const override;

    std::shared_ptr<Texture> mainTexture() const override;

protected:
    using Graphic::OnPopulateMesh;
    void OnPopulateMesh(VertexHelper& vh) override;

private:
    // Generators are per text: a copy starts with none.
    struct Cache {
        std::unique_ptr<TextLayout> layout;
        Cache() = default;
        Cache(const Cache&) {}
        Cache& operator=(const Cache&) { return *this; }
    };
    mutable Cache mesh_, forLayout_;
};

ORVANE_REFLECT(Text) {
    b.template Base<MaskableGraphic>();
    b.Field(ORVANE_F(text), Reflect::Saved);
    b.Field(ORVANE_F(font), Reflect::Saved);
    b.Field(ORVANE_F(fontSize), Reflect::Saved);
    b.Field(ORVANE_F(fontStyle), Reflect::Saved);
    b.Field(ORVANE_F(alignment), Reflect::Saved);
    b.Field(ORVANE_F(supportRichText), Reflect::Saved);
    b.Field(ORVANE_F(resizeTextForBestFit), Reflect::Saved);
    b.Field(ORVANE_F(resizeTextMinSize), Reflect::Saved);
    b.Field(ORVANE_F(resizeTextMaxSize), Reflect::Saved);
    b.Field(ORVANE_F(horizontalOverflow), Reflect::Saved);
    b.Field(ORVANE_F(verticalOverflow), Reflect::Saved);
    b.Field(ORVANE_F(lineSpacing), Reflect::Saved);
}

class Image : public MaskableGraphic {
public:
    enum class Type { Simple, Sliced, Tiled, Filled };

    std::shared_ptr<Sprite> sprite;  // null: the plain colour
    Type type = Type::Simple;

    // Always within 0..1 (a saved value outside reads clamped; NaN reads 0).
    float fillAmount() const;
    void fillAmount(float value);

    std::shared_ptr<Texture> mainTexture() const override;

private:
    friend void OrvaneReflect(Reflect::TypeBuilder<Image>& b);
    float fillAmount_ = 1;
};

ORVANE_REFLECT_ENUM(Image::Type) {
    b.Member("Simple", Image::Type::Simple);
    b.Member("Sliced", Image::Type::Sliced);
    b.Member("Tiled", Image::Type::Tiled);
    b.Member("Filled", Image::Type::Filled);
}

ORVANE_REFLECT(Image) {
    b.template Base<MaskableGraphic>();
    b.Field(ORVANE_F(sprite), Reflect::Saved);
    b.Field(ORVANE_F(type), Reflect::Saved);
    b.Field("fillAmount", &Image::fillAmount_, Reflect::Saved);
}

// A graphic showing a texture (none: the plain colour).
class RawImage : public MaskableGraphic {
public:
    std::shared_ptr<Texture> texture;
    // The part of the texture over the rectangle, in UV units; sizes above 1 repeat it.
    Rect uvRect{0, 0, 1, 1};

    std::shared_ptr<Texture> mainTexture() const override;

protected:
    using Graphic::OnPopulateMesh;
    void OnPopulateMesh(VertexHelper& vh) override;
};

}  // namespace Platform

// A rectangle is saved as (x, y, width, height).
template <>
struct Platform::Reflect::SequenceTraits<Platform::Rect> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "Rect";
    using Element = float;
    static std::size_t Size(const Platform::Rect&) { return 4; }
    static const float& At(const Platform::Rect& r, std::size_t i) {
        return i == 0 ? r.x : i == 1 ? r.y : i == 2 ? r.width : r.height;
    }
    static bool IsNull(const Platform::Rect&) { return false; }
    static Platform::Rect Make(std::vector<float>&& e) {
        if (e.size() != 4) throw std::invalid_argument("a Rect is four numbers");
        return {e[0], e[1], e[2], e[3]};
    }
};

namespace Platform {

ORVANE_REFLECT(RawImage) {
    b.template Base<MaskableGraphic>();
    b.Field(ORVANE_F(texture), Reflect::Saved);
    b.Field(ORVANE_F(uvRect), Reflect::Saved);
}

// A selectable's colours per state; the tint is the state's colour times colorMultiplier.
struct ColorBlock {
    Color normalColor{1, 1, 1, 1};
    Color highlightedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color pressedColor{0.7843137f, 0.7843137f, 0.7843137f, 1};
    Color selectedColor{0.9607843f, 0.9607843f, 0.9607843f, 1};
    Color disabledColor{0.7843137f, 0.7843137f, 0.7843137f, 0.5019608f};
    float colorMultiplier = 1;
    float fadeDuration = 0.1f;

    static ColorBlock defaultColorBlock() { return {}; }
    friend bool operator==(const ColorBlock& a, const ColorBlock& b) = default;
};

}  // namespace Platform

namespace Platform::Reflect {
// Saved as 22 numbers: the five colours (r, g, b, a each) in field order, the multiplier and the
// fade duration.
template <>
struct SequenceTraits<Platform::ColorBlock> {
    static constexpr bool enabled = true;
    static constexpr Kind kind = Kind::Array;
    static constexpr const char* name = "ColorBlock";
    using Element = float;
    static std::size_t Size(const Platform::ColorBlock&) { return 22; }
    static const float& At(const Platform::ColorBlock& c, std::size_t i) {
        if (i >= 20) return i == 20 ? c.colorMultiplier : c.fadeDuration;
        const Platform::Color* colors[] = {&c.normalColor, &c.highlightedColor, &c.pressedColor, &c.selectedColor,
                                           &c.disabledColor};
        const Platform::Color& k = *colors[i / 4];
        return i % 4 == 0 ? k.r : i % 4 == 1 ? k.g : i % 4 == 2 ? k.b : k.a;
    }
    static bool IsNull(const Platform::ColorBlock&) { return false; }
    static Platform::ColorBlock Make(std::vector<float>&& e) {
        if (e.size() != 22) throw std::invalid_argument("a ColorBlock is 22 numbers");
        auto colour = [&](std::size_t at) { return Platform::Color(e[at], e[at + 1], e[at + 2], e[at + 3]); };
        Platform::ColorBlock c;
        c.normalColor = colour(0);
        c.highlightedColor = colour(4);
        c.pressedColor = colour(8);
        c.selectedColor = colour(12);
        c.disabledColor = colour(16);
        c.colorMultiplier = e[20];
        c.fadeDuration = e[21];
        return c;
    }
};
}  // namespace Platform::Reflect

namespace Platform {

// A widget with looks by state: disabled when not interactable, else pressed while the left
// button holds it, highlighted while hovered, else normal. With ColorTint its target graphic's
// tint follows the state (checked on every pointer event and every frame).
class Selectable : public UIBehaviour,
                   public PointerEnterHandler,
                   public PointerExitHandler,
                   public PointerDownHandler,
                   public PointerUpHandler {
public:
    enum class Transition { None, ColorTint, SpriteSwap, Animation };
    enum class SelectionState { Normal, Highlighted, Pressed, Selected, Disabled };

    bool interactable = true;
    Transition transition = Transition::ColorTint;
    ColorBlock colors;
    Ref<Graphic> targetGraphic;

    // Interactable, enabled, active in the hierarchy and under no group that takes no input.
    bool IsInteractable() const {
        return interactable && isActiveAndEnabled() && CanvasGroup::IsInteractable(owner());
    }
    SelectionState currentSelectionState() const;

    void OnPointerEnter(PointerEventData& eventData) override;
    void OnPointerExit(PointerEventData& eventData) override;
    void OnPointerDown(PointerEventData& eventData) override;
    void OnPointerUp(PointerEventData& eventData) override;
    void OnEnable() override;
    void Update() override;

protected:
    // Brings the target's look to the current state's.
    void DoStateTransition();
    // The look of one state (ColorTint only: the tint; instant skips the fade). Controls that
    // show another state than the current one override it.
    virtual void DoStateTransition(SelectionState state, bool instant);

private:
    bool hovered_ = false, pressed_ = false;
};

ORVANE_REFLECT_ENUM(Selectable::Transition) {
    b.Member("None", Selectable::Transition::None);
    b.Member("ColorTint", Selectable::Transition::ColorTint);
    b.Member("SpriteSwap", Selectable::Transition::SpriteSwap);
    b.Member("Animation", Selectable::Transition::Animation);
}

ORVANE_REFLECT(Selectable) {
    b.template Base<UIBehaviour>()
        .template Interface<PointerEnterHandler>()
        .template Interface<PointerExitHandler>()
        .template Interface<PointerDownHandler>()
        .template Interface<PointerUpHandler>();
    b.NoFactory();
    b.Field(ORVANE_F(interactable), Reflect::Saved);
    b.Field(ORVANE_F(transition), Reflect::Saved);
    b.Field(ORVANE_F(colors), Reflect::Saved);
    b.Field(ORVANE_F(targetGraphic), Reflect::Saved);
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
