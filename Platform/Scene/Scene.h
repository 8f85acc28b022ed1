#pragma once
// Scenes: the loaded scenes (in load order, one of them active, which new objects join), and the
// scene of objects kept across changes, which is no loaded scene: it is neither counted nor listed.
// Loads and unloads requested with LoadScene/UnloadScene happen in the last stage of the frame,
// in request order. A single load destroys every root of every loaded scene, then the builder
// registered for the new name runs; an additive load adds a scene beside the others and its
// builder's new objects join it.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Scene/SceneObject.h"

namespace Platform {
class Player;
}

namespace Platform {

class SceneHandle;

class Scene {
public:
    explicit Scene(std::string sceneName);
    std::string name;
    std::vector<Ref<SceneObject>> GetRootGameObjects() const;
    // Into the caller's list (cleared first), so a caller that keeps its list allocates nothing.
    void GetRootGameObjects(std::vector<Ref<SceneObject>>& out) const;
    int rootCount() const { return static_cast<int>(roots_.size()); }
    // A weak handle: valid while this scene is loaded.
    SceneHandle handle() const;

private:
    friend struct SceneRuntime;
    friend class SceneObject;
    friend class SceneManager;
    friend class SceneHandle;
    friend class Player;
    friend void DontDestroyOnLoad(const Ref<SceneObject>&);
    std::vector<std::shared_ptr<SceneObject>> roots_;
    int id_;
};

// Names a loaded scene without owning it; reads as invalid once the scene is unloaded (a single
// load unloads every scene loaded before it). Ids are never reused.
class SceneHandle {
public:
    SceneHandle() = default;
    bool IsValid() const { return get() != nullptr; }
    // The scene, or nullptr once unloaded.
    Scene* get() const;
    // "" when invalid.
    std::string name() const;
    int rootCount() const;
    // Empty when invalid.
    std::vector<Ref<SceneObject>> GetRootGameObjects() const;
    void GetRootGameObjects(std::vector<Ref<SceneObject>>& out) const;
    friend bool operator==(const SceneHandle& a, const SceneHandle& b) { return a.id_ == b.id_; }

private:
    friend class Scene;
    explicit SceneHandle(int id) : id_(id) {}
    int id_ = 0;
};

enum class LoadSceneMode { Single, Additive };

class SceneManager {
public:
    static Scene& GetActiveScene();
    static Scene& DontDestroyOnLoadScene();
    // The loaded scenes, in load order (the kept objects' scene is not among them).
    static int sceneCount();
    // Invalid outside 0 .. sceneCount() - 1.
    static SceneHandle GetSceneAt(int index);
    // Requests a load at the end of this frame. Single loads replace every loaded scene.
    static void LoadScene(const std::string& name, LoadSceneMode mode = LoadSceneMode::Single);
    // Requests the scene's unload at the end of this frame: its roots are destroyed, and when it
    // was the active scene the first one left becomes active. False (nothing requested) for an
    // invalid handle or the only loaded scene.
    static bool UnloadScene(const SceneHandle& scene);
    // Builds a scene's objects after it was loaded.
    static void RegisterSceneBuilder(const std::string& name, std::function<void(Scene&)> builder);
    // Frame loop: performs the pending loads and unloads. Returns whether one happened.
    static bool ApplyPendingChange();
};

}  // namespace Platform
