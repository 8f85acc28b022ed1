/*
 * Draws text with inline sprites and clickable links. Setting the text strips link tags from
 * originalText into m_Text, and MarkAllDirty then scans m_Text for quad tags. On a mesh rebuild
 * OnPopulateMesh lays out m_Text, blanks the glyphs of the quad tags, hands the last quad of each
 * to the child SpriteGraphic and computes the link boxes that OnPointerClick tests. Character
 * offsets tie these steps together at four vertices per character, so the scan must match the
 * m_Text being drawn. KivFontUpdateTracker passes font texture rebuilds to the tracked texts, and
 * SpriteAsset supplies the named sprite rectangles from JSON.
 */
#include "OrvaneBridge/KivTextIncSprites.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "OrvaneBridge/GlobalExtends.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Text/Utf.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/Canvas.h"
#include "Platform/UI/RectTransformUtility.h"

using namespace Platform;
namespace RT = OrvaneBridge::RichText;

ORVANE_REGISTER(SpriteGraphic);
ORVANE_REGISTER(KivTextIncSprites);

// ---- SpriteAsset

namespace {

// Marks the refusals raised while reading, so FromJson can catch just these and add its prefix;
// other exceptions pass through unchanged.
struct Refusal : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Demands exactly count numbers, neither fewer nor more. The path in `at` goes into the message,
// as in "listSpriteInfo[2].rect[1]: not a number".
std::vector<float> Numbers(const Json& j, size_t count, const std::string& at) {
    if (!j.is_array() || j.size() != count) throw Refusal(at + ": " + std::to_string(count) + " numbers are needed");
    std::vector<float> out;
    for (size_t i = 0; i < count; ++i) {
        if (!j[i].is_number()) throw Refusal(at + "[" + std::to_string(i) + "]: not a number");
        out.push_back(j[i].get<float>());
    }
    return out;
}

}  // namespace

// Only listSpriteInfo is required. A missing ID, name, pivot or rect keeps the default of
// SpriteAssetInfo, but one that is present with the wrong type refuses the whole asset. An absent
// or empty texSource leaves the asset without a texture.
std::shared_ptr<SpriteAsset> SpriteAsset::FromJson(const Json& json, const TextureLookup& textures) {
    try {
        if (!json.is_object()) throw Refusal("not a JSON object");
        auto asset = std::make_shared<SpriteAsset>();
        if (auto it = json.find("texSource"); it != json.end()) {
            if (!it->is_string()) throw Refusal("texSource: not a text");
            if (!it->get<std::string>().empty() && textures) asset->texSource = textures(it->get<std::string>());
        }
        auto list = json.find("listSpriteInfo");
        if (list == json.end() || !list->is_array()) throw Refusal("listSpriteInfo: an array is needed");
        for (size_t i = 0; i < list->size(); ++i) {
            const Json& e = (*list)[i];
            const std::string at = "listSpriteInfo[" + std::to_string(i) + "]";
            if (!e.is_object()) throw Refusal(at + ": not an object");
            SpriteAssetInfo info;
            if (auto it = e.find("ID"); it != e.end()) {
                if (!it->is_number_integer()) throw Refusal(at + ".ID: not an integer");
                info.ID = it->get<int>();
            }
            if (auto it = e.find("name"); it != e.end()) {
                if (!it->is_string()) throw Refusal(at + ".name: not a text");
                info.name = it->get<std::string>();
            }
            if (auto it = e.find("pivot"); it != e.end()) {
                auto p = Numbers(*it, 2, at + ".pivot");
                info.pivot = {p[0], p[1]};
            }
            if (auto it = e.find("rect"); it != e.end()) {
                auto r = Numbers(*it, 4, at + ".rect");
                info.rect = Rect(r[0], r[1], r[2], r[3]);
            }
            asset->listSpriteInfo.push_back(std::move(info));
        }
        return asset;
    } catch (const Refusal& e) {
        throw std::runtime_error(std::string("SpriteAsset: ") + e.what());
    }
}

void SpriteAsset::Register() {
    static std::once_flag once;
    // Both the static initializer below and each Load come through here, so the flag keeps the
    // record type from being registered twice.
    std::call_once(once, [] {
        Resources::RegisterRecord<SpriteAsset>("SpriteAsset", [](const Json& j) {
            // The texture key names a sprite, and the asset takes that sprite's texture; a sprite
            // that does not load leaves texSource null.
            return FromJson(j, [](const std::string& key) -> std::shared_ptr<Texture2D> {
                auto sprite = Resources::LoadSprite(key);
                return sprite ? sprite->texture : nullptr;
            });
        });
        SceneFile::RegisterRecordResource<SpriteAsset>();
    });
}

