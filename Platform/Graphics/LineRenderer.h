#pragma once
// A polyline through positions, its width running from startWidth to endWidth. Nothing is drawn
// from it here (no mesh reaches the camera loop); tools read its points back.
#include <vector>

#include "Platform/Graphics/Renderer.h"

namespace Platform {

class LineRenderer : public Renderer {
public:
    // Positions in the object's space when false, in world space when true.
    bool useWorldSpace = true;
    float startWidth = 1;
    float endWidth = 1;

    int positionCount() const { return static_cast<int>(positions_.size()); }
    // A new count keeps the first points and adds points at the origin.
    void positionCount(int count) { positions_.resize(count > 0 ? static_cast<size_t>(count) : 0); }
    void SetPositions(const std::vector<Vec3>& positions) { positions_ = positions; }
    // Out-of-range indices are ignored (and read as the origin).
    void SetPosition(int index, const Vec3& position) {
        if (index >= 0 && index < positionCount()) positions_[static_cast<size_t>(index)] = position;
    }
    Vec3 GetPosition(int index) const {
        return index >= 0 && index < positionCount() ? positions_[static_cast<size_t>(index)] : Vec3{};
    }
    const std::vector<Vec3>& positions() const { return positions_; }
    // A point in world space, whichever space the line is in.
    Vec3 GetWorldPosition(int index) const;

private:
    std::vector<Vec3> positions_;
};
ORVANE_REFLECT(LineRenderer) {
    b.template Base<Renderer>();
    b.Field(ORVANE_F(useWorldSpace), Reflect::Saved);
    b.Field(ORVANE_F(startWidth), Reflect::Saved);
    b.Field(ORVANE_F(endWidth), Reflect::Saved);
}

}  // namespace Platform
