#pragma once
// Scene objects and components.
//
// A SceneObject owns its children and its components (Transform first). Callers hold Ref<>s.
// Everything here runs on the main thread. Lifecycle (see Behaviour.h):
//   - Awake when a behaviour is added to an active object, else at its first activation, then
//     OnEnable when enabled; Start in the next frame's start stage, before its first Update.
//   - An object never active gets neither Awake nor OnDestroy.
//   - Destroy acts in the destroy stage after the end-of-frame routines; DestroyNow at once.
//     OnDisable for the whole tree first, then OnDestroy once per awoken behaviour: the object
//     itself, then its children from the last to the first.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "Platform/Math/Matrix.h"
#include "Platform/Math/Quat.h"
#include "Platform/Math/Vector.h"
#include "Platform/Scene/Object.h"

namespace Platform {

class SceneObject;
class Scene;
class Transform;
void Destroy(const Ref<SceneObject>& object);

// How an object shows in the authoring tools' views; the frame loop takes no notice of it.
enum class HideFlags : uint32_t {
    None = 0,
    HideInHierarchy = 1,  // left out of the scene hierarchy's listing
    DontSave = 2,         // never written to a scene or an asset
    HideAndDontSave = 3,
};
void DontDestroyOnLoad(const Ref<SceneObject>& object);

class Component : public Object {
public:
    Component() = default;
    Component(const Component& other) : Object(other) {}  // a copy belongs to no object yet
    Component& operator=(const Component&) = delete;

    Ref<SceneObject> gameObject() const;
    SceneObject* owner() const { return owner_; }
    Transform* transform() const;

    template <typename T>
    Ref<T> GetComponent() const;

    // DontSave (or HideAndDontSave): a component added at run time that Instantiate leaves out
    // of the copy (and no scene or asset would hold).
    HideFlags hideFlags = HideFlags::None;

protected:
    std::weak_ptr<Component> self_;

private:
    friend class SceneObject;
    friend struct SceneRuntime;
    SceneObject* owner_ = nullptr;
    std::shared_ptr<Component> (*cloner_)(const Component&) = nullptr;
};

class Transform final : public Component {
public:
    // Pose relative to the parent. World values compose parent rotation and scale; scale under
    // a rotated parent is approximated per axis (no skew), as lossy scale always is.
    Vec3 localPosition;
    Quat localRotation = Quat::identity;
    Vec3 localScale{1, 1, 1};

    Vec3 position() const;
    void position(const Vec3& world);
    Quat rotation() const;
    void rotation(const Quat& world);
    Vec3 lossyScale() const;
    // The local rotation as Euler angles (degrees, each read in [0, 360)).
    Vec3 localEulerAngles() const { return localRotation.eulerAngles(); }
    void localEulerAngles(const Vec3& degrees) { localRotation = Quat::Euler(degrees); }
    // Local space to world space: the parents' matrices times this one's TRS.
    Mat4 localToWorldMatrix() const;
    // World point of a local point, and back.
    Vec3 TransformPoint(const Vec3& local) const;
    Vec3 InverseTransformPoint(const Vec3& world) const;
    // World space to local space (the zero matrix under a zero scale).
    Mat4 worldToLocalMatrix() const;
    // The local axes in world space (unit length; scale does not enter).
    Vec3 forward() const { return rotation() * Vec3::forward; }
    Vec3 right() const { return rotation() * Vec3::right; }
    Vec3 up() const { return rotation() * Vec3::up; }
    // A direction rotated into world space and back; scale and position do not enter.
    Vec3 TransformDirection(const Vec3& local) const { return rotation() * local; }
    Vec3 InverseTransformDirection(const Vec3& world) const { return rotation().Inverse() * world; }

    Transform* parent() const;
    void SetParent(Transform* parent, bool worldPositionStays = true);
    int childCount() const;
    Transform* GetChild(int index) const;
    // Child path relative to this transform ("a/b/c"), inactive children included.
    Transform* Find(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    void SetAsFirstSibling() { SetSiblingIndex(0); }
    void SetAsLastSibling();
};

class SceneObject final : public Object, public std::enable_shared_from_this<SceneObject> {
public:
    // Creation: a root of the active scene, or a child of `parent`.
    static Ref<SceneObject> Create(std::string name = "New Game Object");
    static Ref<SceneObject> Create(std::string name, const Ref<SceneObject>& parent);
    // An object outside every scene (a template): never active in the hierarchy, so nothing
    // of its lifecycle runs; Instantiate copies it into the scene.
    static std::shared_ptr<SceneObject> CreateTemplate(std::string name);