std::shared_ptr<SpriteAsset> SpriteAsset::Load(const std::string& key) {
    Register();
    return Resources::Load<SpriteAsset>(key);
}

namespace {
const bool spriteAssetRegistered = (SpriteAsset::Register(), true);
}

// ---- SpriteGraphic

SpriteGraphic::SpriteGraphic() = default;

// Keeps its own copy of the vertices, so the caller can reuse its buffer. Until the first call
// _fillEmpty keeps OnPopulateMesh from drawing.
void SpriteGraphic::updateFBV(const std::vector<UIVertex>& spriteUiVertices) {
    _spriteUiVertices = spriteUiVertices;
    _fillEmpty = false;
}

std::shared_ptr<Texture> SpriteGraphic::mainTexture() const {
    if (m_spriteAsset && m_spriteAsset->texSource) return m_spriteAsset->texSource;
    return Texture2D::whiteTexture();
}

void SpriteGraphic::OnRectTransformDimensionsChange() {
    // Forces the graphic back to fill its parent with a top left pivot and no local offset,
    // rotation or scale, since its vertices are copied from the parent text's mesh and must land
    // at the same place.
    if (RectTransform* rt = rectTransform()) {
        Transform* t = transform();
        t->localPosition = {0, 0, 0};
        t->localRotation = Quat::identity;
        t->localScale = {1, 1, 1};
        rt->pivot = {0, 1};
        rt->anchorMin = {0, 0};
        rt->anchorMax = {1, 1};
        rt->sizeDelta = {0, 0};
    }
    MaskableGraphic::OnRectTransformDimensionsChange();
}

void SpriteGraphic::OnPopulateMesh(VertexHelper& vh) {
    vh.Clear();
    if (_fillEmpty) return;
    // Takes whole quads only: 10 vertices give two quads and the last two are ignored. Writing the
    // test as i + 3 also keeps an empty vector from wrapping the unsigned size.
    for (size_t i = 0; i + 3 < _spriteUiVertices.size(); i += 4) vh.AddUIVertexQuad(&_spriteUiVertices[i]);
}

// ---- KivTextIncSprites

KivTextIncSprites::LanguageHook KivTextIncSprites::OnAwake;
const RT::QuadTagPattern KivTextIncSprites::SpriteRegex;
// Shared by all instances, so UpdateHrefInfo clears it first and its content means nothing once
// that call is over.
std::u16string KivTextIncSprites::s_TextBuilder;
const RT::LinkTagPattern KivTextIncSprites::s_HrefRegex;

KivFontData KivFontData::defaultFontData() {
    KivFontData d;
    d.font = Font::GetBuiltin(Font::kBuiltinName);
    return d;
}

KivTextIncSprites::KivTextIncSprites() : m_FontData(KivFontData::defaultFontData()), _href_Color("blue") {}

// Each setter returns early on an equal value and otherwise marks with raise set, so a malformed
// quad size in the current text throws to whoever changes the setting.
#define KIV_SETTING(name, field, type)            \
    void KivTextIncSprites::name(type value) {     \
        if (m_FontData.field == value) return;     \
        m_FontData.field = value;                  \
        MarkAllDirty(true);                        \
    }
KIV_SETTING(fontSize, fontSize, int)
KIV_SETTING(fontStyle, fontStyle, FontStyle)
KIV_SETTING(alignment, alignment, TextAnchor)
KIV_SETTING(supportRichText, richText, bool)
KIV_SETTING(resizeTextForBestFit, bestFit, bool)
KIV_SETTING(resizeTextMinSize, minSize, int)
KIV_SETTING(resizeTextMaxSize, maxSize, int)
KIV_SETTING(horizontalOverflow, horizontalOverflow, HorizontalWrapMode)
KIV_SETTING(verticalOverflow, verticalOverflow, VerticalWrapMode)
KIV_SETTING(lineSpacing, lineSpacing, float)
#undef KIV_SETTING

void KivTextIncSprites::font(std::shared_ptr<Font> value) {
    if (m_FontData.font == value) return;
    // Must come before the assignment: UntrackText finds the list through the current font, so
    // after it the text would stay listed under the old one.
    KivFontUpdateTracker::UntrackText(this);
    m_FontData.font = std::move(value);
    KivFontUpdateTracker::TrackText(this);
    MarkAllDirty(true);
}

