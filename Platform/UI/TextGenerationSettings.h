#pragma once
// What a text is laid out with (TextLayout): font, sizes, alignment, wrapping and the box.
#include <memory>

#include "Platform/Math/Color.h"
#include "Platform/Math/Vector.h"
#include "Platform/Reflect/Reflect.h"

namespace Platform {

class Font;

enum class FontStyle { Normal, Bold, Italic, BoldAndItalic };
ORVANE_REFLECT_ENUM(FontStyle) {
    b.Member("Normal", FontStyle::Normal);
    b.Member("Bold", FontStyle::Bold);
    b.Member("Italic", FontStyle::Italic);
    b.Member("BoldAndItalic", FontStyle::BoldAndItalic);
}

// Rows from the top, columns from the left: UpperLeft 0 .. LowerRight 8.
enum class TextAnchor { UpperLeft, UpperCenter, UpperRight, MiddleLeft, MiddleCenter, MiddleRight, LowerLeft, LowerCenter, LowerRight };
ORVANE_REFLECT_ENUM(TextAnchor) {
    b.Member("UpperLeft", TextAnchor::UpperLeft);
    b.Member("UpperCenter", TextAnchor::UpperCenter);
    b.Member("UpperRight", TextAnchor::UpperRight);
    b.Member("MiddleLeft", TextAnchor::MiddleLeft);
    b.Member("MiddleCenter", TextAnchor::MiddleCenter);
    b.Member("MiddleRight", TextAnchor::MiddleRight);
    b.Member("LowerLeft", TextAnchor::LowerLeft);
    b.Member("LowerCenter", TextAnchor::LowerCenter);
    b.Member("LowerRight", TextAnchor::LowerRight);
}

enum class HorizontalWrapMode { Wrap, Overflow };
ORVANE_REFLECT_ENUM(HorizontalWrapMode) {
    b.Member("Wrap", HorizontalWrapMode::Wrap);
    b.Member("Overflow", HorizontalWrapMode::Overflow);
}
enum class VerticalWrapMode { Truncate, Overflow };
ORVANE_REFLECT_ENUM(VerticalWrapMode) {
    b.Member("Truncate", VerticalWrapMode::Truncate);
    b.Member("Overflow", VerticalWrapMode::Overflow);
}

struct TextGenerationSettings {
    std::shared_ptr<Font> font;  // none: the model's metrics, every glyph at uv of no cell
    int fontSize = 14;
    FontStyle fontStyle = FontStyle::Normal;
    bool resizeTextForBestFit = false;
    int resizeTextMinSize = 10, resizeTextMaxSize = 40;
    TextAnchor textAnchor = TextAnchor::UpperLeft;
    bool richText = true;
    HorizontalWrapMode horizontalOverflow = HorizontalWrapMode::Wrap;
    VerticalWrapMode verticalOverflow = VerticalWrapMode::Truncate;
    float lineSpacing = 1;
    // Canvas units to pixels: sizes and extents are multiplied by it, the output is in pixels.
    float scaleFactor = 1;
    Vec2 pivot{0.5f, 0.5f};
    Vec2 generationExtents;
    Color color{1, 1, 1, 1};
    bool generateOutOfBounds = true;  // kept for callers; truncation follows verticalOverflow
    bool updateBounds = false;
};

}  // namespace Platform
