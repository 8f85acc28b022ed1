#pragma once
// The texture-task runner: a hidden camera that, right after it rendered, draws queued material
// passes into render textures and then calls their completion actions. The camera is on only in
// frames after a Process, so an idle runner costs nothing.
#include <functional>
#include <memory>
#include <vector>

#include "OrvaneEngine/scene/Containers/ConcurrentQueue.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

struct GPUTexTask {
    std::shared_ptr<Platform::RenderTexture> Target;
    std::shared_ptr<Platform::Material> Mat;
    std::function<void()> callback;
};

class GPUTextureUtils : public Platform::Behaviour {
public:
    static constexpr const char* kObjectName = "GPUTextureUtils";
    // Rounds of one post-render: a callback that always queues another task would otherwise keep
    // the frame from ending. What is left runs in the next frame.
    static constexpr int kMaxRounds = 64;

    // The runner; built when missing, after destroying at once any stale object of its name.
    static GPUTextureUtils& Instance();
    static bool HasInstance() { return static_cast<bool>(_instance); }

    // Main thread only: the queue is thread-safe, the task list and the camera are not.
    void Process(const std::shared_ptr<Platform::RenderTexture>& target, const std::shared_ptr<Platform::Material>& mat,
                 std::function<void()> callback = nullptr);
    // For the tasks queued since the last run that draw into `target`: their material's "_MainTex".
    void SetMaterialWithTarget(const std::shared_ptr<Platform::RenderTexture>& target,
                               const std::shared_ptr<Platform::Texture>& DetailMaskMap);

    Platform::Ref<Platform::Camera> camera() const { return _camera; }
    const std::shared_ptr<Platform::Mesh>& mesh() const { return _mesh; }
    int PendingCount() const { return _tasksQueue.Count() + static_cast<int>(_tasksQueueTemp ? _tasksQueueTemp->size() : 0); }

    void OnPostRender() override;
    void OnDestroy() override;

private:
    void Init();
    void Switch();

    static inline Platform::Ref<GPUTextureUtils> _instance;
    static inline Platform::Ref<Platform::SceneObject> _rootObject;

    Platform::Ref<Platform::Camera> _camera;
    std::shared_ptr<Platform::Mesh> _mesh;
    std::vector<GPUTexTask> _tasks;
    ConcurrentQueue<GPUTexTask> _tasksQueue;
    ConcurrentQueue<GPUTexTask>::Batch* _tasksQueueTemp = nullptr;
};
ORVANE_REFLECT(GPUTextureUtils) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
