#include "Platform/Graphics/Camera.h"

#include <algorithm>

#include "Platform/App/Application.h"
#include "Platform/Scene/SceneObject.h"

namespace Platform {

ORVANE_REGISTER(Camera);

namespace {
std::vector<Camera*>& Registry() {
    static std::vector<Camera*> all;
    return all;
}
}  // namespace

Camera::Camera() { Registry().push_back(this); }
Camera::Camera(const Camera& other)
    : Behaviour(other),
      fieldOfView(other.fieldOfView),
      nearClipPlane(other.nearClipPlane),
      farClipPlane(other.farClipPlane),
      orthographic(other.orthographic),
      orthographicSize(other.orthographicSize),
      rect(other.rect),
      aspect_(other.aspect_),
      aspectSet_(other.aspectSet_),
      projection_(other.projection_),
      projectionSet_(other.projectionSet_),
      view_(other.view_),
      viewSet_(other.viewSet_) {
    Registry().push_back(this);
}
Camera::~Camera() {
    auto& all = Registry();
    all.erase(std::find(all.begin(), all.end(), this));
}

Rect Camera::pixelRect() const {
    const float x0 = std::clamp(rect.x, 0.f, 1.f), x1 = std::clamp(rect.x + rect.width, 0.f, 1.f);
    const float y0 = std::clamp(rect.y, 0.f, 1.f), y1 = std::clamp(rect.y + rect.height, 0.f, 1.f);
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    return {x0 * w, y0 * h, std::max(0.f, x1 - x0) * w, std::max(0.f, y1 - y0) * h};
}

void Camera::pixelRect(const Rect& pixels) {
    const float w = static_cast<float>(Screen::width()), h = static_cast<float>(Screen::height());
    rect = {pixels.x / w, pixels.y / h, pixels.width / w, pixels.height / h};
}

float Camera::aspect() const {
    if (aspectSet_) return aspect_;
    const Rect pr = pixelRect();
    return pr.height > 0 && pr.width > 0 ? pr.width / pr.height : 1.f;
}

void Camera::aspect(float value) {
    aspect_ = value;
    aspectSet_ = true;
}

Mat4 Camera::projectionMatrix() const {
    if (projectionSet_) return projection_;
    const float a = aspect();
    if (orthographic)
        return Mat4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                           nearClipPlane, farClipPlane);
    return Mat4::Perspective(fieldOfView, a, nearClipPlane, farClipPlane);
}

void Camera::projectionMatrix(const Mat4& m) {
    projection_ = m;
    projectionSet_ = true;
}

Mat4 Camera::worldToCameraMatrix() const {
    if (viewSet_) return view_;
    const Transform* t = transform();
    const Vec3 p = t ? t->position() : Vec3::zero;
    const Quat q = t ? t->rotation() : Quat::identity;
    // The inverse of a pose without scale: the inverse rotation, then the rotated position back.
    Mat4 view = Mat4::TRS(Vec3::zero, q.Inverse(), Vec3::one);
    const Vec3 back = view.MultiplyVector(p);
    view(0, 3) = -back.x, view(1, 3) = -back.y, view(2, 3) = -back.z;
    for (int c = 0; c < 4; ++c) view(2, c) = -view(2, c);
    return view;
}

void Camera::worldToCameraMatrix(const Mat4& m) {
    view_ = m;
    viewSet_ = true;
}

Vec3 Camera::WorldToViewportPoint(const Vec3& world) const {
    const Vec3 c = worldToCameraMatrix().MultiplyPoint(world);
    const Vec4 clip = projectionMatrix() * Vec4{c.x, c.y, c.z, 1};
    const float w = clip.w == 0 ? 1.f : clip.w;
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -c.z};
}

Vec3 Camera::ViewportToCamera(const Mat4& inv, const Vec3& viewport) {
    // The points of the near and far planes under the viewport point, then the one at depth z
    // on the straight line between them (straight in camera space for any projection).
    const float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
    const Vec3 n = inv.MultiplyPoint({nx, ny, -1}), f = inv.MultiplyPoint({nx, ny, 1});
    const float span = f.z - n.z;
    if (span == 0) return n;
    return n + (f - n) * ((-viewport.z - n.z) / span);
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& viewport) const {
    Vec3 out;
    ViewportToWorldPoints(&viewport, &out, 1);
    return out;
}

void Camera::ViewportToWorldPoints(const Vec3* viewport, Vec3* world, size_t count) const {
    const Mat4 inv = projectionMatrix().inverse(), toWorld = cameraToWorldMatrix();
    for (size_t i = 0; i < count; ++i) world[i] = toWorld.MultiplyPoint(ViewportToCamera(inv, viewport[i]));
}

Vec3 Camera::ScreenToViewportPoint(const Vec3& screen) const {
    const Rect pr = pixelRect();
    const float w = pr.width > 0 ? pr.width : 1.f, h = pr.height > 0 ? pr.height : 1.f;
    return {(screen.x - pr.x) / w, (screen.y - pr.y) / h, screen.z};
}

Vec3 Camera::ViewportToScreenPoint(const Vec3& viewport) const {
    const Rect pr = pixelRect();
    return {pr.x + viewport.x * pr.width, pr.y + viewport.y * pr.height, viewport.z};
}

Ray Camera::ViewportPointToRay(const Vec3& viewport) const {
    const Vec3 in[2] = {{viewport.x, viewport.y, nearClipPlane}, {viewport.x, viewport.y, farClipPlane}};
    Vec3 out[2];
    ViewportToWorldPoints(in, out, 2);
    return {out[0], out[1] - out[0]};
}

Ref<Camera> Camera::main() {
    for (Camera* c : Registry())
        if (!c->IsDestroyed() && c->owner() && c->owner()->tag == "MainCamera" && c->isActiveAndEnabled())
            return Ref<Camera>(std::static_pointer_cast<Camera>(c->self_.lock()));
    return {};
}

std::vector<Ref<Camera>> Camera::allCameras() {
    std::vector<Ref<Camera>> out;
    for (Camera* c : Registry())
        if (!c->IsDestroyed() && c->isActiveAndEnabled())
            out.emplace_back(std::static_pointer_cast<Camera>(c->self_.lock()));
    return out;
}

}  // namespace Platform
