// Texts come from chat, names and other players: any UTF-16 (lone surrogates, broken and nested
// tags, huge tag numbers) must lay out with one quad per unit up to the cap plus the trailing
// one, and every position finite. Byte 0: switches; byte 1: font size; bytes 2 and 3: the box.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Threads/Log.h"
#include "Platform/UI/Font.h"
#include "Platform/UI/TextLayout.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (Log::SetEnabled(false), true);
    (void)quiet;
    if (size < 4) return 0;
    const uint8_t bits = data[0];
    TextGenerationSettings s;
    s.font = Font::GetBuiltin(Font::kBuiltinName);
    s.richText = bits & 1;
    s.horizontalOverflow = bits & 2 ? HorizontalWrapMode::Overflow : HorizontalWrapMode::Wrap;
    s.verticalOverflow = bits & 4 ? VerticalWrapMode::Overflow : VerticalWrapMode::Truncate;
    s.resizeTextForBestFit = bits & 8;
    s.textAnchor = static_cast<TextAnchor>((bits >> 4) % 9);
    s.scaleFactor = bits & 0x80 ? 2.5f : 1.0f;
    s.fontSize = data[1];
    s.resizeTextMinSize = data[1] / 4;
    s.resizeTextMaxSize = data[1];
    s.generationExtents = {static_cast<float>(data[2]) * 4, static_cast<float>(data[3]) * 4};
    std::u16string text;
    for (size_t i = 4; i + 1 < size; i += 2) text.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

    TextLayout layout;
    layout.Populate(text, s);
    const size_t laidOut = std::min(text.size(), static_cast<size_t>(TextLayout::kMaxUnits));
    const int visible = layout.characterCountVisible();
    if (visible < 0 || static_cast<size_t>(visible) > laidOut) __builtin_trap();
    if (layout.vertexCount() != (visible + 1) * 4 || layout.characterCount() != visible + 1) __builtin_trap();
    if (s.verticalOverflow == VerticalWrapMode::Overflow && static_cast<size_t>(visible) != laidOut) __builtin_trap();
    for (const auto& v : layout.verts())
        if (!std::isfinite(v.position.x) || !std::isfinite(v.position.y)) __builtin_trap();
    for (const auto& c : layout.characters())
        if (!std::isfinite(c.cursorPos.x) || !std::isfinite(c.cursorPos.y) || !std::isfinite(c.charWidth)) __builtin_trap();
    const float w = layout.GetPreferredWidth(text, s), h = layout.GetPreferredHeight(text, s);
    if (!std::isfinite(w) || !std::isfinite(h) || w < 0) __builtin_trap();
    return 0;
}
