#pragma once
// A sprite: a named rectangle of a texture with a pivot. Sprites come from the asset stores only:
// a PNG's sidecar "<file>.sprites.json" or a bundle's index lists them, else a PNG has one
// sprite named as the file, covering it.
#include <memory>
#include <string>

#include "Platform/Math/Rect.h"
#include "Platform/Scene/Object.h"

namespace Platform {

class Texture2D;

class Sprite : public Object {
public:
    std::string key;         // the resource key it was loaded from ("" from a bundle)
    int width = 0;           // its rectangle's size in pixels
    int height = 0;
    Rect textureRect;        // in pixels from the texture's lower-left corner
    Vec2 pivot{0.5f, 0.5f};  // across the rectangle: (0, 0) lower left, (1, 1) upper right
    std::shared_ptr<Texture2D> texture;

    Rect rect() const { return textureRect; }
};
ORVANE_REFLECT(Sprite) { b.NoFactory(); }  // sprites come from the asset stores only

}  // namespace Platform
