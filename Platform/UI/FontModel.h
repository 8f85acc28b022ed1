#pragma once
// The one font model every text is measured with: no system fonts, so layouts are the same on
// every machine. All metrics are fractions of the font size (in pixels):
//
//   class                                     advance
//   space (U+0020, U+00A0, U+3000 is wide)    0.25
//   Latin letters and other narrow units      0.5
//   digits 0-9                                0.55
//   ASCII punctuation                         0.3
//   wide: CJK, kana, Hangul, full-width forms, surrogates (emoji)   1.0
//   bold                                      advance x 1.1
//
//   line height  = 1.2 x size x lineSpacing
//   descent      = 0.3 x size (the baseline sits this far above the line's bottom)
//   ascent       = line height - descent (0.9 x size at line spacing 1)
//   glyph box    = the advance wide, from baseline - 0.2 x size to baseline + 0.8 x size
//
// Wide glyphs are stored turned in the atlas, so their uv run down the cell (see Font).
#include <cstdint>

namespace Platform {

enum class GlyphClass : uint8_t { Space, Latin, Digit, Punctuation, Wide, Control };

struct FontModel {
    static constexpr float kSpace = 0.25f, kLatin = 0.5f, kDigit = 0.55f, kPunctuation = 0.3f, kWide = 1.0f;
    static constexpr float kBold = 1.1f;
    static constexpr float kLineHeight = 1.2f, kDescent = 0.3f, kGlyphBelow = 0.2f, kGlyphAbove = 0.8f;

    static GlyphClass Classify(char16_t unit);
    // The advance of a unit of that class at 1 pixel (0 for controls such as line breaks).
    static float AdvanceOf(GlyphClass c) {
        switch (c) {
            case GlyphClass::Space: return kSpace;
            case GlyphClass::Latin: return kLatin;
            case GlyphClass::Digit: return kDigit;
            case GlyphClass::Punctuation: return kPunctuation;
            case GlyphClass::Wide: return kWide;
            case GlyphClass::Control: return 0;
        }
        return 0;
    }
    static float Advance(char16_t unit, float size, bool bold) {
        return AdvanceOf(Classify(unit)) * size * (bold ? kBold : 1.0f);
    }
    static float LineHeight(float size, float lineSpacing) { return kLineHeight * size * lineSpacing; }
    static float Descent(float size) { return kDescent * size; }
    static float Ascent(float size, float lineSpacing) { return LineHeight(size, lineSpacing) - Descent(size); }
    // A unit wrapping may break before and after (wide units need no spaces).
    static bool BreaksAnywhere(char16_t unit) { return Classify(unit) == GlyphClass::Wide; }
};

}  // namespace Platform
