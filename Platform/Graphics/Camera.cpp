/*
 * Keeps a registry of live cameras, renders them in order of depth and creation, and converts
 * points between world, viewport and screen. RenderCameras and Render both end in RenderOne, which
 * runs the hooks, culls, sorts and writes the draws to the frame record, rasterising them on the
 * CPU as well when RasterDevice takes the render. The globals hold the current camera, the nesting
 * depth and one hook list per depth, so a hook can render another camera in the middle of a
 * render. Matrices are rebuilt on each call from the fields or the transform unless one was set by
 * hand.
 */
#include "Platform/Graphics/Camera.h"

#include <algorithm>

#include "Platform/App/Application.h"
#include "Platform/Graphics/CommandBuffer.h"
#include "Platform/Graphics/GL.h"
#include "Platform/Graphics/ImageEffect.h"
#include "Platform/Graphics/InstancedDraw.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/Raster/RasterDevice.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/Math/Frustum.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace Platform {

ORVANE_REGISTER(Camera);

namespace {
// Raw pointers that own nothing: the constructors append and the destructor erases, so an entry is
// valid exactly as long as its camera object exists.
std::vector<Camera*>& Registry() {
    // Never destroyed: objects torn down with other statics at exit still unregister here.
    static auto* all = new std::vector<Camera*>;
    return *all;
}
// Numbers are handed out once and grow, so they settle the render order of cameras with equal
// depth.
uint64_t g_nextCreation = 1;
Camera* g_current = nullptr;
// The number of renders in progress; RenderOne raises it on entry and lowers it on exit, and
// Render passes it on as the depth of the new render.
int g_nesting = 0;
constexpr int kMaxNesting = 4;
constexpr uint64_t kQueuedRegistration = uint64_t{1} << 62;  // queued draws sort after every renderer
std::vector<Camera*> g_order;  // the frame's cameras, frozen when the loop starts
// One list per depth, 0 to kMaxNesting, hence the extra element. A nested render fills its own
// list and leaves the one its caller is still walking untouched.
std::vector<std::shared_ptr<Behaviour>> g_hookScratch[kMaxNesting + 1];

bool Registered(const Camera* c) {
    const auto& all = Registry();
    return std::find(all.begin(), all.end(), c) != all.end();
}

// Renderers are registered in creation order, so a renderer still alive is found by its number.
bool Alive(const Renderer* r, uint64_t registration) {
    const auto& all = Renderer::All();
    auto it = std::lower_bound(all.begin(), all.end(), registration,
                               [](const Renderer* x, uint64_t n) { return x->registration() < n; });
    // The pointer is compared with the list's entry before it is read, so a renderer that is
    // already freed and gone from the list is not dereferenced.
    return it != all.end() && *it == r && !r->IsDestroyed();
}

// Whether `value` is one of the space-separated words of `list`.
bool Lists(std::string_view list, std::string_view value) {
    // For the list "Opaque Cutout" the first word is characters 0 to 5, the search goes on at 7,
    // and "Cutout" ends at 13, the list's size. Whole words are compared, so "Cut" does not match,
    // and an empty list matches nothing.
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find(' ', at);
        if (end == std::string_view::npos) end = list.size();
        if (list.substr(at, end - at) == value) return true;
        at = end + 1;
    }
    return false;
}
}  // namespace

