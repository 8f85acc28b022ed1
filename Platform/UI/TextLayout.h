#pragma once
// The text layout: a UTF-16 text and its settings in, one quad (top-left, top-right,
// bottom-right, bottom-left) per unit in text order plus one trailing quad out, with a record
// per character and per line. Positions are pixels (settings sizes and extents times
// scaleFactor) around the settings' pivot; metrics come from FontModel.
//
// - A surrogate pair's glyph sits on its first unit; its second unit, a line break, a space and
//   every unit of a rich-text tag are zero-size quads at the pen.
// - "\n" breaks the line; wrapping breaks after spaces and on either side of a wide unit, and
//   inside a word only when the word alone is wider than the line.
// - Rich-text tags, when richText: <b>, <i>, <size=N>, <color=#RRGGBB>, <color=#RRGGBBAA>,
//   <color=name>, <material=N>, their closing tags (only while one is open), and
//   <quad ... size=N .../> (a square of N pixels on the baseline, drawn on the tag's last unit).
//   A tag counts only when well formed, its number within 32 bits; anything else is text.
// - Lines below the extents get no quads when truncating; characters and
//   characterCountVisible end there too.
// - Texts past kMaxUnits are laid out to there with one warning; the rest has no quads.
//
// The generator keeps its buffers: laying out a text no longer than one before allocates
// nothing. Populate does nothing for the text and settings it laid out last (Invalidate forgets).
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Math/Rect.h"
#include "Platform/UI/FontModel.h"
#include "Platform/UI/TextGenerationSettings.h"
#include "Platform/UI/UIVertex.h"

namespace Platform {

struct UICharInfo {
    Vec2 cursorPos;  // the pen before the unit: x, and the top of its line
    float charWidth = 0;
};

struct UILineInfo {
    int startCharIdx = 0;
    float height = 0;
    float topY = 0;
};

class TextLayout {
public:
    static constexpr int kMaxUnits = 16382;

    TextLayout() = default;
    explicit TextLayout(int initialCapacity);

    void Populate(std::u16string_view text, const TextGenerationSettings& settings);
    void Invalidate() { valid_ = false; }

    const std::vector<UIVertex>& verts() const { return verts_; }
    const std::vector<UICharInfo>& characters() const { return chars_; }
    const std::vector<UILineInfo>& lines() const { return lineInfo_; }
    int vertexCount() const { return static_cast<int>(verts_.size()); }
    int characterCount() const { return static_cast<int>(chars_.size()); }
    int lineCount() const { return static_cast<int>(lineInfo_.size()); }
    // Units that got quads (the trailing quad not counted).
    int characterCountVisible() const { return visible_; }
    // The size chosen by best fit (the settings' size without it).
    int fontSizeUsedForBestFit() const { return sizeUsed_; }
    // The box around the laid-out glyphs, pixels.
    Rect rectExtents() const { return extents_; }

    // The widest line without wrapping, pixels.
    float GetPreferredWidth(std::u16string_view text, const TextGenerationSettings& settings);
    // All lines wrapped at the extents' width, none truncated, pixels.
    float GetPreferredHeight(std::u16string_view text, const TextGenerationSettings& settings);

private:
    enum class Kind : uint8_t { Glyph, Space, Zero, Break, Quad };
    struct Unit {
        Kind kind = Kind::Glyph;
        bool bold = false, italic = false, wide = false;
        GlyphClass cls = GlyphClass::Latin;
        float size = -1;  // pixels at scale 1 from a size tag, or -1: the base size
        float quad = 0;   // a quad tag's square, pixels at scale 1
        Color8 color;
        bool colored = false;
    };
    void Parse(std::u16string_view text, bool rich);
    void Measure(float base, float scale);
    void BreakLines(bool wrap, float width);
    void LineMetrics(float base, float scale, float lineSpacing);
    // Measure, break and line metrics at one base size; true when the lines fit the box.
    bool Fit(float base, float scale, const TextGenerationSettings& s, bool wrap, float width, float height);
    void Emit(std::u16string_view text, const TextGenerationSettings& s, float base, float scale, float width, float height);

    std::vector<Unit> units_;
    std::vector<float> adv_, unitSize_;
    std::vector<int> lineStart_, nextGt_, nextLt_;
    std::vector<float> lineWidth_, lineHeight_, lineSize_;
    std::vector<float> sizeStack_;
    std::vector<Color8> colorStack_;

    std::vector<UIVertex> verts_;
    std::vector<UICharInfo> chars_;
    std::vector<UILineInfo> lineInfo_;
    int visible_ = 0, sizeUsed_ = 0;
    Rect extents_;

    bool valid_ = false;
    std::u16string lastText_;
    TextGenerationSettings last_;
};

}  // namespace Platform