    ~SceneObject() override;
    // Objects are copied with Instantiate only.
    SceneObject(const SceneObject&) = delete;
    SceneObject& operator=(const SceneObject&) = delete;

    // Tree
    Ref<SceneObject> parent() const;
    SceneObject* parentPtr() const { return parent_; }
    void SetParent(const Ref<SceneObject>& parent, bool worldPositionStays = true);
    int childCount() const { return static_cast<int>(children_.size()); }
    Ref<SceneObject> GetChild(int index) const;
    const std::vector<std::shared_ptr<SceneObject>>& children() const { return children_; }
    Ref<SceneObject> FindChild(std::string_view path) const;
    int GetSiblingIndex() const;
    void SetSiblingIndex(int index);
    SceneObject* root();
    // The scene holding the tree, nullptr for templates and destroyed objects.
    Scene* scene() const;
    // "Root/Child/Leaf"
    std::string Path() const;

    // Activation
    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const;
    void SetActive(bool active);
    int layer = 0;
    std::string tag = "Untagged";
    HideFlags hideFlags = HideFlags::None;

    // Components
    Transform* transform() const { return transform_; }
    const std::vector<std::shared_ptr<Component>>& components() const { return components_; }
    template <typename T, typename... A>
    Ref<T> AddComponent(A&&... args);
    template <typename T>
    Ref<T> GetComponent() const;
    template <typename T>
    std::vector<Ref<T>> GetComponents() const;
    template <typename T>
    Ref<T> GetComponentInChildren(bool includeInactive = false) const;
    // Depth first, this object's own first; inactive subtrees are skipped unless asked for.
    template <typename T>
    std::vector<Ref<T>> GetComponentsInChildren(bool includeInactive = false) const;
    template <typename T>
    Ref<T> GetComponentInParent() const;
    template <typename T>
    Ref<T> GetOrAddComponent();
    // Attaches a component made elsewhere (a factory by type name).
    Ref<Component> AddComponentObject(std::shared_ptr<Component> component);

    // Finds, over all loaded scenes, the first active object with that name; a name with "/"
    // is a path from a root ("/Root/Child" or "Root/Child").
    static Ref<SceneObject> Find(std::string_view nameOrPath);
    // The same for a plain name, leaving out the tree whose root is `skipRoot` (a tool whose own
    // objects are named after the ones it looks for).
    static Ref<SceneObject> Find(std::string_view name, const SceneObject* skipRoot);
    static Ref<SceneObject> FindWithTag(std::string_view tag);
    // Includes inactive objects.
    static std::vector<Ref<SceneObject>> FindAllByName(std::string_view name);

private:
    friend struct SceneRuntime;
    friend class Scene;
    friend class Transform;
    friend void Destroy(const Ref<SceneObject>&);
    friend void DontDestroyOnLoad(const Ref<SceneObject>&);
    SceneObject() = default;
    void Attach(const std::shared_ptr<Component>& c);