// originalText keeps the link tags for UpdateHrefInfo, while m_Text is what gets drawn. Clearing a
// text that is already empty returns before m_bHasReplace is set, so Awake may still translate it;
// the other paths set the flag, even for an unchanged value.
void KivTextIncSprites::text(std::u16string value) {
    if (value.empty()) {
        if (m_Text.empty()) return;
        m_Text.clear();
        originalText.clear();
        MarkAllDirty(true);
    } else if (value != originalText) {
        originalText = std::move(value);
        // scratch_ is free for reuse once m_Text is built; the ScanTags call inside MarkAllDirty
        // overwrites it with quad matches.
        RT::AnyLinkTagMatches(originalText, scratch_);
        m_Text.clear();
        RT::AppendWithout(originalText, scratch_, m_Text);
        MarkAllDirty(true);
    }
    m_bHasReplace = true;
}

// Layout units per local unit, by which vertex positions and preferred sizes are divided. A
// dynamic font follows the canvas scale. A fixed one uses the ratio of its own size to the wanted
// size: a 32 font shown at 16 gives 2, so its glyphs are halved.
float KivTextIncSprites::pixelsPerUnit() const {
    Canvas* c = canvas();
    if (!c) return 1;
    const Font* f = m_FontData.font.get();
    if (!f || f->dynamic) return c->scaleFactor();
    // Keeps the ratio from dividing by zero or turning negative.
    if (f->fontSize <= 0 || m_FontData.fontSize <= 0) return 1;
    return static_cast<float>(f->fontSize) / static_cast<float>(m_FontData.fontSize);
}

// Created on first use, with the current text length passed as a size. Drawing and measuring have
// separate layouts, so asking for a preferred size does not replace the vertices laid out for the
// mesh.
TextLayout& KivTextIncSprites::cachedTextGenerator() const {
    if (!m_TextCache.layout)
        m_TextCache.layout = m_Text.empty() ? std::make_unique<TextLayout>()
                                            : std::make_unique<TextLayout>(static_cast<int>(m_Text.size()));
    return *m_TextCache.layout;
}

TextLayout& KivTextIncSprites::cachedTextGeneratorForLayout() const {
    if (!m_TextCacheForLayout.layout) m_TextCacheForLayout.layout = std::make_unique<TextLayout>();
    return *m_TextCacheForLayout.layout;
}

TextGenerationSettings KivTextIncSprites::GetGenerationSettings(const Vec2& extents) const {
    TextGenerationSettings s;
    s.generationExtents = extents;
    // A font that is not dynamic gets zero for all three sizes; its scaling comes from
    // pixelsPerUnit instead.
    const bool dynamicFont = m_FontData.font && m_FontData.font->dynamic;
    s.fontSize = dynamicFont ? m_FontData.fontSize : 0;
    s.resizeTextMinSize = dynamicFont ? m_FontData.minSize : 0;
    s.resizeTextMaxSize = dynamicFont ? m_FontData.maxSize : 0;
    s.textAnchor = m_FontData.alignment;
    s.scaleFactor = pixelsPerUnit();
    s.color = color;
    s.font = m_FontData.font;
    RectTransform* rt = rectTransform();
    s.pivot = rt ? rt->pivot : Vec2{0.5f, 0.5f};
    s.richText = m_FontData.richText;
    s.lineSpacing = m_FontData.lineSpacing;
    s.fontStyle = m_FontData.fontStyle;
    s.resizeTextForBestFit = m_FontData.bestFit;
    s.updateBounds = false;
    s.horizontalOverflow = m_FontData.horizontalOverflow;
    s.verticalOverflow = m_FontData.verticalOverflow;
    return s;
}

// Reads the anchor as a 3 by 3 grid, row by row from the top left. Value 5 gives column 2 and row
// 1, so {1, 0.5}, the middle of the right edge.
Vec2 KivTextIncSprites::GetTextAnchorPivot(TextAnchor anchor) {
    const int i = static_cast<int>(anchor);
    const float x[3] = {0, 0.5f, 1};
    const float y[3] = {1, 0.5f, 0};
    // Must stand before the lookup, as a value outside 0 to 8 would index past the arrays.
    if (i < 0 || i > 8) return {0, 0};
    return {x[i % 3], y[i / 3]};
}

// The font's material comes first because it holds the glyph texture; the text's own material and
// then the base class are asked only when that yields none.
std::shared_ptr<Texture> KivTextIncSprites::mainTexture() const {
    const Font* f = m_FontData.font.get();
    if (f && f->material)
        if (auto t = f->material->GetTexture("_MainTex")) return t;
    if (material)
        if (auto t = material->GetTexture("_MainTex")) return t;
    return Graphic::mainTexture();
}

