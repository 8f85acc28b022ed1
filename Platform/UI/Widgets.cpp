/*
 * Draws graphics through deferred rebuilds and turns pointer input into widget states and events.
 * A setter marks a graphic dirty and queues it; at the PreRender stage Rebuild has the graphic
 * fill a VertexHelper, runs the owner's mesh modifiers over it, and hands mesh, material and
 * texture to the CanvasRenderer. Text takes its quads from a TextLayout that works in pixels and
 * scales them back to local units. Selectable derives its state from flags set by pointer events
 * and tints its target graphic, while Toggle and Slider store a new value before calling
 * listeners.
 */
#include "Platform/UI/Widgets.h"

#include <algorithm>
#include <cmath>

#include "Platform/Graphics/Sprite.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Text/ToText.h"
#include "Platform/Threads/Log.h"
#include "Platform/Text/Utf.h"
#include "Platform/UI/Canvas.h"

namespace Platform {

ORVANE_REGISTER(Graphic);
ORVANE_REGISTER(MaskableGraphic);
ORVANE_REGISTER(CanvasRenderer);
ORVANE_REGISTER(Text);
ORVANE_REGISTER(Image);
ORVANE_REGISTER(RawImage);
ORVANE_REGISTER(UIBehaviour);
ORVANE_REGISTER(Selectable);
ORVANE_REGISTER(Button);
ORVANE_REGISTER(Toggle);
ORVANE_REGISTER(Slider);

RectTransform* Graphic::rectTransform() const {
    auto r = owner() ? owner()->GetComponent<RectTransform>() : Ref<RectTransform>{};
    return r.get();
}

Ref<CanvasRenderer> Graphic::canvasRenderer() const {
    return owner() ? owner()->GetComponent<CanvasRenderer>() : Ref<CanvasRenderer>{};
}

std::shared_ptr<Texture> Graphic::mainTexture() const { return Texture2D::whiteTexture(); }

// The registry was given a raw pointer to this graphic, so the entry has to go before the object
// does.
Graphic::~Graphic() { CanvasUpdateRegistry::UnRegisterCanvasElementForRebuild(this); }

void Graphic::SetVerticesDirty() {
    verticesDirty_ = true;
    ++verticesMarks_;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
    // Callbacks run after the graphic is marked and queued. One removed by an earlier callback
    // still runs this time, and one added waits for the next mark.
    if (dirtyVertices_.list.empty()) return;
    auto copy = dirtyVertices_.list;  // a callback may remove callbacks
    for (auto& [id, callback] : copy) callback();
}
void Graphic::SetMaterialDirty() {
    materialDirty_ = true;
    ++materialMarks_;
    CanvasUpdateRegistry::RegisterCanvasElementForGraphicRebuild(this);
}
// Unlike the other two marks this queues no rebuild; it only passes the news to size fitters on
// the same object.
void Graphic::SetLayoutDirty() {
    layoutDirty_ = true;
    ++layoutMarks_;
    if (!owner()) return;
    for (const auto& c : owner()->components())
        if (auto* fitter = dynamic_cast<ContentSizeFitter*>(c.get())) fitter->SetLayoutDirty();
}

int Graphic::RegisterDirtyVerticesCallback(std::function<void()> callback) {
    if (!callback) return 0;
    const int id = ++dirtyVertices_.nextId;
    dirtyVertices_.list.emplace_back(id, std::move(callback));
    return id;
}

void Graphic::UnregisterDirtyVerticesCallback(int id) {
    std::erase_if(dirtyVertices_.list, [id](const auto& entry) { return entry.first == id; });
}

// The nearest canvas wins: the search starts at the graphic's own object and climbs through its
// parents.
Canvas* Graphic::canvas() const {
    for (const SceneObject* o = owner(); o; o = o->parentPtr())
        if (auto c = o->GetComponent<Canvas>()) return c.get();
    return nullptr;
}

void Graphic::RebuildFor(CanvasUpdate stage) {
    if (stage == CanvasUpdate::PreRender) Rebuild();
}

bool Graphic::IsRebuildable() const { return isActiveAndEnabled() && canvas() != nullptr; }

void Graphic::Rebuild() {
    if (verticesDirty_) UpdateGeometry();
    if (materialDirty_) UpdateMaterial();
    // Cleared after both steps, so a mark set while the mesh is being built does not carry over to
    // the next rebuild.
    verticesDirty_ = materialDirty_ = layoutDirty_ = false;
}

void Graphic::OnDisable() {
    if (auto cr = canvasRenderer()) cr->Clear();
}

void Graphic::UpdateGeometry() {
    // One mesh object is made on first use, then refilled on each rebuild and shared with the
    // renderer.
    if (!workMesh_) {
        workMesh_ = std::make_shared<Mesh>();
        workMesh_->hideFlags = HideFlags::HideAndDontSave;
    }
    OnPopulateMesh(*workMesh_);
    if (auto cr = canvasRenderer()) cr->SetMesh(workMesh_);
}

void Graphic::UpdateMaterial() {
    if (auto cr = canvasRenderer()) cr->SetMaterial(material, mainTexture());
}

// Modifiers run in component order, each working on what the one before left. A disabled Behaviour
// is skipped, while a modifier that is not a Behaviour has no enabled state and runs regardless.
void Graphic::OnPopulateMesh(Mesh& mesh) {
    vh_.Clear();
    OnPopulateMesh(vh_);
    if (owner())
        for (const auto& c : owner()->components()) {
            auto* modifier = dynamic_cast<IMeshModifier*>(c.get());
            auto* b = dynamic_cast<Behaviour*>(c.get());
            if (modifier && (!b || b->enabled())) modifier->ModifyMesh(vh_);
        }
    vh_.FillMesh(mesh);
}

void Graphic::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    RectTransform* rt = rectTransform();
    Rect r = rt ? rt->rect() : Rect{};
    const Color8 c = Color8::From(color);
    // Corners go up the left side, across, and down the right: a rect at (0, 0) sized 100 by 50
    // gives (0, 0), (0, 50), (100, 50), (100, 0). AddUIVertexQuad documents a different corner
    // order.
    vh.AddVert({r.x, r.y, 0}, c, {0, 0, 0, 0});
    vh.AddVert({r.x, r.y + r.height, 0}, c, {0, 1, 0, 0});
    vh.AddVert({r.x + r.width, r.y + r.height, 0}, c, {1, 1, 0, 0});
    vh.AddVert({r.x + r.width, r.y, 0}, c, {1, 0, 0, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

std::shared_ptr<Texture> Image::mainTexture() const {
    if (sprite && sprite->texture) return sprite->texture;
    return Graphic::mainTexture();
}

std::shared_ptr<Texture> RawImage::mainTexture() const { return texture ? texture : Graphic::mainTexture(); }

void RawImage::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect{};
    const Color8 c = Color8::From(color);
    const Rect& uv = uvRect;
    vh.AddVert({r.x, r.y, 0}, c, {uv.x, uv.y, 0, 0});
    vh.AddVert({r.x, r.y + r.height, 0}, c, {uv.x, uv.y + uv.height, 0, 0});
    vh.AddVert({r.x + r.width, r.y + r.height, 0}, c, {uv.x + uv.width, uv.y + uv.height, 0, 0});
    vh.AddVert({r.x + r.width, r.y, 0}, c, {uv.x + uv.width, uv.y, 0, 0});
    vh.AddTriangle(0, 1, 2);
    vh.AddTriangle(2, 3, 0);
}

Text::Text() : font(Font::GetBuiltin(Font::kBuiltinName)) {}

// Layout pixels per local unit. A dynamic font is laid out at the canvas scale; any other font
// keeps its own size and is scaled to fit, so a font of size 32 shown at 16 gives 2 and its quads
// are halved later. Sizes of zero or less give 1, which avoids dividing by zero.
float Text::pixelsPerUnit() const {
    Canvas* c = canvas();
    if (!c) return 1;
    if (!font || font->dynamic) return c->scaleFactor();
    if (font->fontSize <= 0 || fontSize <= 0) return 1;
    return static_cast<float>(font->fontSize) / static_cast<float>(fontSize);
}

TextLayout& Text::cachedTextGenerator() const {
    if (!mesh_.layout) mesh_.layout = std::make_unique<TextLayout>(static_cast<int>(text.size()));
    return *mesh_.layout;
}

// Measuring has its own layout, so asking for a preferred size leaves the drawn quads and their
// cached settings alone.
TextLayout& Text::cachedTextGeneratorForLayout() const {
    if (!forLayout_.layout) forLayout_.layout = std::make_unique<TextLayout>();
    return *forLayout_.layout;
}

TextGenerationSettings Text::GetGenerationSettings(const Vec2& extents) const {
    TextGenerationSettings s;
    s.generationExtents = extents;
    const bool dynamicFont = font && font->dynamic;
    // A font that is not dynamic gets no requested size here; the size reaches the layout through
    // scaleFactor instead.
    s.fontSize = dynamicFont ? fontSize : 0;
    s.resizeTextMinSize = dynamicFont ? resizeTextMinSize : 0;
    s.resizeTextMaxSize = dynamicFont ? resizeTextMaxSize : 0;
    s.textAnchor = alignment;
    s.scaleFactor = pixelsPerUnit();
    s.color = color;
    s.font = font;
    RectTransform* rt = rectTransform();
    s.pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
    s.richText = supportRichText;
    s.lineSpacing = lineSpacing;
    s.fontStyle = fontStyle;
    s.resizeTextForBestFit = resizeTextForBestFit;
    s.updateBounds = false;
    s.horizontalOverflow = horizontalOverflow;
    s.verticalOverflow = verticalOverflow;
    return s;
}

float Text::preferredWidth() const {
    const auto s = GetGenerationSettings({0, 0});
    // The layout answers in pixels: 300 pixels at 2 per unit make a width of 150.
    return cachedTextGeneratorForLayout().GetPreferredWidth(text, s) / pixelsPerUnit();
}

float Text::preferredHeight() const {
    RectTransform* rt = rectTransform();
    // Wrapping uses the rect's current width, so the width must be settled before the height is
    // asked for.
    const auto s = GetGenerationSettings({rt ? rt->rect().width : 0, 0});
    return cachedTextGeneratorForLayout().GetPreferredHeight(text, s) / pixelsPerUnit();
}

std::shared_ptr<Texture> Text::mainTexture() const {
    if (font && font->material)
        if (auto t = font->material->GetTexture("_MainTex")) return t;
    if (material)
        if (auto t = material->GetTexture("_MainTex")) return t;
    return Graphic::mainTexture();
}

void Text::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    if (!font) return;
    RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect{};
    TextLayout& layout = cachedTextGenerator();
    layout.Populate(text, GetGenerationSettings(r.size()));
    const auto& verts = layout.verts();
    // The layout's trailing quad is not drawn: three units give 16 vertices, of which 12 are kept.
    const size_t kept = verts.size() >= 4 ? verts.size() - 4 : 0;
    if (kept == 0) return;
    const float scale = 1 / pixelsPerUnit();
    // Snap the first vertex to the pixel grid and move the whole text with it.
    const Vec2 first{verts[0].position.x * scale, verts[0].position.y * scale};
    Canvas* c = canvas();
    const Vec2 snapped = c ? c->PixelAdjustPoint(first, transform()) : first;
    const Vec2 offset = snapped - first;
    // A shift shorter than 0.00001 units is treated as none.
    const bool move = offset.SqrMagnitude() >= 1e-10f;
    UIVertex quad[4];
    for (size_t i = 0; i < kept; ++i) {
        UIVertex& v = quad[i & 3];
        v = verts[i];
        v.position = v.position * scale;
        if (move) {
            v.position.x += offset.x;
            v.position.y += offset.y;
        }
        if ((i & 3) == 3) vh.AddUIVertexQuad(quad);
    }
}

void Text::SetText(std::string utf8) {
    if (utf8.empty()) {
        if (text.empty()) return;
        text.clear();
        SetVerticesDirty();
        return;
    }
    std::u16string value = Utf8ToUtf16(utf8);
    if (value == text) return;
    text = std::move(value);
    SetVerticesDirty();
    SetLayoutDirty();
}
std::string Text::GetText() const { return Utf16ToUtf8(text); }

bool Button::OnPointerClick() {
    if (!IsInteractable()) return false;
    // A listener may destroy this button, so no member is touched after the call.
    onClick.Invoke();
    return true;
}

void Toggle::isOn(bool value) {
    if (isOn_ == value) return;
    // Stored before the event, so listeners read the new state, and one that sets the same value
    // again returns above instead of recursing.
    isOn_ = value;
    onValueChanged.Invoke(value);
}

bool Toggle::OnPointerClick() {
    if (!IsInteractable()) return false;
    isOn(!isOn_);
    return true;
}

// Clamped on every read, because the limits can change after the value was stored. They may also
// be swapped: with minValue 10 and maxValue 0, a stored 12 reads as 10.
float Slider::value() const {
    float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
    return std::clamp(value_, lo, hi);
}

void Slider::value(float v) {
    // NaN would pass through the clamp and compare unequal to the old value, raising the event
    // each time.
    if (std::isnan(v)) {
        Log::Error("Slider '" + (owner() ? owner()->name : std::string()) + "': refused NaN; the value stays " +
                   FormatFloat(value()));
        return;
    }
    // Old and new are compared as clamped values. On a range of 0 to 1 standing at 1, setting 5
    // stores 1 and raises no event.
    float before = value();
    value_ = v;
    float now = value();
    value_ = now;
    if (now != before) onValueChanged.Invoke(now);
}



void Graphic::CrossFadeColor(const Color& target, float, bool, bool useAlpha) {
    // Without useAlpha the tint keeps its current alpha and takes only the target's red, green and
    // blue.
    tint_ = useAlpha ? target : Color(target.r, target.g, target.b, tint_.a);
}

float Image::fillAmount() const { return std::isnan(fillAmount_) ? 0.0f : std::clamp(fillAmount_, 0.0f, 1.0f); }

void Image::fillAmount(float value) {
    // Clamped before the comparison, so setting 3 on a full image marks nothing dirty.
    value = std::isnan(value) ? 0.0f : std::clamp(value, 0.0f, 1.0f);
    if (value == fillAmount_) return;
    fillAmount_ = value;
    SetVerticesDirty();
}

// The order of the checks is the priority. Leaving clears only the hover flag, so a press dragged
// off the widget stays Pressed until the left button is released.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (hovered_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::OnPointerEnter(PointerEventData&) {
    hovered_ = true;
    DoStateTransition();
}

