#include "Platform/UI/Font.h"

#include <algorithm>

#include "Platform/Graphics/Shader.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {
[[maybe_unused]] const bool fontKindInstalled = [] {
    // Templates name the built-in font by its name; other keys are asset files of the font kind.
    SceneFile::RegisterResourceType(Reflect::TypeOf<Font>(), [](std::string_view key) {
        if (auto builtin = Font::GetBuiltin(key)) return Reflect::MakeRef(builtin);
        return Reflect::MakeRef(std::dynamic_pointer_cast<Font>(Resources::Load(key)));
    });
    return true;
}();
}  // namespace

Font::Font() : Font(std::string()) {}

Font::Font(std::string fontName, bool isDynamic, int ownSize)
    : dynamic(isDynamic), fontSize(ownSize), cellOf_(0x10000, 0), unitIn_(kCellCount, 0) {
    name = std::move(fontName);
    atlas_ = std::make_shared<Texture2D>(kAtlasSide, kAtlasSide);
    atlas_->name = name.empty() ? std::string("Font Texture") : name + " Texture";
    atlas_->filterMode = FilterMode::Bilinear;
    atlas_->wrapMode = TextureWrapMode::Clamp;
    auto shader = ShaderRegistry::Find(kShaderName);  // listed shaders only: no walk of the resource folder
    material = shader ? std::make_shared<Material>(shader) : std::make_shared<Material>(std::string(kShaderName));
    material->name = "Font Material";
    material->SetTexture("_MainTex", atlas_);
}

bool Font::HasCharacter(char16_t unit) const { return unit >= 0x20 && unit != 0x7F; }

void Font::FillCell(int cell, uint8_t value) {
    const int cx = (cell % kCellsPerRow) * kCell, cy = (cell / kCellsPerRow) * kCell;
    auto& px = atlas_->pixels;
    for (int y = cy + 1; y < cy + kCell - 1; ++y) {
        // Rows from the top in memory; y counts from the bottom.
        const size_t row = size_t(kAtlasSide - 1 - y) * kAtlasSide;
        std::fill(px.begin() + static_cast<ptrdiff_t>((row + size_t(cx + 1)) * 4),
                  px.begin() + static_cast<ptrdiff_t>((row + size_t(cx + kCell - 1)) * 4), value);
    }
}

Rect Font::RequestGlyph(char16_t unit) {
    uint16_t& slot = cellOf_[unit];
    if (slot == 0) {
        if (used_ == kCellCount) {
            // Full: start over; texts drawn from the old cells lay out again on the notice.
            for (int c = 0; c < kCellCount; ++c) {
                cellOf_[unitIn_[static_cast<size_t>(c)]] = 0;
                FillCell(c, 0);
            }
            used_ = 0;
            ++resets_;
        }
        FillCell(used_, 255);
        unitIn_[static_cast<size_t>(used_)] = unit;
        slot = static_cast<uint16_t>(++used_);
        added_ = true;
    }
    const int cell = slot - 1;
    const float side = static_cast<float>(kAtlasSide);
    const float x = static_cast<float>((cell % kCellsPerRow) * kCell + 1), y = static_cast<float>((cell / kCellsPerRow) * kCell + 1);
    return {x / side, y / side, (kCell - 2) / side, (kCell - 2) / side};
}

void Font::NotifyIfRebuilt() {
    if (!added_) return;
    added_ = false;
    atlas_->Apply();
    textureRebuilt.Invoke();
}

std::shared_ptr<Font> Font::GetBuiltin(std::string_view fontName) {
    if (fontName != kBuiltinName) return nullptr;
    // Never destroyed: texts torn down with other statics at exit may still hold it.
    static auto* builtin = new std::shared_ptr<Font>(std::make_shared<Font>(kBuiltinName));
    return *builtin;
}

}  // namespace Platform