void KivTextIncSprites::supportSpriteGraphic(bool value) {
    // In the editor an equal value still goes on, so the child can be created or disposed again
    // even when the flag already matches.
    if (!Application::isEditor() && _supportSpriteGraphic == value) return;
    _supportSpriteGraphic = value;
    EnableSpriteGraphic(value);
}

void KivTextIncSprites::spriteGraphic_Material(std::shared_ptr<Material> value) {
    _spriteGraphic_Material = std::move(value);
    // A null material is stored but not passed on, so a live child keeps the one it has.
    if (_spriteGraphic_Material && m_spriteGraphic && m_spriteGraphic->material != _spriteGraphic_Material) {
        m_spriteGraphic->material = _spriteGraphic_Material;
        m_spriteGraphic->SetMaterialDirty();
    }
}

void KivTextIncSprites::spriteGraphic_Color(const Color& value) {
    _spriteGraphic_Color = value;
    if (m_spriteGraphic && !(m_spriteGraphic->color == value)) {
        m_spriteGraphic->color = value;
        m_spriteGraphic->SetVerticesDirty();
    }
}

void KivTextIncSprites::spriteGraphic_SpriteAsset(std::shared_ptr<SpriteAsset> value) {
    _spriteGraphic_SpriteAsset = std::move(value);
    if (_spriteGraphic_SpriteAsset && m_spriteGraphic) m_spriteGraphic->m_spriteAsset = _spriteGraphic_SpriteAsset;
}

// Turning it off disposes the child's whole scene object, not just the component. Turning it on is
// repeatable: an existing graphic is kept, then one found from this transform is adopted, and only
// then is a child created.
void KivTextIncSprites::EnableSpriteGraphic(bool on) {
    if (!on) {
        if (m_spriteGraphic) GlobalExtends::Dispose(m_spriteGraphic->gameObject());
        m_spriteGraphic = nullptr;
        return;
    }
    if (m_spriteGraphic || !owner()) return;
    m_spriteGraphic = GlobalExtends::FindComponent<SpriteGraphic>(transform());
    if (m_spriteGraphic) return;
    auto child = SceneObject::Create("spriteGraphic#");
    child->layer = 5;
    child->SetParent(gameObject(), false);
    auto rt = child->GetOrAddComponent<RectTransform>();
    // Anchors at opposite corners with a zero sizeDelta stretch the child over the text's whole
    // rectangle, the same layout SpriteGraphic restores when its dimensions change.
    rt->anchorMin = {0, 0};
    rt->anchorMax = {1, 1};
    rt->pivot = {0, 1};
    rt->anchoredPosition = {0, 0};
    rt->sizeDelta = {0, 0};
    child->AddComponent<CanvasRenderer>();
    m_spriteGraphic = child->AddComponent<SpriteGraphic>();
}

void KivTextIncSprites::FontTextureChanged() {
    if (IsDestroyed()) {
        KivFontUpdateTracker::UntrackText(this);
        return;
    }
    // Laying out text can itself make the font rebuild its texture. OnPopulateMesh sets this flag
    // so that such a callback does not invalidate the layout being filled.
    if (m_DisableFontTextureRebuiltCallback) return;
    // Done before the activity check, so an inactive text also drops its outdated glyph
    // coordinates and lays out afresh when next drawn.
    cachedTextGenerator().Invalidate();
    if (!IsActive()) return;
    // While the canvas is already rebuilding, the geometry is updated at once instead of being
    // marked for a rebuild.
    if (CanvasUpdateRegistry::IsRebuildingGraphics() || CanvasUpdateRegistry::IsRebuildingLayout())
        UpdateGeometry();
    else
        MarkAllDirty(false);
}

// Makes one pass over the text for each spelling, so "a<br>b<BR/>c" becomes three lines after two
// of the passes. Other spellings, such as "<Br>", stay as they are.
std::u16string KivTextIncSprites::SupportBRTag(std::u16string tex) {
    static const std::u16string_view tags[] = {u"<br>", u"<br />", u"<br/>", u"<BR>", u"<BR />", u"<BR/>"};
    std::u16string out;
    for (std::u16string_view tag : tags) {
        size_t at = tex.find(tag);
        if (at == std::u16string::npos) continue;
        out.clear();
        size_t from = 0;
        for (; at != std::u16string::npos; at = tex.find(tag, from)) {
            out.append(tex, from, at - from);
            out.push_back(u'\n');
            from = at + tag.size();
        }
        out.append(tex, from, std::u16string::npos);
        tex.swap(out);
    }
    return tex;
}

