#pragma once
// Rich text of the UI canvas: its own text layout plus inline sprites ("<quad name=N size=S />",
// drawn by a child SpriteGraphic from a SpriteAsset atlas) and links ("<a href=T>label</a>",
// clicks raise onHrefClick with T). KivFontUpdateTracker re-lays out every enabled rich text when
// its font's glyph atlas is rebuilt. Main thread only.
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "OrvaneBridge/RichText/RichTextPatterns.h"
#include "Platform/Graphics/Sprite.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Reflect/Json.h"
#include "Platform/UI/EventTrigger.h"
#include "Platform/UI/Widgets.h"

// One link of the text: the label's first and last vertex, its target and one box per line.
class HrefInfo {
public:
    int startIndex = 0;
    int endIndex = 0;
    std::string name;
    std::vector<Platform::Rect> boxes;
};

class TextPlusDataSpriteInfo {
public:
    TextPlusDataSpriteInfo(int index, int length, std::string name, int size)
        : index(index), length(length), name(std::move(name)), size(size) {}
    int index;   // the tag's '<' in the display text, UTF-16 units
    int length;  // UTF-16 units
    std::string name;
    int size;
};

enum class TextPlusDataType { Text = 0, Material = 1 };

class TextPlusDataMaterialInfo {
public:
    TextPlusDataMaterialInfo() = default;
    TextPlusDataMaterialInfo(int index, int length, int id, int size, int x, int y, int width, int height)
        : index(index), length(length), id(id), size(size), x(x), y(y), width(width), height(height) {}
    int index = 0, length = 0, id = 0, size = 0, x = 0, y = 0, width = 0, height = 0;
};

class TextPlusData {
public:
    TextPlusData(TextPlusDataType type, std::string value) : type(type), value(std::move(value)) {}
    TextPlusDataType type;
    std::string value;
    TextPlusDataMaterialInfo materialInfo;
};

class SpriteAssetInfo {
public:
    int ID = 0;
    std::string name;
    Platform::Vec2 pivot;
    Platform::Rect rect;  // atlas pixels from the bottom left
    std::shared_ptr<Platform::Sprite> sprite;
};

// A sprite atlas, loaded by the asset stores as the record "SpriteAsset":
// {"texSource": "<resource key of a PNG>" (may be absent), "listSpriteInfo": [{"ID": 0,
//  "name": "x", "pivot": [x, y], "rect": [x, y, w, h]}, ...]}.
class SpriteAsset {
public:
    std::shared_ptr<Platform::Texture2D> texSource;  // null: drawn with the white texture
    std::vector<SpriteAssetInfo> listSpriteInfo;

    using TextureLookup = std::function<std::shared_ptr<Platform::Texture2D>(const std::string& key)>;
    // Throws std::runtime_error naming the entry and member for anything else.
    static std::shared_ptr<SpriteAsset> FromJson(const Platform::Json& json, const TextureLookup& textures);
    // Registers the record (textures from the resource folder); done once, also by Load.
    static void Register();
    static std::shared_ptr<SpriteAsset> Load(const std::string& key);
};

ORVANE_REFLECT(SpriteAsset) { b.NoFactory(); }

// The inline sprites' quads, drawn from the atlas; always covers its text exactly.
class SpriteGraphic : public Platform::MaskableGraphic {
public:
    SpriteGraphic();

    bool _fillEmpty = true;
    std::vector<Platform::UIVertex> _spriteUiVertices;  // four per sprite
    std::shared_ptr<SpriteAsset> m_spriteAsset;

    // Neither asks for a redraw: the picture changes at the graphic's own next rebuild.
    void updateFBV(const std::vector<Platform::UIVertex>& spriteUiVertices);
    void updateFBVEmpty() { _fillEmpty = true; }

    std::shared_ptr<Platform::Texture> mainTexture() const override;
    void OnRectTransformDimensionsChange() override;

protected:
    using Graphic::OnPopulateMesh;
    void OnPopulateMesh(Platform::VertexHelper& vh) override;
};

ORVANE_REFLECT(SpriteGraphic) { b.template Base<Platform::MaskableGraphic>(); }

class HrefClickEvent : public Platform::UiEvent<std::string> {};