Camera::Camera() : creation_(g_nextCreation++) {
    GraphicsDevice::Install();
    Registry().push_back(this);
}
// A copy takes its own creation number, so at equal depth it renders after the original. Command
// buffers, the cull list and the rendering flag are not copied: the new camera starts with none
// attached and not rendering.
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
      viewSet_(other.viewSet_),
      creation_(g_nextCreation++) {
    depth = other.depth;
    clearFlags = other.clearFlags;
    backgroundColor = other.backgroundColor;
    cullingMask = other.cullingMask;
    targetTexture = other.targetTexture;
    allowHDR = other.allowHDR;
    allowMSAA = other.allowMSAA;
    useOcclusionCulling = other.useOcclusionCulling;
    depthTextureMode = other.depthTextureMode;
    renderingPath = other.renderingPath;
    nonJittered_ = other.nonJittered_;
    nonJitteredSet_ = other.nonJitteredSet_;
    depthTarget_ = other.depthTarget_;
    replacement_ = other.replacement_;
    replacementTag_ = other.replacementTag_;
    GraphicsDevice::Install();
    Registry().push_back(this);
}
Camera::~Camera() {
    auto& all = Registry();
    // Erasing keeps the order of the others, which is what lets main() and allCameras() walk the
    // registry as creation order.
    all.erase(std::find(all.begin(), all.end(), this));
}

float Camera::TargetWidth() const {
    // Falls back to the screen when there is no target and also when the target has no positive
    // width yet.
    return static_cast<float>(targetTexture && targetTexture->width > 0 ? targetTexture->width : Screen::width());
}
float Camera::TargetHeight() const {
    return static_cast<float>(targetTexture && targetTexture->height > 0 ? targetTexture->height : Screen::height());
}

Rect Camera::pixelRect() const {
    // Both edges are clamped, not the size, so a rect hanging over the border loses only the part
    // outside. With x 0.75 and width 0.5 the edges are 0.75 and 1, which on a target 1000 wide
    // gives x 750 and width 250. A negative width ends up as 0.
    const float x0 = std::clamp(rect.x, 0.f, 1.f), x1 = std::clamp(rect.x + rect.width, 0.f, 1.f);
    const float y0 = std::clamp(rect.y, 0.f, 1.f), y1 = std::clamp(rect.y + rect.height, 0.f, 1.f);
    const float w = TargetWidth(), h = TargetHeight();
    return {x0 * w, y0 * h, std::max(0.f, x1 - x0) * w, std::max(0.f, y1 - y0) * h};
}

void Camera::pixelRect(const Rect& pixels) {
    const float w = TargetWidth(), h = TargetHeight();
    // Stored as fractions of the present target, so the pixel rect scales along if the target or
    // its size changes later. Nothing is clamped here; the getter does that on reading.
    rect = {pixels.x / w, pixels.y / h, pixels.width / w, pixels.height / h};
}

float Camera::aspect() const {
    // A set value wins until ResetAspect. Otherwise the ratio is taken from the pixel rect on each
    // call, so a change of target or rect reaches the projection at once.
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
    // orthographicSize is half the height, so size 5 with aspect 2 spans -10 to 10 across and -5
    // to 5 up.
    if (orthographic)
        return Mat4::Ortho(-orthographicSize * a, orthographicSize * a, -orthographicSize, orthographicSize,
                           nearClipPlane, farClipPlane);
    // A perspective near plane of 0 or less is singular; the setting stays as given.
    const float nearPlane = nearClipPlane > 0 ? nearClipPlane : 0.01f;
    return Mat4::Perspective(fieldOfView, a, nearPlane, farClipPlane);
}

void Camera::projectionMatrix(const Mat4& m) {
    projection_ = m;
    projectionSet_ = true;
}

Mat4 Camera::nonJitteredProjectionMatrix() const {
    if (nonJitteredSet_) return nonJittered_;
    const bool set = projectionSet_;
    // The flag is lowered for one call so that projectionMatrix() builds from the settings instead
    // of returning the override, then put back as it was. The stored override itself is not
    // touched.
    const_cast<Camera*>(this)->projectionSet_ = false;
    const Mat4 built = projectionMatrix();
    const_cast<Camera*>(this)->projectionSet_ = set;
    return built;
}

void Camera::nonJitteredProjectionMatrix(const Mat4& m) {
    nonJittered_ = m;
    nonJitteredSet_ = true;
}

void Camera::SetTargetBuffers(std::shared_ptr<RenderTexture> color, std::shared_ptr<RenderTexture> depthBuffer) {
    // With a null depthBuffer, depthTarget() returns the colour target again. A separate depth
    // target also keeps RenderOne from running image effects on this camera.
    targetTexture = std::move(color);
    depthTarget_ = std::move(depthBuffer);
}