// Replaces each whole link match in m_Text by its label (group 2), so the preferred sizes do not
// measure tag characters.
std::u16string KivTextIncSprites::GetPureText() const {
    std::vector<RT::TagMatch> links;
    s_HrefRegex.Matches(m_Text, links);
    if (links.empty()) return m_Text;
    std::u16string out;
    size_t at = 0;
    for (const RT::TagMatch& m : links) {
        out.append(m_Text, at, static_cast<size_t>(m.index) - at);
        out.append(m_Text, static_cast<size_t>(m.group2), static_cast<size_t>(m.group2Length));
        at = static_cast<size_t>(m.end());
    }
    out.append(m_Text, at);
    return out;
}


// Rebuilds the display text from originalText to learn where each link label falls in it. A label
// starting at character 3 with length 2 gets startIndex 12 and endIndex 19, the first and last
// vertex of its two quads.
void KivTextIncSprites::UpdateHrefInfo() {
    s_TextBuilder.clear();
    // Records are cleared and reused in place, so a rebuild of the same text allocates nothing.
    size_t used = 0;
    // The builder drops every tag the display text drops (not only the matched links), so the
    // ranges index the display text's vertices.
    s_HrefRegex.Matches(originalText, scratch_);
    RT::AnyLinkTagMatches(originalText, scratchTags_);
    size_t dropped = 0;  // next tag span not yet passed
    size_t at = 0;       // originalText copied up to here
    // Advances `at` to end, appending what lies outside the dropped tags. Calls must come with
    // rising ends, since neither `at` nor `dropped` ever moves back.
    auto copyTo = [&](size_t end) {
        while (at < end) {
            if (dropped < scratchTags_.size() && static_cast<size_t>(scratchTags_[dropped].index) < end) {
                const RT::TagMatch& t = scratchTags_[dropped];
                if (static_cast<size_t>(t.index) > at) s_TextBuilder.append(originalText, at, static_cast<size_t>(t.index) - at);
                at = std::max(at, static_cast<size_t>(t.end()));
                // A tag that reaches past end stays current, so the next call skips the rest of it
                // too.
                if (static_cast<size_t>(t.end()) <= end) ++dropped;
                else {
                    at = std::max(at, end);
                    break;
                }
            } else {
                s_TextBuilder.append(originalText, at, end - at);
                at = end;
            }
        }
    };
    for (const RT::TagMatch& m : scratch_) {
        // Copying up to the label first drops the opening tag, so the builder's size at this point
        // is the label's start in the display text.
        copyTo(static_cast<size_t>(m.group2));
        const int labelStart = static_cast<int>(s_TextBuilder.size());
        copyTo(static_cast<size_t>(m.group2 + m.group2Length));
        const int labelLength = static_cast<int>(s_TextBuilder.size()) - labelStart;
        if (used == m_HrefInfos.size()) m_HrefInfos.emplace_back();
        HrefInfo& info = m_HrefInfos[used++];
        info.startIndex = labelStart * 4;
        info.endIndex = (labelStart + labelLength) * 4 - 1;
        Platform::Utf16ToUtf8(std::u16string_view(originalText).substr(static_cast<size_t>(m.group1), static_cast<size_t>(m.group1Length)), info.name);
        // The ranges may have moved, so the old boxes go; OnPopulateMesh fills them again from the
        // new mesh.
        info.boxes.clear();
        copyTo(static_cast<size_t>(m.end()));
    }
    copyTo(originalText.size());
    // Cuts off records left over from a text that had more links.
    m_HrefInfos.resize(used);
}

// Works in two passes, opening tags and then closing ones, because the second search needs offsets
// into the already shortened string.
std::u16string KivTextIncSprites::DeleteRichText_Color(std::u16string_view text) {
    std::vector<RT::TagMatch> m;
    RT::ColorOpenMatches(text, m);
    std::u16string opened;
    RT::AppendWithout(text, m, opened);
    RT::ColorCloseMatches(opened, m);
    std::u16string out;
    RT::AppendWithout(opened, m, out);
    return out;
}

// Measures with zero extents and converts the result to local units, so the current width of the
// rectangle has no influence.
float KivTextIncSprites::preferredWidth() const {
    const auto s = GetGenerationSettings({0, 0});
    return cachedTextGeneratorForLayout().GetPreferredWidth(SupportBRTag(GetPureText()), s) / pixelsPerUnit();
}

