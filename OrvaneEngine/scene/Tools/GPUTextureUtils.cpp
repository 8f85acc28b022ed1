/*
 * Draws queued material passes into render textures just after a helper camera has rendered.
 * Process queues a task and switches the camera on; the platform then calls OnPostRender, which
 * runs Switch until the queue is empty or the round limit is hit. Switch draws one whole batch and
 * then runs its callbacks, which may queue further tasks or destroy the runner. OnDestroy clears
 * the statics, so a later Instance call builds a new runner.
 */
#include "OrvaneEngine/scene/Tools/GPUTextureUtils.h"

#include <cstddef>
#include <string>

#include "Platform/Graphics/Graphics.h"
#include "Platform/Graphics/Primitives.h"
#include "Platform/Graphics/Renderer.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"

namespace OrvaneEngine {

using Platform::Log;

GPUTextureUtils& GPUTextureUtils::Instance() {
    if (!_instance) {
        // The height-map capture tool may have made an object of this name: the runner owns it.
        while (auto stale = Platform::SceneObject::Find(kObjectName)) Platform::DestroyNow(stale);
        auto object = Platform::SceneObject::Create(kObjectName);
        _rootObject = object;
        _instance = object->AddComponent<GPUTextureUtils>();
        _instance->Init();
    }
    return *_instance;
}

void GPUTextureUtils::Init() {
    auto object = gameObject();
    object->transform()->position({0, 0, -10});
    Platform::DontDestroyOnLoad(object);
    _camera = object->AddComponent<Platform::Camera>();
    _camera->allowMSAA = false;
    _camera->useOcclusionCulling = false;
    _camera->orthographic = true;
    _camera->orthographicSize = 0.5f;
    // No "Nothing" layer gives mask 0: the camera draws no scene objects of its own either way.
    _camera->cullingMask = Platform::LayerMask::GetMask("Nothing");
    _camera->clearFlags = Platform::CameraClearFlags::Nothing;
    // With a target texture set, the camera renders into this single pixel and not onto the
    // screen.
    auto target = std::make_shared<Platform::RenderTexture>(1, 1, 0);
    target->name = "GPUTextureUtils Target";
    _camera->targetTexture = target;
    _camera->enabled(false);
    // The primitive is needed just for its mesh; the shared pointer keeps the mesh while the
    // temporary object leaves the scene at once.
    auto quad = Platform::Primitives::Quad();
    _mesh = quad->GetComponent<Platform::MeshFilter>()->sharedMesh;
    Platform::DestroyNow(quad);
}

// Both lists receive the tasks in the same order, which the trimming in OnPostRender relies on.
void GPUTextureUtils::Process(const std::shared_ptr<Platform::RenderTexture>& target,
                              const std::shared_ptr<Platform::Material>& mat, std::function<void()> callback) {
    _tasks.push_back({target, mat, nullptr});  // SetMaterialWithTarget needs only these
    _tasksQueue.Enqueue({target, mat, std::move(callback)});
    if (_camera && !_camera->enabled()) _camera->enabled(true);
}

void GPUTextureUtils::SetMaterialWithTarget(const std::shared_ptr<Platform::RenderTexture>& target,
                                            const std::shared_ptr<Platform::Texture>& DetailMaskMap) {
    for (auto& task : _tasks)
        if (task.Target == target && task.Mat) task.Mat->SetTexture("_MainTex", DetailMaskMap);
}

void GPUTextureUtils::Switch() {
    static const Platform::Mat4 origin = Platform::Mat4::TRS({0, 0, 0}, Platform::Quat::identity, {1, 1, 1});
    _tasksQueueTemp = &_tasksQueue.Switch();
    std::vector<std::function<void()>> done;
    while (!_tasksQueueTemp->empty()) {
        GPUTexTask task = std::move(_tasksQueueTemp->front());
        _tasksQueueTemp->pop_front();
        // A target released before the camera drew (its block was deleted) gets nothing.
        if (task.Target && task.Mat && !task.Target->IsDestroyed()) {
            Platform::Graphics::SetRenderTarget(task.Target, task.Target);
            task.Mat->SetPass(0);
            Platform::Graphics::DrawMeshNow(_mesh, origin);
        }
        // A skipped task still reports completion, so a caller waiting for its callback is not
        // left hanging.
        if (task.callback) done.push_back(std::move(task.callback));
    }
    // Callbacks wait until the batch is drawn, and the list is local because one of them may
    // destroy the runner.
    for (auto& callback : done) callback();
}

void GPUTextureUtils::OnPostRender() {
    int rounds = 0;
    while (_tasksQueue.Count() > 0 || (_tasksQueueTemp && !_tasksQueueTemp->empty())) {
        // A callback that queues one new task each time gets 64 draws here; the 65th task waits.
        if (rounds == kMaxRounds) {
            Log::Warning("GPUTextureUtils: tasks still queued after " + std::to_string(kMaxRounds) +
                         " rounds in one frame; the rest runs next frame");
            // Only the tasks still queued (the latest ones) stay open to SetMaterialWithTarget.
            const auto pending = static_cast<size_t>(PendingCount());
            // With 70 recorded and 3 pending, the first 67 go.
            if (_tasks.size() > pending) _tasks.erase(_tasks.begin(), _tasks.end() - static_cast<std::ptrdiff_t>(pending));
            return;  // camera stays on for the next frame
        }
        ++rounds;
        Switch();
        // OnDestroy clears the static reference, so it is compared before any member is read
        // again.
        if (!_instance || _instance.get() != this) return;  // a callback destroyed the runner
    }
    _tasks.clear();
    if (_camera) _camera->enabled(false);
}

void GPUTextureUtils::OnDestroy() {
    if (_instance.get() == this) {
        _instance = {};
        _rootObject = {};
    }
}

}  // namespace OrvaneEngine
