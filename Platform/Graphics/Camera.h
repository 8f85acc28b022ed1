#pragma once
// A camera's projection and point conversions. Camera space looks down -z (the world-to-camera
// matrix is the inverse pose with z negated); projections are the GL form of Mat4::Perspective and
// Mat4::Ortho. Viewport points run 0..1 over the camera's rect, screen points are pixels of the
// screen; the z of a viewport or screen point is the distance in front of the camera.
#include <vector>

#include "Platform/Math/Matrix.h"
#include "Platform/Math/Ray.h"
#include "Platform/Math/Rect.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

class Camera : public Behaviour {
public:
    Camera();
    Camera(const Camera& other);
    ~Camera() override;

    float fieldOfView = 60;  // vertical, degrees
    float nearClipPlane = 0.3f;
    float farClipPlane = 1000;
    bool orthographic = false;
    float orthographicSize = 5;  // half the view's height in world units
    Rect rect{0, 0, 1, 1};       // the viewport as fractions of the screen

    // The viewport in pixels: `rect` clipped to 0..1, over the screen size.
    Rect pixelRect() const;
    void pixelRect(const Rect& pixels);
    float pixelWidth() const { return pixelRect().width; }
    float pixelHeight() const { return pixelRect().height; }

    // Width over height of the pixel rect (1 for an empty one) unless set.
    float aspect() const;
    void aspect(float value);
    void ResetAspect() { aspectSet_ = false; }

    // Built from the settings above unless set.
    Mat4 projectionMatrix() const;
    void projectionMatrix(const Mat4& m);
    void ResetProjectionMatrix() { projectionSet_ = false; }

    // From the transform's position and rotation unless set.
    Mat4 worldToCameraMatrix() const;
    void worldToCameraMatrix(const Mat4& m);
    void ResetWorldToCameraMatrix() { viewSet_ = false; }
    Mat4 cameraToWorldMatrix() const { return worldToCameraMatrix().inverse(); }

    Vec3 WorldToViewportPoint(const Vec3& world) const;
    Vec3 ViewportToWorldPoint(const Vec3& viewport) const;
    // The same for several points, building the matrices once.
    void ViewportToWorldPoints(const Vec3* viewport, Vec3* world, size_t count) const;
    Vec3 WorldToScreenPoint(const Vec3& world) const { return ViewportToScreenPoint(WorldToViewportPoint(world)); }
    Vec3 ScreenToWorldPoint(const Vec3& screen) const { return ViewportToWorldPoint(ScreenToViewportPoint(screen)); }
    Vec3 ScreenToViewportPoint(const Vec3& screen) const;
    Vec3 ViewportToScreenPoint(const Vec3& viewport) const;
    // From the near plane through the point, towards the far plane.
    Ray ViewportPointToRay(const Vec3& viewport) const;
    Ray ScreenPointToRay(const Vec3& screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

    // The first enabled camera, in creation order, on an active object tagged "MainCamera"; null
    // without one.
    static Ref<Camera> main();
    // The enabled cameras on active objects, in creation order.
    static std::vector<Ref<Camera>> allCameras();

private:
    static Vec3 ViewportToCamera(const Mat4& inverseProjection, const Vec3& viewport);

    float aspect_ = 1;
    bool aspectSet_ = false;
    Mat4 projection_;
    bool projectionSet_ = false;
    Mat4 view_;
    bool viewSet_ = false;
};
ORVANE_REFLECT(Camera) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(fieldOfView), Reflect::Saved);
    b.Field(ORVANE_F(nearClipPlane), Reflect::Saved);
    b.Field(ORVANE_F(farClipPlane), Reflect::Saved);
    b.Field(ORVANE_F(orthographic), Reflect::Saved);
    b.Field(ORVANE_F(orthographicSize), Reflect::Saved);
}

}  // namespace Platform