float KivTextIncSprites::preferredHeight() const {
    RectTransform* rt = rectTransform();
    // The current width goes in because wrapping decides the number of lines; without a rectangle
    // it is 0.
    const auto s = GetGenerationSettings({rt ? rt->rect().width : 0, 0});
    return cachedTextGeneratorForLayout().GetPreferredHeight(SupportBRTag(GetPureText()), s) / pixelsPerUnit();
}

// Callers of the general marking are not the ones who set the text, so a bad quad size is logged
// here instead of thrown.
void KivTextIncSprites::SetAllDirty() { MarkAllDirty(false); }

// Positions are offsets into m_Text, so this must run again whenever m_Text changes. The result is
// gathered in a local list: when raise makes a bad size throw, listTagInfo still holds the
// previous scan.
void KivTextIncSprites::ScanTags(bool raise) {
    SpriteRegex.Matches(m_Text, scratch_);
    std::vector<TextPlusDataSpriteInfo> list;
    list.reserve(scratch_.size());
    const std::u16string_view text(m_Text);
    for (const RT::TagMatch& m : scratch_) {
        const auto digits = text.substr(static_cast<size_t>(m.group2), static_cast<size_t>(m.group2Length));
        int size = 0;
        if (!RT::ParseQuadSize(digits, size)) {
            const std::string shown = Utf16ToUtf8(digits);
            if (raise) throw OrvaneEngineCore::FormatException("Input string was not in a correct format: quad size '" + shown + "'");
            Log::Warning("KivTextIncSprites: quad size '" + shown + "' is not a whole number; that sprite is not drawn");
            continue;
        }
        list.emplace_back(m.index, m.length,
                          Utf16ToUtf8(text.substr(static_cast<size_t>(m.group1), static_cast<size_t>(m.group1Length))), size);
    }
    listTagInfo = std::move(list);
}

void KivTextIncSprites::MarkAllDirty(bool raise) {
    ScanTags(raise);
    if (m_spriteGraphic) m_spriteGraphic->gameObject()->SetActive(!listTagInfo.empty());
    // The qualified call matters: a plain SetAllDirty would reach the override above, which calls
    // this method again.
    Graphic::SetAllDirty();
}

// The screen point is converted to local space because the boxes are stored there. They date from
// the last mesh build, and the first box that contains the point decides, so one click reports at
// most one link.
void KivTextIncSprites::OnPointerClick(PointerEventData& eventData) {
    RectTransform* rt = rectTransform();
    if (!rt) return;
    Vec2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(*rt, eventData.position, eventData.pressEventCamera.get(), local))
        return;
    for (const HrefInfo& info : m_HrefInfos)
        for (const Rect& box : info.boxes)
            if (box.Contains(local)) {
                m_OnHrefClick.Invoke(info.name);
                return;
            }
}

void KivTextIncSprites::Awake() {
    MaskableGraphic::Awake();
    if (languageKey.empty() || m_bHasReplace || !OnAwake) return;
    // A std::exception from the hook is logged and goes no further, so a failed translation leaves
    // the text as it was created.
    try {
        OnAwake(languageKey, *this);
    } catch (const std::exception& e) {
        Log::Error(std::string("KivTextIncSprites.OnAwake: ") + e.what());
    }
}

Routine KivTextIncSprites::MarkAtEndOfFrame() {
    co_await EndOfFrame();
    MarkAllDirty(false);
}

// The scan runs without raise, since enabling should not fail over a malformed tag.
void KivTextIncSprites::OnEnable() {
    MaskableGraphic::OnEnable();  // marks everything through Graphic::SetAllDirty
    ScanTags(false);
    if (m_spriteGraphic) m_spriteGraphic->gameObject()->SetActive(!listTagInfo.empty());
    cachedTextGenerator().Invalidate();
    KivFontUpdateTracker::TrackText(this);
    // The child must exist before the settings below can be copied to it. They are copied only
    // when both asset and material are set; otherwise the colour is not applied here either.
    if (_supportSpriteGraphic) EnableSpriteGraphic(true);
    if (_spriteGraphic_SpriteAsset && _spriteGraphic_Material && m_spriteGraphic) {
        m_spriteGraphic->m_spriteAsset = _spriteGraphic_SpriteAsset;
        m_spriteGraphic->material = _spriteGraphic_Material;
        m_spriteGraphic->color = _spriteGraphic_Color;
    }
    // Scans and marks once more when the frame ends, after the other work of the frame in which
    // the text was enabled.
    StartRoutine(MarkAtEndOfFrame());
}

