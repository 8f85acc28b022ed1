/*
 * Renders meshes to small pictures and keeps them in the cells of atlas textures for the impostor
 * quads. Process queues a task and switches on a helper camera; once that camera has rendered,
 * OnPostRender draws each task into one common base texture and copies the result to the task's
 * cell. The base texture is reused for every task, so each picture must be copied before the next
 * is drawn. Update asks the groups for an update when the render camera has turned far enough.
 */
#include "OrvaneEngine/entities/Impostors.h"

#include <algorithm>
#include <cmath>

#include "OrvaneEngine/entities/GeometryInstancingManager.h"
#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/render/Tools/GraphicsEx.h"
#include "Platform/Graphics/GL.h"
#include "Platform/Graphics/Graphics.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

namespace {
// Leaves the target bound. Draw relies on this for its mesh, and callers that must keep the
// previous target save and restore it themselves.
void ClearTarget(const std::shared_ptr<Platform::RenderTexture>& rt, const Platform::Color& colour) {
    Platform::Graphics::SetRenderTarget(rt);
    Platform::GL::Clear(true, true, colour);
}
}  // namespace

// ---- atlas

Platform::RenderTextureFormat ImpostorSnapshotAtlas::SnapshotFormat() {
    return CheckSupportsRenderTextureFormat::Check(Platform::RenderTextureFormat::ARGBHalf) ? Platform::RenderTextureFormat::ARGBHalf
                                                                                          : Platform::RenderTextureFormat::ARGB32;
}

// The max keeps a negative product from turning into a huge size for objRef.
ImpostorSnapshotAtlas::SnapshotAtlas::SnapshotAtlas(int nX, int nY)
    : blockX(nX), blockY(nY), blockNum(nX * nY), objRef(static_cast<size_t>(std::max(nX * nY, 0)), false) {
    // No depth buffer is needed, as the atlas only receives flat texture copies.
    Platform::RenderTextureDescriptor d(_RT_ATLAS_SIZE, _RT_ATLAS_SIZE, SnapshotFormat(), 0);
    d.sRGB = false;
    d.useMipMap = false;
    Target = std::make_shared<Platform::RenderTexture>(d);
    Target->name = "SnapshotAtlas";
    Target->Create();
}

void ImpostorSnapshotAtlas::SnapshotAtlas::Clear() {
    if (!Target) return;
    Target->Release();
    Platform::DestroyAsset(*Target);
    Target = nullptr;
}

ImpostorSnapshotAtlas::Snapshot::Snapshot(const std::shared_ptr<SnapshotAtlas>& sa, std::shared_ptr<Platform::RenderTexture> rt)
    : Target(std::move(rt)), atlas(sa) {
    if (!sa || sa->blockX <= 0 || sa->blockY <= 0) return;
    index = 0;
    // Takes the first free cell. The atlas must have one, which GetAtlas ensures by its count
    // check.
    for (int i = 0; i < sa->blockNum; ++i) {
        if (!sa->objRef[static_cast<size_t>(i)]) {
            sa->objRef[static_cast<size_t>(i)] = true;
            index = i;
            break;
        }
    }
    // Cells run along v first, then along u. In a 4 x 4 atlas index 6 gives u = 6 / 4 = 1, so
    // 0.25, and v = 6 % 4 = 2, so 0.5. The integer division has to happen before the cast.
    u = static_cast<float>(index / sa->blockX) / static_cast<float>(sa->blockX);
    v = static_cast<float>(index % sa->blockX) / static_cast<float>(sa->blockY);
    size = 1.0f / static_cast<float>(sa->blockX);
    ++sa->objCount;
}

void ImpostorSnapshotAtlas::Snapshot::Blit() { ImpostorSnapshotAtlas::Instance()->Blit(this); }

ImpostorSnapshotAtlas* ImpostorSnapshotAtlas::Instance() {
    static ImpostorSnapshotAtlas atlas;
    return &atlas;
}

// Each snapshot gets its own cell, but all of them share the one base texture as drawing target.
std::shared_ptr<ImpostorSnapshotAtlas::Snapshot> ImpostorSnapshotAtlas::GetSnapshot() {
    return std::make_shared<Snapshot>(GetAtlas(), GetBaseRT());
}

std::shared_ptr<ImpostorSnapshotAtlas::SnapshotAtlas> ImpostorSnapshotAtlas::GetAtlas() {
    for (const auto& a : _listAtlas)
        if (a->objCount < a->blockNum) return a;
    const int cells = _RT_ATLAS_SIZE / _RT_SIZE;
    _listAtlas.push_back(std::make_shared<SnapshotAtlas>(cells, cells));
    return _listAtlas.back();
}

std::shared_ptr<Platform::RenderTexture> ImpostorSnapshotAtlas::GetBaseRT() {
    if (!baseRT) {
        // Meshes are drawn here, so unlike the atlas this texture has a depth buffer to sort their
        // surfaces.
        Platform::RenderTextureDescriptor d(_RT_SIZE, _RT_SIZE, SnapshotFormat(), 24);
        d.sRGB = false;
        d.useMipMap = true;
        baseRT = std::make_shared<Platform::RenderTexture>(d);
        baseRT->name = "Snapshot";
        baseRT->Create();
    }
    return baseRT;
}