    std::vector<std::shared_ptr<SceneObject>> children_;
    std::vector<std::shared_ptr<Component>> components_;
    SceneObject* parent_ = nullptr;
    Scene* scene_ = nullptr;  // roots only
    Transform* transform_ = nullptr;
    bool activeSelf_ = true;
    bool destroying_ = false;
    bool destroyPending_ = false;
};

// Destroy at the end of the frame / at once. Destroying a Transform is refused.
void Destroy(const Ref<SceneObject>& object);
void Destroy(const Ref<Component>& component);
void DestroyNow(const Ref<SceneObject>& object);
void DestroyNow(const Ref<Component>& component);
template <typename T>
void Destroy(const Ref<T>& x) {
    if constexpr (std::is_base_of_v<SceneObject, T>)
        Destroy(Ref<SceneObject>(x));
    else
        Destroy(Ref<Component>(x));
}
template <typename T>
void DestroyNow(const Ref<T>& x) {
    if constexpr (std::is_base_of_v<SceneObject, T>)
        DestroyNow(Ref<SceneObject>(x));
    else
        DestroyNow(Ref<Component>(x));
}

// A copy of the tree: the root named "<name>(Clone)", new instance ids, each component copied by
// its copy constructor, else made by the registry's factory (a component with neither is left
// out). A described component then gets the original's saved fields, references to objects and
// components inside the tree pointing at their copies, others unchanged. Placed under `parent`,
// else at the root of the active scene; its lifecycle starts as for new objects.
Ref<SceneObject> Instantiate(const Ref<SceneObject>& original, const Ref<SceneObject>& parent = {});
Ref<SceneObject> Instantiate(const SceneObject& original, const Ref<SceneObject>& parent = {});
// Copies the component's object and returns the matching component of the copy.
Ref<Component> InstantiateComponent(const Ref<Component>& component, const Ref<SceneObject>& parent = {});
template <typename T, typename = std::enable_if_t<!std::is_same_v<T, SceneObject>>>
Ref<T> Instantiate(const Ref<T>& component, const Ref<SceneObject>& parent = {}) {
    return InstantiateComponent(Ref<Component>(component), parent).template As<T>();
}
// Keeps the object's tree (moved to the root) across scene changes.
void DontDestroyOnLoad(const Ref<SceneObject>& object);

// ---- descriptions (the Reflect registry)
//
// A component type is described beside its declaration, its base chain reaching Component:
//   ORVANE_REFLECT(Door) { b.template Base<Behaviour>(); b.Field(ORVANE_F(hinge), Reflect::Saved); }
// Scene files and AddComponentByName make it through the registry's factory; Instantiate copies
// its saved fields (Ref<> fields into the copied tree re-pointed at the copies).
ORVANE_REFLECT(Component) { b.NoFactory(); }
ORVANE_REFLECT(Transform) {
    b.template Base<Component>();
    b.NoFactory();  // every object has exactly one, made with it
}
ORVANE_REFLECT(SceneObject) {}

// The described component type `typeName` names: a full name ("Player.Heartbeat"), else a short
// name ("Heartbeat") that one described component type alone has. Null, with the reason in
// `error`, for a name nothing is described as, a type that is not a Component, a type without a
// factory, or a short name several component types share.
const Reflect::TypeInfo* FindComponentType(std::string_view typeName, std::string* error = nullptr);
// Adds a component made by the registry's factory; an empty Ref when FindComponentType refuses.
template <typename T = Component>
Ref<T> AddComponentByName(const Ref<SceneObject>& object, std::string_view typeName);
template <>
Ref<Component> AddComponentByName<Component>(const Ref<SceneObject>& object, std::string_view typeName);
template <typename T>
Ref<T> AddComponentByName(const Ref<SceneObject>& object, std::string_view typeName) {
    return AddComponentByName<Component>(object, typeName).template As<T>();
}

// ---- templates

template <typename T>
Ref<T> Component::GetComponent() const {
    return owner_ ? owner_->GetComponent<T>() : Ref<T>{};
}

template <typename T, typename... A>
Ref<T> SceneObject::AddComponent(A&&... args) {
    static_assert(std::is_base_of_v<Component, T>);
    if constexpr (Reflect::Described<T>) (void)Reflect::TypeOf<T>();  // known by its runtime type to Instantiate
    auto c = std::make_shared<T>(std::forward<A>(args)...);
    if constexpr (std::is_copy_constructible_v<T>)
        static_cast<Component&>(*c).cloner_ = [](const Component& from) -> std::shared_ptr<Component> {
            return std::make_shared<T>(static_cast<const T&>(from));
        };
    Attach(c);
    return Ref<T>(c);
}

template <typename T>
Ref<T> SceneObject::GetComponent() const {
    for (const auto& c : components_)
        if (!c->IsDestroyed())
            if (auto t = std::dynamic_pointer_cast<T>(c)) return Ref<T>(t);
    return {};
}

template <typename T>
std::vector<Ref<T>> SceneObject::GetComponents() const {
    std::vector<Ref<T>> out;
    for (const auto& c : components_)
        if (!c->IsDestroyed())
            if (auto t = std::dynamic_pointer_cast<T>(c)) out.emplace_back(t);
    return out;
}

template <typename T>
Ref<T> SceneObject::GetComponentInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy()) return {};
    if (auto r = GetComponent<T>()) return r;
    for (const auto& child : children_)
        if (auto r = child->GetComponentInChildren<T>(includeInactive)) return r;
    return {};
}

template <typename T>
std::vector<Ref<T>> SceneObject::GetComponentsInChildren(bool includeInactive) const {
    std::vector<Ref<T>> out;
    if (!includeInactive && !activeInHierarchy()) return out;
    for (auto& r : GetComponents<T>()) out.push_back(std::move(r));
    for (const auto& child : children_)
        for (auto& r : child->GetComponentsInChildren<T>(includeInactive)) out.push_back(std::move(r));
    return out;
}

template <typename T>
Ref<T> SceneObject::GetComponentInParent() const {
    for (const SceneObject* o = this; o; o = o->parent_)
        if (auto r = o->GetComponent<T>()) return r;
    return {};
}

template <typename T>
Ref<T> SceneObject::GetOrAddComponent() {
    if (auto r = GetComponent<T>()) return r;
    return AddComponent<T>();
}

}  // namespace Platform
