#pragma once
// A cube map: six square faces of one side, in the order +X, -X, +Y, -Y, +Z, -Z. Its asset kind
// (".cubemap") is one PNG in the vertical-cross layout, 3f wide and 4f tall:
//         [+Y]
//    [-X] [+Z] [+X]
//         [-Y]
//         [-Z]   (stored upside down, as the cross unfolds it; kept the right way up here)
// Anything else is refused, and so is a face above the device's maximum texture size.
#include <array>
#include <memory>

#include "Platform/Graphics/Texture2D.h"

namespace Platform {

enum class CubemapFace { PositiveX = 0, NegativeX = 1, PositiveY = 2, NegativeY = 3, PositiveZ = 4, NegativeZ = 5 };

class Cubemap : public Texture {
public:
    // Each face is width x width.
    std::array<std::shared_ptr<Texture2D>, 6> faces;

    const std::shared_ptr<Texture2D>& face(CubemapFace f) const { return faces[static_cast<size_t>(f)]; }
    // The cube map cut from a vertical cross, or AssetError with the reason.
    static std::shared_ptr<Cubemap> FromVerticalCross(const Texture2D& cross, int maxFaceSize);

protected:
    void ReleaseAssetData() override {
        for (auto& f : faces) f.reset();
    }
};
ORVANE_REFLECT(Cubemap) { b.template Base<Texture>(); b.NoFactory(); }

}  // namespace Platform