void ImpostorSnapshotAtlas::Release(Snapshot* s) {
    if (!s || !s->atlas) return;
    SnapshotAtlas& a = *s->atlas;
    // The objRef check keeps a cell that is already free from lowering objCount a second time.
    if (s->index >= 0 && s->index < a.blockNum && a.objRef[static_cast<size_t>(s->index)]) {
        a.objRef[static_cast<size_t>(s->index)] = false;
        --a.objCount;
        // The last cell given back wipes the whole atlas, which stays in the list for reuse. The
        // active target is restored because this can run in the middle of other rendering.
        if (a.objCount == 0 && !_pause && a.Target) {
            const auto previous = Platform::RenderTexture::active();
            ClearTarget(a.Target, Platform::Color(0, 0, 0, 0));
            Platform::RenderTexture::active(previous);
        }
    }
    // Done last, since this may drop the final reference to the atlas that a refers to. A second
    // Release then returns at once.
    s->atlas = nullptr;
}

void ImpostorSnapshotAtlas::Blit(Snapshot* s) {
    if (!s || !s->atlas || !s->atlas->Target || !s->Target) return;
    Platform::Graphics::SetRenderTarget(s->atlas->Target);
    // The viewport confines the copy to the snapshot's cell; without it the neighbouring cells
    // would be overwritten.
    Platform::GL::Viewport(Platform::Rect(s->u * _RT_ATLAS_SIZE, s->v * _RT_ATLAS_SIZE, _RT_SIZE, _RT_SIZE));
    GraphicsEx::DrawTexture(s->Target, 0);
}

void ImpostorSnapshotAtlas::Clear() {
    // Snapshots may still hold these atlases. Clearing each one nulls its Target, which makes a
    // later Blit or wipe skip it.
    for (const auto& a : _listAtlas) a->Clear();
    _listAtlas.clear();
}

void ImpostorSnapshotAtlas::OnDestroy() {
    // The atlas object itself lives on, and the next GetBaseRT creates a new texture.
    if (baseRT) {
        baseRT->Release();
        Platform::DestroyAsset(*baseRT);
        baseRT = nullptr;
    }
    Clear();
}

// ---- snapshot renderer

ImpostorSnapshotUtils* ImpostorSnapshotUtils::_instance = nullptr;
Platform::Ref<Platform::SceneObject> ImpostorSnapshotUtils::_rootObject;

ImpostorSnapshotUtils::SnapshotTask::SnapshotTask(const std::shared_ptr<ImpostorSnapshotAtlas::Snapshot>& obj,
                                                  const std::shared_ptr<Platform::Mesh>& mesh,
                                                  const std::shared_ptr<Platform::Material>& mat)
    : Atlas(obj), Target(obj ? obj->Target : nullptr), Material(mat), Mesh(mesh) {}

ImpostorSnapshotUtils* ImpostorSnapshotUtils::Instance() {
    if (!_instance) Init();
    return _instance;
}

void ImpostorSnapshotUtils::Init() {
    auto object = Platform::SceneObject::Create("ImpostorSnapshotUtils");
    object->transform()->position({0, 0, -10});
    Platform::DontDestroyOnLoad(object);
    _rootObject = object;
    auto self = object->AddComponent<ImpostorSnapshotUtils>();
    auto cam = object->AddComponent<Platform::Camera>();
    cam->allowMSAA = false;
    cam->useOcclusionCulling = false;
    cam->orthographic = true;
    cam->orthographicSize = 1;
    // The camera draws no scene object itself. It is there for its post-render step, in which Draw
    // issues the meshes by hand.
    cam->cullingMask = Platform::LayerMask::GetMask("Nothing");
    cam->clearFlags = Platform::CameraClearFlags::SolidColor;
    cam->backgroundColor = Platform::Color(0, 0, 0, 1);
    cam->depth = 99999;
    cam->targetTexture = ImpostorSnapshotAtlas::Instance()->GetBaseRT();
    // Enabled only while tasks are pending: a frame without snapshots renders nothing here.
    cam->enabled(false);
    self->_camera = cam;
    _instance = self.get();
}

void ImpostorSnapshotUtils::Process(const std::shared_ptr<ImpostorSnapshotAtlas::Snapshot>& target,
                                    const std::shared_ptr<Platform::Mesh>& mesh, const std::shared_ptr<Platform::Material>& mat) {
    // Queued even during a pause; Continue then switches the camera on. The same snapshot queued
    // twice is drawn twice.
    _tasksQueue.Enqueue(SnapshotTask(target, mesh, mat));
    if (_pause) return;
    if (auto* cam = _camera.get(); cam && !cam->enabled()) cam->enabled(true);
}