void KivTextIncSprites::OnDisable() {
    // From here on a rebuilt font texture no longer reaches this text; OnEnable tracks it again
    // and invalidates the layout to make up for what it missed.
    KivFontUpdateTracker::UntrackText(this);
    MaskableGraphic::OnDisable();
}

void KivTextIncSprites::UpdateGeometry() {
    if (m_FontData.font) MaskableGraphic::UpdateGeometry();
}

void KivTextIncSprites::OnPopulateMesh(VertexHelper& vh) {
    if (!m_FontData.font) return;
    m_DisableFontTextureRebuiltCallback = true;
    // Resets the flag on each way out, including the early returns and an exception; left set, it
    // would make the text ignore later font rebuilds.
    struct Clear {
        bool& flag;
        ~Clear() { flag = false; }
    } clearAtEnd{m_DisableFontTextureRebuiltCallback};

    RectTransform* rt = rectTransform();
    const Rect r = rt ? rt->rect() : Rect{};
    TextLayout& layout = cachedTextGenerator();
    layout.Populate(m_Text, GetGenerationSettings(r.size()));
    const auto& verts = layout.verts();
    // The layout's last quad is not drawn: 12 vertices leave 8, which make two quads, and 4 or
    // fewer leave nothing.
    const size_t kept = verts.size() >= 4 ? verts.size() - 4 : 0;
    vh.Clear();
    if (kept == 0) return;

    const float scale = 1 / pixelsPerUnit();
    const Vec2 first{verts[0].position.x * scale, verts[0].position.y * scale};
    Canvas* c = canvas();
    // The pixel adjustment is worked out for the first vertex and applied to all, so the text
    // shifts as a whole and the spacing between glyphs does not change.
    const Vec2 offset = (c ? c->PixelAdjustPoint(first, transform()) : first) - first;
    const bool move = offset.SqrMagnitude() >= 1e-10f;
    for (size_t i = 0; i < kept; ++i) {
        // Four slots are refilled in turn, and a quad is added each time the fourth is written.
        UIVertex& v = m_TempVerts[i & 3];
        v = verts[i];
        v.position = v.position * scale;
        if (move) {
            v.position.x += offset.x;
            v.position.y += offset.y;
        }
        if ((i & 3) == 3) vh.AddUIVertexQuad(m_TempVerts);
    }
    // Links and sprites count as rich text, so without it the plain glyph quads are the whole
    // result.
    if (!m_FontData.richText) return;

    UpdateHrefInfo();

    spriteVerts_.clear();
    const int count = vh.currentVertCount();
    const SpriteAsset* atlas = _spriteGraphic_SpriteAsset.get();
    for (const TextPlusDataSpriteInfo& tag : listTagInfo) {
        // A tag at index 2 with length 10 covers vertices 8 to 47, and its sprite takes the last
        // quad, 44 to 47.
        const int s = 4 * tag.index, e = 4 * (tag.index + tag.length);
        // The mesh can hold fewer characters than the text; a tag that does not fit in it
        // completely gets no sprite.
        if (count < e) continue;
        UIVertex v;
        for (int i = s; i < e; ++i) {
            vh.PopulateUIVertex(v, i);
            // Zero coordinates on all the tag's glyphs keep its characters from being drawn as
            // letters. The sprite quad is copied afterwards, so it keeps zeros as well when no
            // atlas entry has the tag's name.
            v.uv0 = {0, 0, 0, 0};
            vh.SetUIVertex(v, i);
        }
        UIVertex quad[4];
        for (int k = 0; k < 4; ++k) vh.PopulateUIVertex(quad[k], e - 4 + k);
        if (atlas && atlas->texSource && atlas->texSource->width > 0 && atlas->texSource->height > 0) {
            const float W = static_cast<float>(atlas->texSource->width), H = static_cast<float>(atlas->texSource->height);
            for (const SpriteAssetInfo& info : atlas->listSpriteInfo) {
                if (info.name != tag.name) continue;
                const Rect& q = info.rect;
                // Turns the pixel rectangle into fractions of the texture, top corners first. For
                // {64, 0, 32, 32} in a 128 by 128 texture the first corner is (0.5, 0.25) and the
                // third (0.75, 0).
                quad[0].uv0 = {q.x / W, (q.y + q.height) / H, 0, 0};
                quad[1].uv0 = {(q.x + q.width) / W, (q.y + q.height) / H, 0, 0};
                quad[2].uv0 = {(q.x + q.width) / W, q.y / H, 0, 0};
                quad[3].uv0 = {q.x / W, q.y / H, 0, 0};
                break;
            }
        }
        spriteVerts_.insert(spriteVerts_.end(), quad, quad + 4);
    }
    if (!spriteVerts_.empty() && m_spriteGraphic) m_spriteGraphic->updateFBV(spriteVerts_);

    UIVertex v;
    // Runs after the vertices are in place, because the boxes are measured from the scaled and
    // shifted positions. A link that starts beyond the mesh gets none and cannot be clicked.
    for (HrefInfo& info : m_HrefInfos) {
        info.boxes.clear();
        if (info.startIndex >= count) continue;
        vh.PopulateUIVertex(v, info.startIndex);
        Vec2 lo{v.position.x, v.position.y}, hi = lo;
        for (int i = info.startIndex; i < info.endIndex && i < count; ++i) {
            vh.PopulateUIVertex(v, i);
            const Vec2 p{v.position.x, v.position.y};
            // A vertex left of the box so far is taken as the start of a wrapped line. The box is
            // closed and a new one begins, so a link can have one box for each line.
            if (p.x < lo.x) {
                info.boxes.emplace_back(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
                lo = hi = p;
            } else {
                lo = {std::min(lo.x, p.x), std::min(lo.y, p.y)};
                hi = {std::max(hi.x, p.x), std::max(hi.y, p.y)};
            }
        }
        info.boxes.emplace_back(lo.x, lo.y, hi.x - lo.x, hi.y - lo.y);
    }
}

// ---- KivFontUpdateTracker

std::unordered_map<int, KivFontUpdateTracker::Entry>& KivFontUpdateTracker::m_Tracked() {
    // A local static is built on first use, so the map is ready even for a call made during static
    // initialization.
    static std::unordered_map<int, Entry> tracked;
    return tracked;
}

namespace {
// An expired reference locks to null and so never equals a live text.
bool Same(const Ref<KivTextIncSprites>& r, const KivTextIncSprites* t) { return r.weak().lock().get() == t; }
}  // namespace

void KivFontUpdateTracker::TrackText(KivTextIncSprites* t) {
    if (!t || !t->font()) return;
    Font* font = t->font().get();
    auto [it, created] = m_Tracked().try_emplace(font->GetInstanceID());
    if (created) {
        const int fontId = font->GetInstanceID();
        // Added once, when the font's entry is created. It captures the id instead of the pointer,
        // so the listener does not depend on the font object itself.
        font->textureRebuilt.AddListener([fontId] { RebuildForFont(fontId); });
    }
    auto& texts = it->second.texts;
    // Tracking twice has no effect, which matters because both the font setter and OnEnable call
    // this; a duplicate would be rebuilt twice and survive one untracking.
    if (std::any_of(texts.begin(), texts.end(), [t](const auto& r) { return Same(r, t); })) return;
    texts.push_back(t->SelfRef());
}

void KivFontUpdateTracker::UntrackText(KivTextIncSprites* t) {
    if (!t || !t->font()) return;
    auto it = m_Tracked().find(t->font()->GetInstanceID());
    if (it == m_Tracked().end()) return;
    auto& texts = it->second.texts;
    auto at = std::find_if(texts.begin(), texts.end(), [t](const auto& r) { return Same(r, t); });
    // The entry stays even when its list is empty; erasing it would make the next TrackText add a
    // second listener to the same font.
    if (at != texts.end()) texts.erase(at);
}

int KivFontUpdateTracker::TrackedCount(const Font* font) {
    if (!font) return 0;
    auto it = m_Tracked().find(font->GetInstanceID());
    return it == m_Tracked().end() ? 0 : static_cast<int>(it->second.texts.size());
}

void KivFontUpdateTracker::RebuildForFont(int fontId) {
    auto it = m_Tracked().find(fontId);
    if (it == m_Tracked().end()) return;
    // A destroyed text leaves the list during the walk: walk a copy.
    const std::vector<Ref<KivTextIncSprites>> snapshot = it->second.texts;
    for (const auto& r : snapshot) {
        // The locked pointer keeps the text alive for the length of the call.
        if (auto text = r.weak().lock()) {
            text->FontTextureChanged();
        } else if (auto now = m_Tracked().find(fontId); now != m_Tracked().end()) {
            // The map is searched again because earlier callbacks may have changed it, and all
            // expired references go in one sweep.
            std::erase_if(now->second.texts, [](const auto& t) { return t.weak().expired(); });
        }
    }
}
