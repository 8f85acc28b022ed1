#pragma once
// An axis-aligned rectangle from its lower-left corner and size. Contains counts the left and
// bottom edges as inside and the right and top edges as outside, so rectangles that share an
// edge never both claim a point on it.
#include "Platform/Math/Vector.h"

namespace Platform {

struct Rect {
    float x = 0, y = 0, width = 0, height = 0;

    constexpr Rect() = default;
    constexpr Rect(float x_, float y_, float w, float h) : x(x_), y(y_), width(w), height(h) {}

    float xMin() const { return x; }
    float yMin() const { return y; }
    float xMax() const { return x + width; }
    float yMax() const { return y + height; }
    Vec2 position() const { return {x, y}; }
    Vec2 size() const { return {width, height}; }
    // "(x:0.00, y:0.00, width:100.00, height:50.00)"
    std::string ToString() const;
    bool Contains(const Vec2& p) const { return p.x >= xMin() && p.x < xMax() && p.y >= yMin() && p.y < yMax(); }

    friend bool operator==(const Rect& a, const Rect& b) {
        return a.position() == b.position() && a.size() == b.size();
    }
};

}  // namespace Platform
