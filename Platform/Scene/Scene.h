#pragma once
// Scenes: the loaded scene that new objects join, and the scene of objects kept across changes.
// A change requested with LoadScene happens in the last stage of the frame: every root of the
// active scene is destroyed at once, then the builder registered for the new name runs.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Scene/SceneObject.h"

namespace Platform {
class Player;
}

namespace Platform {

class Scene {
public:
    explicit Scene(std::string sceneName) : name(std::move(sceneName)) {}
    std::string name;
    std::vector<Ref<SceneObject>> GetRootGameObjects() const;
    int rootCount() const { return static_cast<int>(roots_.size()); }

private:
    friend struct SceneRuntime;
    friend class SceneObject;
    friend class SceneManager;
    friend class Player;
    friend void DontDestroyOnLoad(const Ref<SceneObject>&);
    std::vector<std::shared_ptr<SceneObject>> roots_;
};

class SceneManager {
public:
    static Scene& GetActiveScene();
    static Scene& DontDestroyOnLoadScene();
    // Requests a change at the end of this frame (the last request wins).
    static void LoadScene(const std::string& name);
    // Builds a scene's objects after it became active.
    static void RegisterSceneBuilder(const std::string& name, std::function<void(Scene&)> builder);
    // Frame loop: performs a pending change. Returns whether one happened.
    static bool ApplyPendingChange();
};

}  // namespace Platform