void Camera::SetReplacementShader(std::shared_ptr<Shader> shader, std::string tag) {
    // A null shader turns replacement off, tag filter included, because RenderOne tests the shader
    // first.
    replacement_ = std::move(shader);
    replacementTag_ = std::move(tag);
}

Camera* Camera::current() { return g_current; }

Mat4 Camera::CalculateObliqueMatrix(const Vec4& clipPlane) const {
    Mat4 p = projectionMatrix();
    auto sign = [](float a) { return a > 0 ? 1.0f : a < 0 ? -1.0f : 0.0f; };
    // The far corner of the view on the plane's side, in camera space; scaling the plane by it
    // keeps the far plane as close as the clip plane allows.
    const Vec4 q = p.inverse() * Vec4{sign(clipPlane.x), sign(clipPlane.y), 1, 1};
    const float dot = clipPlane.x * q.x + clipPlane.y * q.y + clipPlane.z * q.z + clipPlane.w * q.w;
    // Written as a negated comparison so that NaN is caught too. A plane that gives no usable
    // scale leaves the projection unchanged.
    if (!(std::fabs(dot) > 0) || !std::isfinite(dot)) return p;
    // The near plane is where clip z + w = 0. Making the third row c minus the fourth turns that
    // sum into dot(c, p), which is zero on the clip plane. The factor 2 / dot makes the sum 2 at
    // q, where w is 1, so z is 1 there and the corner stays on the far plane.
    const Vec4 c = clipPlane * (2.0f / dot);
    p(2, 0) = c.x - p(3, 0);
    p(2, 1) = c.y - p(3, 1);
    p(2, 2) = c.z - p(3, 2);
    p(2, 3) = c.w - p(3, 3);
    return p;
}

void Camera::Render() {
    // Depths 0 to 4 pass, which are exactly the indexes g_hookScratch has. A call from a hook of a
    // camera in the loop arrives here with 1.
    if (g_nesting > kMaxNesting) {
        Log::Error("Camera.Render: " + (owner() ? owner()->name : name) + ": nested more than " +
                   std::to_string(kMaxNesting) + " deep");
        return;
    }
    RenderOne(*this, g_nesting);
}

void Camera::RenderCameras() {
    // Cleared once per frame, not per camera, so after the loop a renderer is visible if at least
    // one camera saw it.
    for (Renderer* r : Renderer::All()) r->visible(false);
    g_order.clear();
    for (Camera* c : Registry())
        if (!c->IsDestroyed() && c->isActiveAndEnabled()) g_order.push_back(c);
    // Creation numbers differ between cameras, so equal depths still give one fixed order even
    // though std::sort is not stable.
    std::sort(g_order.begin(), g_order.end(), [](const Camera* a, const Camera* b) {
        return a->depth != b->depth ? a->depth < b->depth : a->creation_ < b->creation_;
    });
    RasterDevice::InCameraLoop(true);
    for (size_t i = 0; i < g_order.size(); ++i) {
        Camera* c = g_order[i];
        // A hook of an earlier camera may have destroyed this one, so the pointer is looked up in
        // the registry before it is read. Being enabled is not tested again: a camera disabled
        // after the list was made still renders this frame.
        if (Registered(c) && !c->IsDestroyed()) RenderOne(*c, 0);
    }
    RasterDevice::InCameraLoop(false);
}

