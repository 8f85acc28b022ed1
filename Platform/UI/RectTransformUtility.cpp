/*
 * Finds where a screen point falls on a rectangle's plane, in that rectangle's local units. With a
 * camera, its ray is met with the plane; without one, the point is first put on the canvas above,
 * then slid along the z axis to the plane. A failed return leaves localPoint unwritten.
 */
#include "Platform/UI/RectTransformUtility.h"

#include <cmath>

#include "Platform/Math/Plane.h"
#include "Platform/UI/Canvas.h"

namespace Platform {

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform& rect, const Vec2& screenPoint,
                                                              const Camera* camera, Vec2& localPoint) {
    const Transform* t = rect.transform();
    if (!t) return false;
    const Vec3 normal = t->rotation() * Vec3::forward;
    if (camera) {
        float enter = 0;
        if (!Plane(normal, t->position()).Raycast(camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0}), enter))
            return false;
        const Ray ray = camera->ScreenPointToRay({screenPoint.x, screenPoint.y, 0});
        const Vec3 p = t->InverseTransformPoint(ray.GetPoint(enter));
        localPoint = {p.x, p.y};
        return true;
    }
    // The overlay canvas above maps the screen onto its own rectangle.
    Canvas* canvas = nullptr;
    // No stop at the first hit: the outermost canvas wins.
    for (const SceneObject* o = rect.owner(); o; o = o->parentPtr())
        if (auto c = o->GetComponent<Canvas>()) canvas = c.get();
    if (!canvas || !canvas->transform()) return false;
    const Rect area = canvas->rect();
    const float f = canvas->scaleFactor();
    if (!(f > 0)) return false;
    // Pixels become canvas units from the lower left corner: with area.x -400 and factor 2, pixel
    // 600 lands at -400 + 300 = -100.
    const Vec3 world = canvas->transform()->TransformPoint({area.x + screenPoint.x / f, area.y + screenPoint.y / f, 0});
    if (std::fabs(normal.z) < 1e-6f) return false;  // edge-on
    // Along the view axis onto the rectangle's plane.
    const float along = Vec3::Dot(t->position() - world, normal) / normal.z;
    const Vec3 p = t->InverseTransformPoint(world + Vec3::forward * along);
    localPoint = {p.x, p.y};
    return true;
}

}  // namespace Platform
