/*
 * Poses a hidden camera for each source camera so that its picture is the sea's mirror image or
 * the view beneath the surface. Render drives the work: pairs with a dead source go first,
 * CreateWaterObjects finds or builds cameras and targets, the source's settings are copied over,
 * and then view matrix, clipped projection, mask and target are set. With renderByUpdate the
 * picture is drawn inside Render itself; otherwise the hidden camera is left enabled and
 * CullingScript flips the face culling around its draw. CameraPlaneView stands apart and
 * intersects the view's corner rays with the sea plane.
 */
#include "OrvaneEngine/water/OceanReflection.h"

#include <cmath>
#include <string>
#include <vector>

#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "Platform/Graphics/GL.h"
#include "Platform/Graphics/Skybox.h"

namespace OrvaneEngine {

ORVANE_REGISTER(CullingScript);

using Platform::Camera;
using Platform::Mat4;
using Platform::Ref;
using Platform::Vec3;
using Platform::Vec4;

namespace {

constexpr int kWaterLayer = 4;  // the ocean meshes themselves: never drawn by the extra cameras

Ref<Camera> MakeCamera(const std::string& name, const Platform::SceneObject& root, const Camera& source,
                       bool renderByUpdate, bool reflection) {
    auto obj = Platform::SceneObject::Create(name);
    auto cam = obj->AddComponent<Camera>();
    obj->AddComponent<Platform::Skybox>();
    // A camera drawn by hand from Render stays disabled, or it would draw a second time on its
    // own.
    cam->enabled(!renderByUpdate);
    obj->transform()->position(root.transform()->position());
    obj->transform()->rotation(root.transform()->rotation());
    obj->AddComponent<Platform::FlareLayer>();
    cam->depth = source.depth - 1;
    obj->hideFlags = Platform::HideFlags::HideAndDontSave;
    if (reflection) {
        // Only a camera that draws on its own needs the script; in the other mode Render flips the
        // culling around its own call.
        if (!renderByUpdate) obj->AddComponent<CullingScript>();
        OceanReflectionAndRefraction::CopySky(source, *cam);
    }
    return cam;
}

// Frees the texture and empties the pointer, which is what makes MakeTarget build a new one.
// Whoever still holds the pointer from a getter is left with a destroyed asset, so fetch it again
// after a rebuild.
void DestroyTarget(std::shared_ptr<Platform::RenderTexture>& target) {
    if (!target) return;
    target->Release();
    Platform::DestroyAsset(*target);
    target.reset();
}

}  // namespace

// Switching an effect off only deactivates its cameras' objects; cameras and target stay for the
// next switch on. Nothing is created here, since Render does that while the flag is set.
void OceanReflectionAndRefraction::SetState(bool bReflection, bool bRefraction) {
    if (bReflection != renderReflection) {
        renderReflection = bReflection;
        for (auto& [id, pair] : m_ReflectionCameras)
            if (pair.camera) pair.camera->gameObject()->SetActive(renderReflection);
    }
    if (bRefraction != renderRefraction) {
        renderRefraction = bRefraction;
        for (auto& [id, pair] : m_RefractionCameras)
            if (pair.camera) pair.camera->gameObject()->SetActive(renderRefraction);
    }
}

// Walks with the iterator that erase returns, because the erased one is no longer valid.
void OceanReflectionAndRefraction::DropOrphans(std::map<int, CameraPair>& cameras) {
    for (auto it = cameras.begin(); it != cameras.end();) {
        if (it->second.source) {
            ++it;
            continue;
        }
        if (it->second.camera) Platform::DestroyNow(it->second.camera->gameObject());
        it = cameras.erase(it);
    }
}

void OceanReflectionAndRefraction::MakeTarget(std::shared_ptr<Platform::RenderTexture>& target, int32_t& oldSize,
                                              bool floatColour, const std::string& name) {
    // oldSize holds the width the target was built with, so calls at an unchanged width cost
    // nothing.
    if (target && oldSize == renderTexWidth) return;
    // The old target goes before the new one exists; Render hands the new one to the hidden camera
    // later in the same call.
    DestroyTarget(target);
    // The half-float format is taken only where the device supports it; refraction passes
    // floatColour false and gets the default format.
    const auto format = floatColour && CheckSupportsRenderTextureFormat::Check(Platform::RenderTextureFormat::ARGBHalf)
                            ? Platform::RenderTextureFormat::ARGBHalf
                            : Platform::RenderTextureFormat::Default;
    target = std::make_shared<Platform::RenderTexture>(renderTexWidth, renderTexHeight, 16, format);
    target->name = name;
    target->isPowerOfTwo = true;
    target->hideFlags = Platform::HideFlags::DontSave;
    oldSize = renderTexWidth;
}

void OceanReflectionAndRefraction::CreateWaterObjects(const Ref<Camera>& currentCamera, Ref<Camera>& reflectionCamera,
                                                      Ref<Camera>& refractionCamera) {
    // Both results are emptied first, so a disabled effect or a missing source leaves an empty
    // handle, which Render tests before using it.
    reflectionCamera = {};
    refractionCamera = {};
    if (!currentCamera || !m_pRoot) return;
    const std::string id = std::to_string(m_pRoot->GetInstanceID());
    const int camKey = currentCamera->GetInstanceID();
    const std::string camId = std::to_string(camKey);
    auto find = [&](std::map<int, CameraPair>& cameras, const char* prefix, bool reflection) {
        auto it = cameras.find(camKey);
        // An entry whose hidden camera was destroyed elsewhere counts as missing and is
        // overwritten with a new pair below.
        if (it != cameras.end() && it->second.camera) return it->second.camera;
        auto cam = MakeCamera(std::string(prefix) + id + " for " + camId, *m_pRoot, *currentCamera, renderByUpdate,
                              reflection);
        cameras[camKey] = {currentCamera, cam};
        return cam;
    };
    if (renderReflection) {
        MakeTarget(m_ReflectionTexture, m_OldReflectionTextureSize, true, "__WaterReflection" + id);
        reflectionCamera = find(m_ReflectionCameras, "Water Refl Camera id", true);
    }
    if (renderRefraction) {
        MakeTarget(m_RefractionTexture, m_OldRefractionTextureSize, false, "__WaterRefraction" + id);
        refractionCamera = find(m_RefractionCameras, "Water Refr Camera id", false);
    }
}

void OceanReflectionAndRefraction::Render(const Ref<Camera>& cam, const Ref<Platform::SceneObject>& parent,
                                          float seaLevel, float offset) {
    // Runs before the early return, so hidden cameras of destroyed sources go even when this call
    // has nothing to draw.
    DropOrphans(m_ReflectionCameras);
    DropOrphans(m_RefractionCameras);
    if (!cam || !parent || !cam->transform()) return;
    m_pRoot = parent;
    m_ClipPlaneOffset = offset;
    // With renderLayers at -1 this gives -17, every bit set except bit 4. Drawing the water into
    // its own reflection would also read the texture being written.
    const int mask = renderLayers & ~(1 << kWaterLayer);
    Ref<Camera> reflectionCamera, refractionCamera;
    CreateWaterObjects(cam, reflectionCamera, refractionCamera);

    const Vec3 n = parent->transform()->up();
    const Vec3 p = parent->transform()->position();
    // The sea level is added along world y, while the plane's normal is the parent's up vector.
    const Vec3 P{p.x, p.y + seaLevel, p.z};
    UpdateCameraModes(*cam, reflectionCamera.get());
    UpdateCameraModes(*cam, refractionCamera.get());

    if (renderReflection && reflectionCamera) {
        // The mirror plane as n.x + d = 0, raised by the offset: with n = (0, 1, 0), P.y = 10 and
        // an offset of 0.07, d is -10.07 and the plane lies at y = 10.07.
        const float d = -Vec3::Dot(n, P) - m_ClipPlaneOffset;
        Mat4 M;  // zero
        CalculateReflectionMatrix(M, {n.x, n.y, n.z, d});
        const Vec3 oldPos = cam->transform()->position();
        const Vec3 newPos = M.MultiplyPoint(oldPos);
        // World points are mirrored first and then taken through the source's view, so the hidden
        // camera sees the reflected scene from the source's viewpoint. This must precede the clip
        // plane, which is computed in this camera's space.
        reflectionCamera->worldToCameraMatrix(cam->worldToCameraMatrix() * M);
        const Vec4 clip = CameraSpacePlane(reflectionCamera->worldToCameraMatrix(), P, n, 1.0f, m_ClipPlaneOffset);
        // The oblique projection puts the near plane on the water, so geometry below it does not
        // show up in the reflection. It is built from the source camera, whose lens both share.
        reflectionCamera->projectionMatrix(cam->CalculateObliqueMatrix(clip));
        reflectionCamera->cullingMask = mask;
        reflectionCamera->targetTexture = m_ReflectionTexture;
        auto* t = reflectionCamera->transform();
        t->position(newPos);
        const Vec3 e = cam->transform()->rotation().eulerAngles();
        // Only the pitch changes sign: angles (30, 90, 0) become (-30, 90, 0).
        t->rotation(Platform::Quat::Euler(-e.x, e.y, e.z));
        if (renderByUpdate) {
            // A mirror reverses the winding of the triangles, so without this front faces would be
            // culled and back faces drawn.
            Platform::GL::invertCulling = true;
            reflectionCamera->Render();
            Platform::GL::invertCulling = false;
            // The picture is finished, so the transform can return. A camera that renders by
            // itself draws later and must keep the mirrored position.
            t->position(oldPos);
        }
    }
    if (renderRefraction && refractionCamera) {
        refractionCamera->worldToCameraMatrix(cam->worldToCameraMatrix());
        // The view is the source's own; the sign -1 turns the clip plane round, so what lies below
        // the surface is kept.
        const Vec4 clip = CameraSpacePlane(refractionCamera->worldToCameraMatrix(), P, n, -1.0f, m_ClipPlaneOffset);
        refractionCamera->projectionMatrix(cam->CalculateObliqueMatrix(clip));
        refractionCamera->cullingMask = mask;
        refractionCamera->targetTexture = m_RefractionTexture;
        refractionCamera->transform()->position(cam->transform()->position());
        refractionCamera->transform()->rotation(cam->transform()->rotation());
        if (renderByUpdate) refractionCamera->Render();
    }
}

void OceanReflectionAndRefraction::UpdateCameraModes(const Camera& src, Camera* dest) {
    // Render calls this for both effects, and a disabled one passes null.
    if (!dest) return;
    dest->clearFlags = src.clearFlags;
    dest->backgroundColor = src.backgroundColor;
    dest->farClipPlane = src.farClipPlane;
    dest->nearClipPlane = src.nearClipPlane;
    dest->orthographic = src.orthographic;
    dest->fieldOfView = src.fieldOfView;
    dest->aspect(src.aspect());
    dest->orthographicSize = src.orthographicSize;
}

// Reflects a point p to p - 2(n.p + w)n, which is a true mirror only for a unit normal. All
// sixteen entries are written. For the plane (0, 1, 0, -10.07) row 1 becomes (0, -1, 0, 20.14), so
// a camera at y = 15 lands at y = 5.14.
void OceanReflectionAndRefraction::CalculateReflectionMatrix(Mat4& m, const Vec4& plane) {
    const float x = plane.x, y = plane.y, z = plane.z, w = plane.w;
    m(0, 0) = 1 - 2 * x * x;
    m(0, 1) = -2 * x * y;
    m(0, 2) = -2 * x * z;
    m(0, 3) = -2 * w * x;
    m(1, 0) = -2 * x * y;
    m(1, 1) = 1 - 2 * y * y;
    m(1, 2) = -2 * y * z;
    m(1, 3) = -2 * w * y;
    m(2, 0) = -2 * x * z;
    m(2, 1) = -2 * y * z;
    m(2, 2) = 1 - 2 * z * z;
    m(2, 3) = -2 * w * z;
    m(3, 0) = 0;
    m(3, 1) = 0;
    m(3, 2) = 0;
    m(3, 3) = 1;
}

// Takes a point of the plane and its normal into camera space and picks w so that the plane's
// points give zero: q = (0, -5, 0) with c = (0, 1, 0) yields (0, 1, 0, 5). The normal goes through
// MultiplyVector because a translation must not affect it.
Vec4 OceanReflectionAndRefraction::CameraSpacePlane(const Mat4& m, const Vec3& pos, const Vec3& normal, float sideSign,
                                                    float offset) const {
    const Vec3 q = m.MultiplyPoint(pos + normal * offset);
    const Vec3 c = m.MultiplyVector(normal).Normalized() * sideSign;
    return {c.x, c.y, c.z, -Vec3::Dot(q, c)};
}

void OceanReflectionAndRefraction::CopySky(const Camera& src, Camera& dest) {
    if (src.clearFlags != Platform::CameraClearFlags::Skybox) return;
    auto destSky = dest.GetComponent<Platform::Skybox>();
    if (!destSky) return;
    auto sky = src.GetComponent<Platform::Skybox>();
    if (!sky || !sky->material) {
        // The source has no sky of its own, so the copy's component is switched off rather than
        // left drawing an earlier material.
        destSky->enabled(false);
        return;
    }
    destSky->enabled(true);
    destSky->material = sky->material;
}

// Leaves the object reusable: with the maps empty and the targets null, the next Render builds
// everything again. The remembered sizes need no reset, because MakeTarget rebuilds whenever the
// target is null.
void OceanReflectionAndRefraction::ClearAll() {
    for (auto* cameras : {&m_ReflectionCameras, &m_RefractionCameras}) {
        for (auto& [id, pair] : *cameras)
            if (pair.camera) Platform::Destroy(pair.camera->gameObject());
        cameras->clear();
    }
    DestroyTarget(m_ReflectionTexture);
    DestroyTarget(m_RefractionTexture);
}

// ---- culling

void CullingScript::OnPreRender() {
    // The previous value is saved rather than assumed false, so OnPostRender hands back whatever
    // state was in force.
    oldCulling = Platform::GL::invertCulling;
    Platform::GL::invertCulling = true;
}

void CullingScript::OnPostRender() { Platform::GL::invertCulling = oldCulling; }

// ---- the view on the sea

Vec3 CameraPlaneView::corners[4];

// The direction test tells a ray that starts on the plane from one that runs parallel to it, since
// both can report distance 0.
bool CameraPlaneView::GetRayPlaneIntersection(const Platform::Plane& plane, const Platform::Ray& ray, Vec3& intersection) {
    float d = 0;
    bool hit = plane.Raycast(ray, d);
    // A ray starting on the plane meets it at distance 0.
    if (!hit && d == 0 && std::fabs(Vec3::Dot(ray.direction, plane.normal)) >= 1e-6f) hit = true;
    // Written as a negated comparison so that a NaN distance is refused too.
    if (!hit || !(d >= 0)) {
        intersection = Vec3{};
        return false;
    }
    // The distance is measured along a unit direction, so the direction is normalized here
    // whatever length the ray carries.
    intersection = ray.origin + ray.direction.Normalized() * d;
    return true;
}

bool CameraPlaneView::GetRayPlaneIntersection(const Vec3& normal, const Vec3& planePoint, const Platform::Ray& ray,
                                              Vec3& intersection) {
    return GetRayPlaneIntersection(Platform::Plane(normal, planePoint), ray, intersection);
}

// All four corner rays must hit, so a level camera with the horizon in view fails: its upper rays
// never come down to the sea.
bool CameraPlaneView::GetPlaneCorners(const Platform::Plane& plane, const Camera& camera, Vec3 (&out)[4]) {
    static const Vec3 viewport[4] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (int i = 0; i < 4; ++i)
        if (!GetRayPlaneIntersection(plane, camera.ViewportPointToRay(viewport[i]), out[i])) return false;
    return true;
}

bool CameraPlaneView::GetPlaneCorners(const Vec3& normal, const Vec3& planePoint, const Camera& camera, Vec3 (&out)[4]) {
    return GetPlaneCorners(Platform::Plane(normal, planePoint), camera, out);
}

// Takes the mean of the four corner hits and pulls it towards the point under the camera when it
// is too far. With the camera above (0, 0, 0), maxDis 200 and a mean of (300, 0, 0), the result is
// (100, 0, 0). The shared corners are overwritten even when the call fails.
bool CameraPlaneView::GetCameraPos(Vec3& vPos, const Camera& viewCamera, float seaLevel, float maxDis) {
    if (!GetPlaneCorners(Vec3{0, 1, 0}, Vec3{0, seaLevel, 0}, viewCamera, corners)) return false;
    const Vec3 q = ((corners[0] + corners[1]) / 2 + (corners[2] + corners[3]) / 2) / 2;
    const Vec3 c = viewCamera.transform() ? viewCamera.transform()->position() : Vec3{};
    const Vec3 g{c.x, seaLevel, c.z};
    const float h = maxDis * 0.5f;
    vPos = (q - g).Magnitude() <= h ? q : g + (q - g).Normalized() * h;
    return true;
}

// Uses the same shared corners as GetCameraPos and replaces them; nothing is drawn when a corner
// ray misses.
void CameraPlaneView::Render(const Camera& viewCamera, float seaLevel) {
    if (!GetPlaneCorners(Vec3{0, 1, 0}, Vec3{0, seaLevel, 0}, viewCamera, corners)) return;
    const Platform::Color red{1, 0, 0, 1};
    Platform::Debug::DrawLine(corners[0], corners[1], red);
    Platform::Debug::DrawLine(corners[1], corners[2], red);
    Platform::Debug::DrawLine(corners[2], corners[3], red);
    Platform::Debug::DrawLine(corners[3], corners[0], red);
}

}  // namespace OrvaneEngine