void Camera::RunHook(Camera& camera, CameraHook hook, int nesting) {
    FrameItem item;
    item.kind = FrameItemKind::Hook;
    item.hook = hook;
    GraphicsDevice::writable().AddItem(item);
    if (!camera.owner()) return;
    // The behaviours are copied as shared pointers first, because a hook may add, remove or
    // destroy components while the list is walked. One added by a hook is not called in this run.
    auto& list = g_hookScratch[nesting];
    list.clear();
    for (const auto& c : camera.owner()->components())
        if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) list.push_back(std::move(b));
    for (size_t i = 0; i < list.size(); ++i) {
        Behaviour& b = *list[i];
        // Tested just before each call, since an earlier behaviour in the list may have disabled
        // or destroyed this one.
        if (b.IsDestroyed() || !b.isActiveAndEnabled()) continue;
        // An exception ends only the hook that threw it: the other behaviours still run, and
        // RenderOne goes on to restore the current camera and the nesting depth.
        try {
            switch (hook) {
                case CameraHook::PreCull: b.OnPreCull(); break;
                case CameraHook::PreRender: b.OnPreRender(); break;
                case CameraHook::PostRender: b.OnPostRender(); break;
            }
        } catch (const std::exception& e) {
            Log::Exception(e);
        } catch (...) {
            Log::Error("unknown exception in a camera hook");
        }
    }
    // Drops the references now, so the scratch list does not keep destroyed behaviours alive until
    // the next hook at this depth.
    list.clear();
}

