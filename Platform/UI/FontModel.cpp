#include "Platform/UI/FontModel.h"

namespace Platform {

GlyphClass FontModel::Classify(char16_t u) {
    if (u == u' ' || u == 0x00A0) return GlyphClass::Space;
    if (u < 0x20 || u == 0x7F) return GlyphClass::Control;
    if (u >= u'0' && u <= u'9') return GlyphClass::Digit;
    if (u < 0x80) {
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        return letter ? GlyphClass::Latin : GlyphClass::Punctuation;
    }
    const bool wide = (u >= 0x1100 && u <= 0x115F) ||   // Hangul leading jamo
                      (u >= 0x2E80 && u <= 0xA4CF) ||   // CJK radicals .. Yi (kana, ideographs, U+3000)
                      (u >= 0xAC00 && u <= 0xD7A3) ||   // Hangul syllables
                      (u >= 0xD800 && u <= 0xDFFF) ||   // surrogates: emoji and other astral glyphs
                      (u >= 0xF900 && u <= 0xFAFF) ||   // CJK compatibility ideographs
                      (u >= 0xFE30 && u <= 0xFE4F) ||   // CJK compatibility forms
                      (u >= 0xFF00 && u <= 0xFF60) ||   // full-width forms
                      (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? GlyphClass::Wide : GlyphClass::Latin;
}

}  // namespace Platform
