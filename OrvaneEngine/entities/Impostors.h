#pragma once
// The impostor snapshot atlas and the snapshot renderer, each one per process and made on first
// use. Every impostor group owns one 128 x 128 cell of a 512 x 512 atlas (4 x 4 cells); the
// renderer's hidden orthographic camera draws a group's mesh into the shared 128 x 128 target
// after every other camera, and the atlas copies that picture into the group's cell. The camera
// is enabled only while snapshot tasks are pending. Pausing either stops its work (the atlas: the
// clearing of emptied atlases) until Continue.
#include <memory>
#include <vector>

#include "OrvaneEngine/scene/Layers/SceneLayers.h"
#include "OrvaneEngineCore/Containers/ConcurrentQueue.h"
#include "Platform/Graphics/Camera.h"
#include "Platform/Graphics/Material.h"
#include "Platform/Graphics/Mesh.h"
#include "Platform/Graphics/RenderTexture.h"
#include "Platform/Scene/Behaviour.h"

namespace OrvaneEngine {

class ImpostorSnapshotAtlas : public IImpostorRunner {
public:
    static constexpr int _RT_SIZE = 128;
    static constexpr int _RT_ATLAS_SIZE = 512;

    class SnapshotAtlas {
    public:
        SnapshotAtlas(int nX, int nY);
        std::shared_ptr<Platform::RenderTexture> Target;
        int blockX = 0, blockY = 0, blockNum = 0, objCount = 0;
        std::vector<bool> objRef;
        // Destroys the atlas texture.
        void Clear();
    };

    // One cell of an atlas.
    class Snapshot {
    public:
        // Takes the first free cell of sa, column by column; none free: cell 0, unmarked.
        Snapshot(const std::shared_ptr<SnapshotAtlas>& sa, std::shared_ptr<Platform::RenderTexture> rt);
        std::shared_ptr<Platform::RenderTexture> Target;  // the shared snapshot target
        std::shared_ptr<SnapshotAtlas> atlas;             // none once released
        int index = 0;
        float u = 0, v = 0, size = 0;
        void Blit();
        void Clear() {}
    };

    static ImpostorSnapshotAtlas* Instance();

    std::vector<std::shared_ptr<SnapshotAtlas>> _listAtlas;
    bool _pause = false;
    std::shared_ptr<Platform::RenderTexture> baseRT;

    std::shared_ptr<Snapshot> GetSnapshot();
    // The first atlas with a free cell, else a new 4 x 4 one.
    std::shared_ptr<SnapshotAtlas> GetAtlas();
    std::shared_ptr<Platform::RenderTexture> GetBaseRT();
    // Frees the cell; an atlas left empty is cleared to (0, 0, 0, 0) unless paused.
    void Release(Snapshot* s);
    // The snapshot target drawn into the cell's viewport of its atlas.
    void Blit(Snapshot* s);
    void Pause() override { _pause = true; }
    void Continue() override { _pause = false; }
    bool IsPaused() const override { return _pause; }
    void Clear();
    void OnDestroy();

    // Half-float colour where the device renders into it, else 8-bit.
    static Platform::RenderTextureFormat SnapshotFormat();
};

class ImpostorSnapshotUtils : public Platform::Behaviour, public IImpostorRunner {
public:
    struct SnapshotTask {
        SnapshotTask() = default;
        SnapshotTask(const std::shared_ptr<ImpostorSnapshotAtlas::Snapshot>& obj, const std::shared_ptr<Platform::Mesh>& mesh,
                     const std::shared_ptr<Platform::Material>& mat);
        std::shared_ptr<ImpostorSnapshotAtlas::Snapshot> Atlas;
        std::shared_ptr<Platform::RenderTexture> Target;
        std::shared_ptr<Platform::Material> Material;
        std::shared_ptr<Platform::Mesh> Mesh;
    };

    // Turning the render camera by more than this (Euler degrees, no wrap-around) retakes every
    // snapshot.
    static constexpr float kRefreshAngle = 5;

    static ImpostorSnapshotUtils* _instance;
    static Platform::Ref<Platform::SceneObject> _rootObject;
    static ImpostorSnapshotUtils* Instance();
    static void Init();

    // Queues a snapshot of the mesh into the cell and enables the camera unless paused.
    void Process(const std::shared_ptr<ImpostorSnapshotAtlas::Snapshot>& target, const std::shared_ptr<Platform::Mesh>& mesh,
                 const std::shared_ptr<Platform::Material>& mat);
    void Pause() override;
    void Continue() override;
    bool IsPaused() const override { return _pause; }
    Platform::Ref<Platform::Camera> camera() const { return _camera; }
    // Tasks queued or taken over and not yet drawn.
    int PendingTasks();
    const Platform::Vec3& verticeScale() const { return _verticeScale; }

    void Update() override;
    void OnPostRender() override;
    void OnDestroy() override;

private:
    // One task: the mesh scaled into the unit view, drawn into the target, copied into its cell.
    void Draw(const SnapshotTask& task);

    Platform::Ref<Platform::Camera> _camera;
    Platform::Vec3 _verticeScale;
    bool _pause = false;
    OrvaneEngineCore::ConcurrentQueue<SnapshotTask> _tasksQueue;
    Platform::Vec3 _lastEulerAngles;
};
ORVANE_REFLECT(ImpostorSnapshotUtils) { b.template Base<Platform::Behaviour>(); }

}  // namespace OrvaneEngine