int ImpostorSnapshotUtils::PendingTasks() {
    // Kept as a statement of its own: in a single sum the order of the two calls would be
    // unspecified, and moved tasks could be counted twice.
    const int taken = static_cast<int>(_tasksQueue.Switch().size());  // moves the queued ones over first
    return taken + _tasksQueue.Count();
}

void ImpostorSnapshotUtils::Pause() {
    _pause = true;
    if (auto object = gameObject()) object->SetActive(false);
    if (auto* cam = _camera.get()) cam->enabled(false);
}

void ImpostorSnapshotUtils::Continue() {
    _pause = false;
    if (auto object = gameObject()) object->SetActive(true);
    // Without tasks its next post-render step switches it off again.
    if (auto* cam = _camera.get()) cam->enabled(true);
}

void ImpostorSnapshotUtils::Update() {
    if (_pause || !GeometryInstancingManager::_instance) return;
    const auto renderCamera = GeometryInstancingManager::_instance->RenderCamera();
    if (!renderCamera) return;
    const Platform::Vec3 angles = renderCamera->transform()->rotation().eulerAngles();
    // The stored angles change only on a refresh, so small turns add up over the frames until they
    // pass the limit together.
    if ((angles - _lastEulerAngles).Magnitude() > kRefreshAngle) {
        _lastEulerAngles = angles;
        GeometryInstancingManager::_instance->ForceUpdateAllGeometryInstancingGroup();
    }
}

void ImpostorSnapshotUtils::OnPostRender() {
    if (_pause) return;
    Platform::Camera* cam = _camera.get();
    const auto renderCamera = GeometryInstancingManager::_instance ? GeometryInstancingManager::_instance->RenderCamera() : Platform::Camera::main();
    // Without a render camera the taken tasks stay in the batch and the camera stays on, so they
    // are drawn in the first frame that has one.
    if (renderCamera && PendingTasks() > 0) {
        if (cam) {
            cam->transform()->rotation(renderCamera->transform()->rotation());
            // With the render camera's rotation, 15 units back along its view direction, the
            // origin lies on the view axis, and that is where Draw centres the mesh. The
            // projection is orthographic, so the 15 doesn't affect the size.
            cam->transform()->position(renderCamera->transform()->forward() * -15.f);
        }
        const auto previous = Platform::RenderTexture::active();
        // Switch is called again after each list, so tasks queued during the drawing are handled
        // in the same step.
        for (auto* tasks = &_tasksQueue.Switch(); !tasks->empty(); tasks = &_tasksQueue.Switch()) {
            while (!tasks->empty()) {
                SnapshotTask task = std::move(tasks->front());
                tasks->pop_front();
                Draw(task);
            }
        }
        Platform::RenderTexture::active(previous);
    }
    // Counted afresh, because without a render camera the tasks above were not drawn and still
    // need the camera.
    if (cam && PendingTasks() == 0) cam->enabled(false);
}

void ImpostorSnapshotUtils::Draw(const SnapshotTask& task) {
    if (!task.Mesh) return;
    const Platform::Bounds box = task.Mesh->bounds();
    const float extent = std::max({box.extents.x, box.extents.y, box.extents.z});
    // The negated comparison also rejects NaN. The atlas cell keeps its earlier content.
    if (!(extent > 0) || !std::isfinite(extent)) {
        // 1 / extent would fill the matrix with infinities.
        Platform::Log::Error("ImpostorSnapshotUtils: mesh without extent skipped: " + task.Mesh->name);
        return;
    }
    const float s = 1.0f / extent;
    _verticeScale = {s, s, s};
    // Brings the box to the origin and its largest extent to 1, matching the orthographic size.
    // Centre y = 5 with extent 5 gives s = 0.2 and a shift of -1, so y from 0 to 10 becomes -1 to
    // 1.
    const Platform::Mat4 matrix = Platform::Mat4::TRS(box.center * -s, Platform::Quat::identity, _verticeScale);
    // Removes the previous task's picture and leaves alpha at 0 wherever the mesh doesn't cover.
    ClearTarget(task.Target, Platform::Color(0, 0, 0, 0));
    if (task.Material && task.Material->SetPass(0)) Platform::Graphics::DrawMeshNow(task.Mesh, matrix);
    if (task.Atlas) ImpostorSnapshotAtlas::Instance()->Blit(task.Atlas.get());
}

void ImpostorSnapshotUtils::OnDestroy() {
    // The camera lets go of the base texture before the atlas destroys it in the next step.
    if (auto* cam = _camera.get()) cam->targetTexture = nullptr;
    ImpostorSnapshotAtlas::Instance()->OnDestroy();
    // The statics are reset only by the instance they name, so another one going away doesn't
    // disconnect it. Afterwards Instance builds a new object.
    if (_instance == this) {
        _instance = nullptr;
        _rootObject = nullptr;
    }
}

}  // namespace OrvaneEngine

ORVANE_REGISTER(OrvaneEngine::ImpostorSnapshotUtils);