void Camera::RenderOne(Camera& cam, int nesting) {
    const std::string& who = cam.owner() ? cam.owner()->name : cam.name;
    if (cam.rendering_) {
        Log::Error("Camera.Render: " + who + " is already rendering");
        return;
    }
    // A hook may destroy the camera or its object: keep both alive until the render is over.
    const auto keep = cam.self_.lock();
    const auto keepObject = cam.owner() ? cam.owner()->weak_from_this().lock() : nullptr;
    cam.rendering_ = true;
    Camera* outerCamera = g_current;
    g_current = &cam;
    ++g_nesting;
    FrameRecord& rec = GraphicsDevice::writable();
    // Names, matrices and material snapshots are gathered only for a full record; otherwise the
    // items carry little more than their kind and counts.
    const bool full = rec.mode() == RecordMode::Full;

    // Image effects: the camera renders into a temporary, the effects carry it to the real target.
    std::vector<std::shared_ptr<ImageEffect>> effects;
    if (cam.owner() && !cam.depthTarget_) {
        for (const auto& c : cam.owner()->components())
            if (auto e = std::dynamic_pointer_cast<ImageEffect>(c); e && !e->IsDestroyed() && e->isActiveAndEnabled())
                effects.push_back(std::move(e));
    }
    const std::shared_ptr<RenderTexture> finalTarget = cam.targetTexture;
    std::shared_ptr<RenderTexture> image;
    if (!effects.empty()) {
        const Rect px = cam.pixelRect();
        // At least 1 by 1, so an empty pixel rect still asks for a valid size. If no temporary is
        // to be had, the effects are dropped and the camera draws straight into its own target.
        image = RenderTexture::GetTemporary(std::max(1, static_cast<int>(px.width)), std::max(1, static_cast<int>(px.height)), 24);
        if (image) cam.targetTexture = image;
        else effects.clear();
    }

    FramePass pass;
    pass.camera = {FrameRecord::Names().ToID(who), cam.GetInstanceID()};
    pass.nesting = nesting;
    // BeginPass gives back the pass that was open, and EndPass receives it at the end, so a nested
    // render returns to the pass of its caller.
    const int outerPass = rec.BeginPass(pass);
    const int passIndex = rec.currentPass();
    RunHook(cam, CameraHook::PreCull, nesting);

    // Culling, with the matrices as the hook left them.
    const Mat4 view = cam.worldToCameraMatrix(), projection = cam.projectionMatrix();
    Plane planes[Frustum::kPlaneCount];
    // Taken from projection * view, the planes are in world space and the renderers' world bounds
    // can be tested without transforming them.
    Frustum::Extract(projection * view, planes);
    const Vec3 eye = cam.transform() ? cam.transform()->position() : Vec3::zero;
    const Shader* replacement = cam.replacement_.get();
    const std::string replacementList = replacement && !cam.replacementTag_.empty() ? replacement->GetTag(cam.replacementTag_) : std::string();
    cam.draws_.clear();
    int visible = 0;
    for (Renderer* r : Renderer::All()) {
        if (r->IsDestroyed() || !r->isActiveAndEnabled()) continue;
        const int layer = r->owner() ? r->owner()->layer : 0;
        // The range test comes first because shifting by a value outside 0 to 31 is undefined.
        // Layer 5, for example, needs the bit worth 32 in the mask.
        if (layer < 0 || layer > 31 || !(cam.cullingMask & (1 << layer))) continue;
        auto mesh = r->drawnMesh();
        if (!mesh || mesh->IsDestroyed()) continue;
        const Bounds b = r->bounds();
        if (!Frustum::TestPlanesAABB(planes, b)) continue;
        r->visible(true);
        ++visible;
        // The squared distance to the centre of the box is enough for sorting and spares a root: 3
        // and 4 units become 9 and 16, in the same order.
        const float distance = (b.center - eye).SqrMagnitude();
        const int submeshes = std::max(1, mesh->subMeshCount());
        for (int s = 0; s < submeshes; ++s) {
            const auto& m = r->materialAt(s);
            // Later submeshes without a material are skipped, but the first is kept with queue
            // 2000, so the renderer still appears in the record. The CPU path below draws it only
            // if there is a material.
            if (s > 0 && !m) continue;
            if (replacement && !cam.replacementTag_.empty()) {
                if (!m || !m->shader) continue;
                auto value = m->shader->tags.find(cam.replacementTag_);
                if (value == m->shader->tags.end() || !Lists(replacementList, value->second)) continue;
            }
            cam.draws_.push_back({r, s, m ? m->renderQueue() : 2000, distance, r->registration()});
        }
    }
    if (full) {
        // Fetched by index here and again after OnPreRender, because a hook that renders another
        // camera begins further passes in the same record.
        FramePass& p = const_cast<FramePass&>(rec.passes()[static_cast<size_t>(passIndex)]);
        p.view = view;
        p.projection = projection;
        p.viewport = cam.pixelRect();
        p.cullingMask = cam.cullingMask;
        p.clear = cam.clearFlags;
        p.background = cam.backgroundColor;
        p.visible = visible;
        p.colorTarget = FrameRecord::Name(cam.targetTexture.get());
        p.depthTarget = FrameRecord::Name(cam.depthTarget().get());
        p.replacementShader = replacement ? FrameRecord::Names().ToID(replacement->name) : -1;
    }
    // Runs after culling, so moving a renderer here no longer changes the cull list, while
    // instanced draws queued here are still picked up below.
    RunHook(cam, CameraHook::PreRender, nesting);
    // Queued instanced draws, those issued in this camera's hooks so far too: after the
    // renderers of their queue, in call order; the renderer slot is empty and the submesh slot
    // names the queued draw.
    const auto& queued = InstancedQueue::Queued();
    for (size_t i = 0; i < queued.size(); ++i) {
        const auto& q = queued[i];
        if (!InstancedQueue::Reaches(q, cam)) continue;
        if (replacement && !cam.replacementTag_.empty()) {
            if (!q.material->shader) continue;
            auto value = q.material->shader->tags.find(cam.replacementTag_);
            if (value == q.material->shader->tags.end() || !Lists(replacementList, value->second)) continue;
        }
        cam.draws_.push_back({nullptr, static_cast<int>(i), q.material->renderQueue(), 0.f, kQueuedRegistration + i});
    }
    if (full) const_cast<FramePass&>(rec.passes()[static_cast<size_t>(passIndex)]).invertCulling = GL::invertCulling;

    FrameItem target;
    target.kind = FrameItemKind::SetTarget;
    if (full) {
        target.colorTarget = FrameRecord::Name(cam.targetTexture.get());
        target.depthTarget = FrameRecord::Name(cam.depthTarget().get());
    }
    rec.AddItem(target);
    // A target the device refuses takes no draws.
    const bool refused = (cam.targetTexture && !cam.targetTexture->Create()) ||
                         (cam.depthTarget() && !cam.depthTarget()->Create());
    // Executed on the CPU only when the device rasterises this render.
    const bool execute = !refused && RasterDevice::ExecutesCamera();
    RasterDevice::Target raster;
    if (execute) {
        raster.color = cam.targetTexture.get();
        raster.depth = cam.depthTarget().get();
        raster.viewport = cam.pixelRect();
        const bool intoTexture = raster.color != nullptr;
        // The matrices are read again, so a change made in OnPreRender affects these draws
        // although culling used the earlier ones.
        raster.viewProjection = GL::GetGPUProjectionMatrix(cam.projectionMatrix(), intoTexture) * cam.worldToCameraMatrix();
        raster.eye = eye;
        // Two separate reasons to flip: a texture on a top-origin interface, and
        // GL::invertCulling. The comparison acts as an exclusive or, so when both hold they cancel
        // out.
        raster.flipWinding = (intoTexture && TopOriginInterface(CurrentGraphicsDeviceType())) != GL::invertCulling;
    }
    if (cam.clearFlags != CameraClearFlags::Nothing) {
        FrameItem clear;
        clear.kind = FrameItemKind::Clear;
        // Every mode that clears at all clears depth; colour is cleared only for Skybox and
        // SolidColor. With Skybox the background colour goes in first and the sky is drawn later.
        clear.clearColor = cam.clearFlags == CameraClearFlags::Skybox || cam.clearFlags == CameraClearFlags::SolidColor;
        clear.clearDepth = true;
        clear.background = cam.backgroundColor;
        rec.AddItem(clear);
        if (execute) RasterDevice::Clear(raster, clear.clearColor, true, cam.backgroundColor);
    }

    // Opaque by queue, then creation; transparent by queue, far to near, then creation.
    std::sort(cam.draws_.begin(), cam.draws_.end(), [](const DrawEntry& a, const DrawEntry& b) {
        if (a.queue != b.queue) return a.queue < b.queue;
        // Squared distances 25 and 9 in one transparent queue draw in that order. Queued instanced
        // draws have distance 0, so they follow the renderers of their queue, with the
        // registration deciding if a renderer is at 0 too.
        if (a.queue > 2500 && a.distance != b.distance) return a.distance > b.distance;
        if (a.registration != b.registration) return a.registration < b.registration;
        return a.submesh < b.submesh;
    });
    bool skyDone = false;
    auto sky = [&] {
        // Called before each transparent draw and once after the loop, but it acts only the first
        // time. With queues 2000, 2450, 3000, 3000 it runs before the first 3000.
        if (skyDone) return;
        skyDone = true;
        RunBuffers(cam, CameraEvent::AfterForwardOpaque);
        if (cam.clearFlags == CameraClearFlags::Skybox) {
            FrameItem item;
            item.kind = FrameItemKind::Sky;
            rec.AddItem(item);
            if (execute) RasterDevice::Sky(raster, raster.viewProjection.inverse());
        }
        RunBuffers(cam, CameraEvent::AfterSkybox);
    };
    for (const DrawEntry& d : cam.draws_) {
        if (d.queue > 2500) sky();
        if (!d.renderer) {
            const auto& q = InstancedQueue::Queued()[static_cast<size_t>(d.submesh)];
            if (q.mesh->IsDestroyed()) continue;
            if (refused) {
                // Refused draws are counted instead of recorded, so the record lists only draws
                // that had a target.
                RenderTexture::NoteDroppedDraw();
                ++rec.mutableCounts().droppedDraws;
                continue;
            }
            FrameItem draw;
            draw.kind = FrameItemKind::Draw;
            draw.instanceCount = q.count;
            if (full) {
                draw.mesh = FrameRecord::Name(q.mesh.get());
                draw.submesh = q.submesh;
                draw.layer = q.layer;
                draw.queue = d.queue;
                draw.matrix = Mat4::identity;
                draw.instanceMatrices = q.matrices;
                draw.block = q.block;
                draw.castShadows = q.castShadows;
                draw.receiveShadows = q.receiveShadows;
                draw.snapshot = rec.SnapshotOf(*q.material, replacement);
            }
            rec.AddItem(draw);
            // The record holds one item for the whole batch, while the CPU draws instance by
            // instance and adds up the triangles reported as dropped.
            if (execute && q.matrices)
                for (int i = 0; i < q.count; ++i)
                    rec.mutableCounts().droppedTriangles +=
                        RasterDevice::Draw(raster, *q.mesh, q.submesh, q.matrices[i], *q.material, replacement, -1);
            continue;
        }
        // Must come before d.renderer is read: the cull list holds raw pointers, and hooks or
        // command buffers have run since it was built.
        if (!Alive(d.renderer, d.registration)) continue;  // destroyed by a hook
        if (refused) {
            RenderTexture::NoteDroppedDraw();
            ++rec.mutableCounts().droppedDraws;
            continue;
        }
        Renderer& r = *d.renderer;
        FrameItem draw;
        draw.kind = FrameItemKind::Draw;
        if (full) {
            auto mesh = r.drawnMesh();
            draw.source = FrameRecord::Name(r.owner());
            draw.mesh = FrameRecord::Name(mesh.get());
            draw.submesh = d.submesh;
            draw.layer = r.owner() ? r.owner()->layer : 0;
            draw.queue = d.queue;
            draw.matrix = r.transform() ? r.transform()->localToWorldMatrix() : Mat4::identity;
            if (const auto& m = r.materialAt(d.submesh)) draw.snapshot = rec.SnapshotOf(*m, replacement);
        }
        rec.AddItem(draw);
        if (execute) {
            const auto& m = r.materialAt(d.submesh);
            auto mesh = r.drawnMesh();
            if (m && mesh)
                rec.mutableCounts().droppedTriangles += RasterDevice::Draw(
                    raster, *mesh, d.submesh, r.transform() ? r.transform()->localToWorldMatrix() : Mat4::identity, *m, replacement, -1);
        }
    }
    // Without a transparent draw the sky has not run yet; this call makes sure its two buffer
    // events fire in every render.
    sky();
    RunBuffers(cam, CameraEvent::AfterForwardAlpha);
    RunHook(cam, CameraHook::PostRender, nesting);
    if (image) {
        // The camera gets its real target back before the effects run; up to and including
        // OnPostRender it pointed at the temporary.
        cam.targetTexture = finalTarget;
        for (size_t i = 0; i < effects.size(); ++i) {
            const bool last = i + 1 == effects.size();
            std::shared_ptr<RenderTexture> next =
                last ? finalTarget : RenderTexture::GetTemporary(image->width, image->height, 24);
            // Without a further temporary this effect writes to the final target and the chain
            // ends there, leaving out the effects after it.
            if (!last && !next) next = finalTarget;
            try {
                if (!effects[i]->IsDestroyed()) effects[i]->OnRenderImage(image, next);
            } catch (const std::exception& e) {
                Log::Exception(e);
            }
            // Each input is released once its effect has run, so at most two temporaries of the
            // chain are held at a time. Three effects go image, second temporary, third temporary,
            // final target.
            RenderTexture::ReleaseTemporary(image);
            image = next == finalTarget ? nullptr : next;
            if (!image) break;
        }
        if (image) RenderTexture::ReleaseTemporary(image);
    }

    rec.EndPass(outerPass);
    --g_nesting;
    // Back to the camera whose hook started this render, or to null for an outermost one.
    g_current = outerCamera;
    cam.rendering_ = false;
}