// The text settings of a rich text, from the platform's text defaults.
struct KivFontData {
    std::shared_ptr<Platform::Font> font;
    int fontSize = 14;
    Platform::FontStyle fontStyle = Platform::FontStyle::Normal;
    bool bestFit = false;
    int minSize = 10, maxSize = 40;
    Platform::TextAnchor alignment = Platform::TextAnchor::UpperLeft;
    bool richText = true;
    Platform::HorizontalWrapMode horizontalOverflow = Platform::HorizontalWrapMode::Wrap;
    Platform::VerticalWrapMode verticalOverflow = Platform::VerticalWrapMode::Truncate;
    float lineSpacing = 1;
    static KivFontData defaultFontData();
};

class KivTextIncSprites : public Platform::MaskableGraphic,
                          public Platform::ILayoutElement,
                          public Platform::PointerClickHandler {
public:
    using LanguageHook = std::function<void(const std::string& languageKey, KivTextIncSprites& text)>;

    KivFontData m_FontData;
    std::u16string m_Text;  // the display text: the last text set without link tags
    // The two layouts (mesh, size queries), made on first use; a copy starts without them.
    struct TextCache {
        std::unique_ptr<Platform::TextLayout> layout;
        TextCache() = default;
        TextCache(const TextCache&) {}
        TextCache& operator=(const TextCache&) { return *this; }
    };
    mutable TextCache m_TextCache, m_TextCacheForLayout;
    bool m_DisableFontTextureRebuiltCallback = false;
    static LanguageHook OnAwake;
    bool m_bHasReplace = false;
    std::string languageKey;
    std::u16string originalText;  // the last text set, link tags included
    bool _supportSpriteGraphic = false;
    std::shared_ptr<Platform::Material> _spriteGraphic_Material;
    Platform::Color _spriteGraphic_Color{1, 1, 1, 1};
    std::shared_ptr<SpriteAsset> _spriteGraphic_SpriteAsset;
    std::string _href_Color;
    int id = 0;
    static const OrvaneBridge::RichText::QuadTagPattern SpriteRegex;
    Platform::Ref<SpriteGraphic> m_spriteGraphic;
    std::vector<TextPlusDataSpriteInfo> listTagInfo;
    Platform::UIVertex m_TempVerts[4];
    std::vector<HrefInfo> m_HrefInfos;
    static std::u16string s_TextBuilder;
    static const OrvaneBridge::RichText::LinkTagPattern s_HrefRegex;
    HrefClickEvent m_OnHrefClick;

    KivTextIncSprites();

    // Settings: a change stores the value and marks everything dirty (the tag scan may throw
    // OrvaneEngineCore::FormatException, as the text setter does).
    const std::shared_ptr<Platform::Font>& font() const { return m_FontData.font; }
    void font(std::shared_ptr<Platform::Font> value);
    int fontSize() const { return m_FontData.fontSize; }
    void fontSize(int value);
    Platform::FontStyle fontStyle() const { return m_FontData.fontStyle; }
    void fontStyle(Platform::FontStyle value);
    Platform::TextAnchor alignment() const { return m_FontData.alignment; }
    void alignment(Platform::TextAnchor value);
    bool supportRichText() const { return m_FontData.richText; }
    void supportRichText(bool value);
    bool resizeTextForBestFit() const { return m_FontData.bestFit; }
    void resizeTextForBestFit(bool value);
    int resizeTextMinSize() const { return m_FontData.minSize; }
    void resizeTextMinSize(int value);
    int resizeTextMaxSize() const { return m_FontData.maxSize; }
    void resizeTextMaxSize(int value);
    Platform::HorizontalWrapMode horizontalOverflow() const { return m_FontData.horizontalOverflow; }
    void horizontalOverflow(Platform::HorizontalWrapMode value);
    Platform::VerticalWrapMode verticalOverflow() const { return m_FontData.verticalOverflow; }
    void verticalOverflow(Platform::VerticalWrapMode value);
    float lineSpacing() const { return m_FontData.lineSpacing; }
    void lineSpacing(float value);

    virtual const std::u16string& text() const { return m_Text; }
    // Throws OrvaneEngineCore::FormatException for a quad size that is no 32-bit integer; both
    // texts then already hold the value.
    virtual void text(std::u16string value);

    float pixelsPerUnit() const;
    Platform::TextLayout& cachedTextGenerator() const;
    Platform::TextLayout& cachedTextGeneratorForLayout() const;
    Platform::TextGenerationSettings GetGenerationSettings(const Platform::Vec2& extents) const;
    static Platform::Vec2 GetTextAnchorPivot(Platform::TextAnchor anchor);
    std::shared_ptr<Platform::Texture> mainTexture() const override;
    void AssignDefaultFont() { m_FontData.font = Platform::Font::GetBuiltin(Platform::Font::kBuiltinName); }

    bool supportSpriteGraphic() const { return _supportSpriteGraphic; }
    void supportSpriteGraphic(bool value);
    const std::shared_ptr<Platform::Material>& spriteGraphic_Material() const { return _spriteGraphic_Material; }
    void spriteGraphic_Material(std::shared_ptr<Platform::Material> value);
    const Platform::Color& spriteGraphic_Color() const { return _spriteGraphic_Color; }
    void spriteGraphic_Color(const Platform::Color& value);
    const std::shared_ptr<SpriteAsset>& spriteGraphic_SpriteAsset() const { return _spriteGraphic_SpriteAsset; }
    void spriteGraphic_SpriteAsset(std::shared_ptr<SpriteAsset> value);

    HrefClickEvent& onHrefClick() { return m_OnHrefClick; }

    void FontTextureChanged();
    static std::u16string SupportBRTag(std::u16string tex);
    std::u16string GetPureText() const;
    void UpdateHrefInfo();
    static std::u16string DeleteRichText_Color(std::u16string_view text);

    // The layout element.
    void CalculateLayoutInputHorizontal() override {}
    void CalculateLayoutInputVertical() override {}
    float minWidth() const override { return 0; }
    float preferredWidth() const override;
    float flexibleWidth() const override { return -1; }
    float minHeight() const override { return 0; }
    float preferredHeight() const override;
    float flexibleHeight() const override { return -1; }
    int layoutPriority() const override { return 0; }

    // The tag scan, the child's activity, then layout, vertices and material. From the setters the
    // scan throws FormatException for a bad size and nothing is marked.
    void SetAllDirty();

    bool OnPointerClick() override { return false; }  // a click needs the pointer's place
    void OnPointerClick(Platform::PointerEventData& eventData) override;

    Platform::Ref<KivTextIncSprites> SelfRef() const {
        return Platform::Ref<KivTextIncSprites>(std::static_pointer_cast<KivTextIncSprites>(self_.lock()));
    }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    void UpdateGeometry() override;
    using Graphic::OnPopulateMesh;
    void OnPopulateMesh(Platform::VertexHelper& vh) override;

private:
    // Outside the setters a bad size drops that tag's record with one warning.
    void MarkAllDirty(bool raise);
    void ScanTags(bool raise);
    void EnableSpriteGraphic(bool on);
    Platform::Routine MarkAtEndOfFrame();
    std::vector<OrvaneBridge::RichText::TagMatch> scratch_, scratchTags_;
    std::vector<Platform::UIVertex> spriteVerts_;
};

ORVANE_REFLECT(KivTextIncSprites) {
    b.template Base<Platform::MaskableGraphic>().template Interface<Platform::PointerClickHandler>();
    b.Field(ORVANE_F(m_Text), Platform::Reflect::Saved);
    b.Field(ORVANE_F(languageKey));
    b.Field(ORVANE_F(_supportSpriteGraphic), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_spriteGraphic_Material), Platform::Reflect::Saved);
    b.Field(ORVANE_F(_spriteGraphic_Color), Platform::Reflect::Saved);
    b.Field(ORVANE_F(id));
    b.Field(ORVANE_F(m_spriteGraphic), Platform::Reflect::Saved);
}

// Fonts by instance id, each with the rich texts that use it; one rebuilt notice per font.
class KivFontUpdateTracker {
public:
    static void TrackText(KivTextIncSprites* t);
    static void UntrackText(KivTextIncSprites* t);
    // Texts tracked under the font (tests).
    static int TrackedCount(const Platform::Font* font);

private:
    struct Entry {
        std::vector<Platform::Ref<KivTextIncSprites>> texts;
    };
    static void RebuildForFont(int fontId);
    static std::unordered_map<int, Entry>& m_Tracked();
};
