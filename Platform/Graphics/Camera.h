#pragma once
// A camera's projection and point conversions. Camera space looks down -z (the world-to-camera
// matrix is the inverse pose with z negated); projections are the GL form of Mat4::Perspective and
// Mat4::Ortho. Viewport points run 0..1 over the camera's rect, screen points are pixels of the
// screen; the z of a viewport or screen point is the distance in front of the camera.
//
// The camera loop (stage PostLateUpdate "cameras", after the canvas rebuild) renders the enabled
// cameras by depth, then creation, as listed when it starts. Per camera: OnPreCull on the
// behaviours of its object; culling (renderer active and enabled, a mesh, its layer in the mask,
// its world bounds in the frustum), which sets the renderers' visible flags; OnPreRender; target
// and clear; opaque draws (queue <= 2500, by queue, then renderer creation); the sky slot (Skybox
// clear); transparent draws (by queue, far to near, then creation); OnPostRender. Everything
// lands in the frame record (GraphicsDevice::record()).
#include <memory>
#include <string>
#include <vector>

#include "Platform/Graphics/FrameRecord.h"

#include "Platform/Math/Matrix.h"
#include "Platform/Math/Ray.h"
#include "Platform/Math/Rect.h"
#include "Platform/Scene/Behaviour.h"

namespace Platform {

class CommandBuffer;
class RenderTexture;
class Shader;

enum class DepthTextureMode { None = 0, Depth = 1, DepthNormals = 2, MotionVectors = 4 };
enum class RenderingPath { UsePlayerSettings = -1, VertexLit = 0, Forward = 1, DeferredLighting = 2, DeferredShading = 3 };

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
    float depth = 0;             // render order: lower first
    CameraClearFlags clearFlags = CameraClearFlags::Skybox;
    Color backgroundColor{0.19215687f, 0.3019608f, 0.4745098f, 0};
    int cullingMask = -1;  // layers drawn, one bit each
    // Null: the screen. SetTargetBuffers sets colour and depth apart (targetTexture is the colour).
    std::shared_ptr<RenderTexture> targetTexture;
    void SetTargetBuffers(std::shared_ptr<RenderTexture> color, std::shared_ptr<RenderTexture> depthBuffer);
    std::shared_ptr<RenderTexture> depthTarget() const { return depthTarget_ ? depthTarget_ : targetTexture; }
    // Stored for the renderers that read them.
    bool allowHDR = true;
    bool allowMSAA = true;
    bool useOcclusionCulling = true;
    int depthTextureMode = 0;  // DepthTextureMode bits
    RenderingPath renderingPath = RenderingPath::UsePlayerSettings;

    // The viewport in pixels: `rect` clipped to 0..1, over the target's size (the screen's without
    // a target).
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
    void ResetProjectionMatrix() { projectionSet_ = nonJitteredSet_ = false; }
    // The projection without jitter: as set, else the one built from the settings (an
    // overridden projectionMatrix, such as a jittered one, leaves it alone).
    Mat4 nonJitteredProjectionMatrix() const;
    void nonJitteredProjectionMatrix(const Mat4& m);

    // Draws with `shader` only the renderers whose shader's `tag` value is among the values the
    // replacement's own `tag` lists (space separated); an empty tag draws all with it.
    void SetReplacementShader(std::shared_ptr<Shader> shader, std::string tag);
    void ResetReplacementShader() { replacement_.reset(), replacementTag_.clear(); }

    // This camera's projection with its near plane replaced by `clipPlane` (camera space, the
    // points p with dot(xyz, p) + w = 0; the side it faces is kept): oblique near-plane clipping.
    Mat4 CalculateObliqueMatrix(const Vec4& clipPlane) const;
    // Buffers run at the event in the order added (AfterForwardOpaque after the opaque draws,
    // AfterSkybox after the sky slot, AfterForwardAlpha after the transparent draws).
    void AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer);
    // Every attachment of the buffer at the event.
    void RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer);
    const std::vector<std::shared_ptr<CommandBuffer>>& GetCommandBuffers(CameraEvent event) const;
    int commandBufferCount() const;

    // Renders this camera now (nested in the loop when called from a hook). Refused, with an
    // error, for a camera already rendering.
    void Render();
    // The camera rendering now; null outside the loop.
    static Camera* current();
    // The loop of one frame; the "cameras" stage runs it.
    static void RenderCameras();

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
    // The world-space vectors from the camera's position to the four corners of its far plane:
    // top-left, top-right, bottom-right, bottom-left.
    void FrustumCornerRays(Vec3 rays[4]) const;
    // From the near plane through the point, towards the far plane.
    Ray ViewportPointToRay(const Vec3& viewport) const;
    Ray ScreenPointToRay(const Vec3& screen) const { return ViewportPointToRay(ScreenToViewportPoint(screen)); }

    // The first enabled camera, in creation order, on an active object tagged "MainCamera"; null
    // without one.
    static Ref<Camera> main();
    // The enabled cameras on active objects, in creation order.
    static std::vector<Ref<Camera>> allCameras();

private:
    struct DrawEntry {
        Renderer* renderer;
        int submesh;
        int queue;
        float distance;
        uint64_t registration;
    };
    static void RenderOne(Camera& camera, int nesting);
    static void RunHook(Camera& camera, CameraHook hook, int nesting);
    static void RunBuffers(Camera& camera, CameraEvent event);
    float TargetWidth() const;
    float TargetHeight() const;
    static Vec3 ViewportToCamera(const Mat4& inverseProjection, const Vec3& viewport);

    float aspect_ = 1;
    bool aspectSet_ = false;
    Mat4 projection_;
    bool projectionSet_ = false;
    Mat4 view_;
    bool viewSet_ = false;
    Mat4 nonJittered_;
    bool nonJitteredSet_ = false;
    std::shared_ptr<RenderTexture> depthTarget_;
    std::shared_ptr<Shader> replacement_;
    std::string replacementTag_;
    bool rendering_ = false;
    uint64_t creation_ = 0;
    std::vector<DrawEntry> draws_;  // this camera's cull list, capacity kept
    std::vector<std::shared_ptr<CommandBuffer>> buffers_[3];  // by CameraEvent
};
ORVANE_REFLECT(Camera) {
    b.template Base<Behaviour>();
    b.Field(ORVANE_F(fieldOfView), Reflect::Saved);
    b.Field(ORVANE_F(nearClipPlane), Reflect::Saved);
    b.Field(ORVANE_F(farClipPlane), Reflect::Saved);
    b.Field(ORVANE_F(orthographic), Reflect::Saved);
    b.Field(ORVANE_F(orthographicSize), Reflect::Saved);
    b.Field(ORVANE_F(depth), Reflect::Saved);
    b.Field(ORVANE_F(cullingMask), Reflect::Saved);
}

}  // namespace Platform