void Camera::FrustumCornerRays(Vec3 rays[4]) const {
    const Vec3 corners[4] = {{0, 1, farClipPlane}, {1, 1, farClipPlane}, {1, 0, farClipPlane}, {0, 0, farClipPlane}};
    ViewportToWorldPoints(corners, rays, 4);
    const Vec3 eye = transform() ? transform()->position() : Vec3::zero;
    // Subtracting the eye turns the far-plane points into offsets. They are not normalised: each
    // one ends exactly on the far plane.
    for (int i = 0; i < 4; ++i) rays[i] = rays[i] - eye;
}

void Camera::RunBuffers(Camera& cam, CameraEvent event) {
    // By index: the list belongs to the camera and a buffer cannot change it while it runs.
    const auto& list = cam.buffers_[static_cast<int>(event)];
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i]) Graphics::RunAtCameraEvent(*list[i], event);
}

void Camera::AddCommandBuffer(CameraEvent event, std::shared_ptr<CommandBuffer> buffer) {
    if (!buffer) {
        Log::Error("Camera.AddCommandBuffer: no buffer");
        return;
    }
    buffers_[static_cast<int>(event)].push_back(std::move(buffer));
}

void Camera::RemoveCommandBuffer(CameraEvent event, const std::shared_ptr<CommandBuffer>& buffer) {
    auto& list = buffers_[static_cast<int>(event)];
    list.erase(std::remove(list.begin(), list.end(), buffer), list.end());
}

