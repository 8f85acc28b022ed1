#pragma once
// A font: the fixed model's metrics (FontModel) and a glyph atlas that layouts fill on demand.
// Every glyph takes one cell of the atlas: its inner pixels opaque white, a one-pixel margin clear,
// so the atlas corner (uv (0, 0)) samples nothing and no glyph's uv reach it. A full atlas starts
// over empty. After a layout added glyphs the font raises `textureRebuilt`, so texts drawn from
// older cells lay themselves out again.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Texture2D.h"
#include "Platform/Math/Rect.h"
#include "Platform/UI/UiEvent.h"

namespace Platform {

class Font : public Object {
public:
    static constexpr int kAtlasSide = 512, kCell = 16, kCellsPerRow = kAtlasSide / kCell;
    static constexpr int kCellCount = kCellsPerRow * kCellsPerRow;
    static constexpr const char* kBuiltinName = "Arial.ttf";
    static constexpr const char* kShaderName = "UI/Default Font";

    Font();
    explicit Font(std::string fontName, bool isDynamic = true, int ownSize = 16);

    bool dynamic = true;
    int fontSize = 16;  // the size its glyphs were made at (a dynamic font makes any size)
    // Drawn with "UI/Default Font"; its main texture is the atlas.
    std::shared_ptr<Material> material;
    UiEvent<> textureRebuilt;

    const std::shared_ptr<Texture2D>& atlas() const { return atlas_; }
    // Every unit but controls (line breaks, tabs, NUL) has a glyph.
    bool HasCharacter(char16_t unit) const;

    // The glyph's cell in the atlas as uv (x, y the lower left), the glyph added when missing.
    Rect RequestGlyph(char16_t unit);
    // Raises textureRebuilt when glyphs were added since the last call (a layout's last step).
    void NotifyIfRebuilt();
    int glyphCount() const { return used_; }
    // Times the full atlas started over.
    int atlasResets() const { return resets_; }

    // The built-in font by its name ("Arial.ttf"); null for any other name.
    static std::shared_ptr<Font> GetBuiltin(std::string_view name);

private:
    void FillCell(int cell, uint8_t value);
    std::shared_ptr<Texture2D> atlas_;
    std::vector<uint16_t> cellOf_;  // per unit: its cell + 1, 0 for none
    std::vector<char16_t> unitIn_;  // per cell: its unit
    int used_ = 0, resets_ = 0;
    bool added_ = false;
};
ORVANE_REFLECT(Font) { b.NoFactory(); }  // fonts come from the built-in set and the asset stores

}  // namespace Platform