void Selectable::OnPointerExit(PointerEventData&) {
    hovered_ = false;
    DoStateTransition();
}

void Selectable::OnPointerDown(PointerEventData& eventData) {
    if (eventData.button != InputButton::Left) return;
    pressed_ = true;
    DoStateTransition();
}

void Selectable::OnPointerUp(PointerEventData& eventData) {
    // The same filter as on pressing, so releasing another button does not end a left press.
    if (eventData.button != InputButton::Left) return;
    pressed_ = false;
    DoStateTransition();
}

// A press or hover from before it was turned off is stale.
void Selectable::OnEnable() {
    hovered_ = pressed_ = false;
    DoStateTransition();
}

// Interactable, groups and activity change without an event, so the state is checked per frame.
void Selectable::Update() { DoStateTransition(); }

// Runs on pointer events and again each frame, so repeating it for an unchanged state must stay
// harmless.
void Selectable::DoStateTransition() { DoStateTransition(currentSelectionState(), false); }

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (transition != Transition::ColorTint || !targetGraphic) return;
    Color tint = colors.normalColor;
    switch (state) {
        case SelectionState::Normal: tint = colors.normalColor; break;
        case SelectionState::Highlighted: tint = colors.highlightedColor; break;
        case SelectionState::Pressed: tint = colors.pressedColor; break;
        case SelectionState::Selected: tint = colors.selectedColor; break;
        case SelectionState::Disabled: tint = colors.disabledColor; break;
    }
    // The last argument lets the state colour's alpha replace the current one, so a disabled
    // colour can fade the graphic.
    targetGraphic->CrossFadeColor(tint * colors.colorMultiplier, instant ? 0.f : colors.fadeDuration, true, true);
}
}  // namespace Platform