const std::vector<std::shared_ptr<CommandBuffer>>& Camera::GetCommandBuffers(CameraEvent event) const {
    return buffers_[static_cast<int>(event)];
}

int Camera::commandBufferCount() const {
    // buffers_ has three slots indexed by the CameraEvent value, so a new event needs a slot in
    // the array and a term in this sum.
    return static_cast<int>(buffers_[0].size() + buffers_[1].size() + buffers_[2].size());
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
    // Negates the whole z row, translation included, so it has to follow the line that writes the
    // translation. For an unrotated camera at (0, 0, -10) the z entry goes from 10 to -10, and the
    // world origin lands at z -10, ten units in front.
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
    // A w of 0 has no projected position; dividing by 1 keeps the result free of a division by
    // zero. The returned z is negative for points behind the camera.
    const float w = clip.w == 0 ? 1.f : clip.w;
    return {(clip.x / w + 1) * 0.5f, (clip.y / w + 1) * 0.5f, -c.z};
}

Vec3 Camera::ViewportToCamera(const Mat4& inv, const Vec3& viewport) {
    // The points of the near and far planes under the viewport point, then the one at depth z
    // on the straight line between them (straight in camera space for any projection).
    const float nx = viewport.x * 2 - 1, ny = viewport.y * 2 - 1;
    const Vec3 n = inv.MultiplyPoint({nx, ny, -1}), f = inv.MultiplyPoint({nx, ny, 1});
    const float span = f.z - n.z;
    // Near and far points at the same depth leave no line to walk along, so the near point is
    // returned.
    if (span == 0) return n;
    // With planes at 0.3 and 1000, n.z is -0.3 and span is -999.7. A viewport z of 10 gives (-10 +
    // 0.3) / -999.7, about 0.0097 of the way, which is z -10. Depths outside the planes
    // extrapolate along the same line.
    return n + (f - n) * ((-viewport.z - n.z) / span);
}

Vec3 Camera::ViewportToWorldPoint(const Vec3& viewport) const {
    Vec3 out;
    ViewportToWorldPoints(&viewport, &out, 1);
    return out;
}

void Camera::ViewportToWorldPoints(const Vec3* viewport, Vec3* world, size_t count) const {
    const Mat4 inv = projectionMatrix().inverse(), toWorld = cameraToWorldMatrix();
    // Each input is read before its output is written, so both pointers may name the same array.
    for (size_t i = 0; i < count; ++i) world[i] = toWorld.MultiplyPoint(ViewportToCamera(inv, viewport[i]));
}

Vec3 Camera::ScreenToViewportPoint(const Vec3& screen) const {
    const Rect pr = pixelRect();
    // An empty pixel rect divides by 1 instead of 0. With x 750 and width 250, screen x 875
    // becomes 0.5.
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
    // The direction passed on is far point minus near point, which also holds for an orthographic
    // camera, where the rays run parallel and start at different places.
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
