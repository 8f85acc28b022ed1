/*
 * Registers the outline and mask components and builds the outline's geometry. ModifyMesh reads
 * the mesh as a triangle stream, lets ApplyOutline extend it, then clears the mesh and refills it.
 */
#include "Platform/UI/Effects.h"

#include <algorithm>

#include "Platform/UI/VertexHelper.h"

namespace Platform {

ORVANE_REGISTER(Outline);
ORVANE_REGISTER(Mask);

void Outline::ApplyOutline(std::vector<UIVertex>& stream) const {
    const size_t n = stream.size();
    const Color8 c = Color8::From(effectColor);
    const float x = effectDistance.x, y = effectDistance.y;
    const Vec2 shifts[4] = {{x, y}, {x, -y}, {-x, y}, {-x, -y}};
    stream.resize(n * 5);
    const auto first = stream.begin();
    const auto d = static_cast<std::ptrdiff_t>(n);
    std::copy(first, first + d, first + 4 * d);  // the original, drawn last
    // Starts at 1 because block 0 still holds the original vertices. With n = 6, the copies fill 0
    // to 23 and the original sits at 24 to 29.
    for (std::ptrdiff_t k = 1; k < 4; ++k) std::copy(first + 4 * d, first + 5 * d, first + k * d);
    for (int k = 0; k < 4; ++k)
        for (size_t i = 0; i < n; ++i) {
            UIVertex& v = stream[static_cast<size_t>(k) * n + i];
            v.position.x += shifts[k].x;
            v.position.y += shifts[k].y;
            Color8 vc = c;
            // Scales by the vertex's own alpha, read before its colour is overwritten, and rounds
            // down: 128 * 128 / 255 gives 64.
            if (useGraphicAlpha) vc.a = static_cast<uint8_t>(c.a * v.color.a / 255);
            v.color = vc;
        }
}

void Outline::ModifyMesh(VertexHelper& vh) {
    if (!IsActive()) return;
    vh.GetUIVertexStream(stream_);
    ApplyOutline(stream_);
    vh.Clear();
    vh.AddUIVertexTriangleStream(stream_);
}

}  // namespace Platform
