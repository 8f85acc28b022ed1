#pragma once
// Helpers the widgets, the UI framework, the object pools and the game code share: component and
// interface lookups on scene objects, disposal, layers, hierarchy paths, the UI text width and
// cut, float comparison. Main thread only.
//
// "None" for a list is an empty optional, for one component an empty Ref. An interface is a type
// the registry describes with AsInterface(); a component implements it when its described
// run-time type IsA it, and is handed out as a shared_ptr viewing it as that interface.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Scene/SceneObject.h"

class GlobalExtends {
public:
    using SceneObject = Platform::SceneObject;
    using Transform = Platform::Transform;
    using Component = Platform::Component;
    template <typename T>
    using Ref = Platform::Ref<T>;
    // Layers recorded by SetLayerAndSaveDic, by the transform's instance id.
    using LayerDic = std::unordered_map<int, int>;

    // The last component array examined (GetInterface, GetInterfacesInChildren).
    static std::vector<Ref<Component>> cp;
    // The scratch list GetInterfaces fills for a scene object; not reentrant.
    static std::vector<Ref<Component>> ts;

    // Own T, else the first T among the active descendants (depth first, child order).
    template <typename T>
    static Ref<T> FindComponent(const Ref<SceneObject>& obj) { return FindComponentOn<T>(Of(obj)); }
    template <typename T>
    static Ref<T> FindComponent(Transform* tran) { return FindComponentOn<T>(Of(tran)); }

    // As FindComponent, then among the ancestors.
    template <typename T>
    static Ref<T> FindComponentIncParent(const Ref<SceneObject>& obj) { return FindIncParentOn<T>(Of(obj)); }
    template <typename T>
    static Ref<T> FindComponentIncParent(Transform* tran) { return FindIncParentOn<T>(Of(tran)); }

    // As FindComponent, else a new T added to the object.
    template <typename T>
    static Ref<T> FindOrCreateComponent(const Ref<SceneObject>& obj) { return OrCreate(Of(obj), FindComponentOn<T>(Of(obj))); }
    template <typename T>
    static Ref<T> FindOrCreateComponent(Transform* tran) { return OrCreate(Of(tran), FindComponentOn<T>(Of(tran))); }

    // As FindComponentIncParent, else a new T added to the object.
    template <typename T>
    static Ref<T> FindOrCreateComponentIncParent(const Ref<SceneObject>& obj) {
        return OrCreate(Of(obj), FindIncParentOn<T>(Of(obj)));
    }
    template <typename T>
    static Ref<T> FindOrCreateComponentIncParent(Transform* tran) { return OrCreate(Of(tran), FindIncParentOn<T>(Of(tran))); }

    // The T of every descendant (inactive too), depth first in child order: each child's first T,
    // then that child's descendants. The object itself is left out; none when nothing is found.
    template <typename T>
    static std::optional<std::vector<Ref<T>>> FindAllComponentsInChildrenInOrder(const Ref<SceneObject>& obj) {
        return AllInOrder<T>(Of(obj), false);
    }
    template <typename T>
    static std::optional<std::vector<Ref<T>>> FindAllComponentsInChildrenInOrder(Transform* tran) {
        return AllInOrder<T>(Of(tran), false);
    }
    // The same from the root of the object's hierarchy, the root's own T first.
    template <typename T>
    static std::optional<std::vector<Ref<T>>> FindAllComponentsInOrder(const Ref<SceneObject>& obj) {
        SceneObject* o = Of(obj);
        return AllInOrder<T>(o ? o->root() : nullptr, true);
    }
    template <typename T>
    static std::optional<std::vector<Ref<T>>> FindAllComponentsInOrder(Transform* tran) {
        SceneObject* o = Of(tran);
        return AllInOrder<T>(o ? o->root() : nullptr, true);
    }

    // The first component, in component order, that implements the interface T; none for a
    // class type T.
    template <typename T>
    static std::shared_ptr<T> GetInterface(const Ref<SceneObject>& obj) { return GetInterfaceOn<T>(Of(obj)); }
    template <typename T>
    static std::shared_ptr<T> GetInterface(Transform* tran) { return GetInterfaceOn<T>(Of(tran)); }

    // Every component implementing the interface T, in component order; none for a class type
    // or when nothing matches. Fills `ts`.
    template <typename T>
    static std::optional<std::vector<std::shared_ptr<T>>> GetInterfaces(const Ref<SceneObject>& obj) {
        return GetInterfacesOn<T>(Of(obj));
    }
    template <typename T>
    static std::optional<std::vector<std::shared_ptr<T>>> GetInterfaces(Transform* tran) {
        return GetInterfacesOn<T>(Of(tran));
    }

    // The same over the object and its active descendants (depth first, child order).
    template <typename T>
    static std::optional<std::vector<std::shared_ptr<T>>> GetInterfacesInChildren(const Ref<SceneObject>& obj) {
        return InterfacesInChildrenOn<T>(Of(obj));
    }
    template <typename T>
    static std::optional<std::vector<std::shared_ptr<T>>> GetInterfacesInChildren(Transform* tran) {
        return InterfacesInChildrenOn<T>(Of(tran));
    }

    // A new list with the same elements in the same order; none for none.
    template <typename L>
    static std::optional<L> clone(const std::optional<L>& list) {
        if (!list) return std::nullopt;
        return L(list->begin(), list->end());
    }

    // Destroys the scene object: at once in the editor, else at the end of the frame.
    static void Dispose(const Ref<SceneObject>& obj);
    static void Dispose(Transform* tran);

    // `layer` on the object and every descendant, except objects whose layer is `ignoreLayer`
    // (their descendants are still visited).
    static void SetLayer(Transform* tran, int layer, int ignoreLayer);
    // Visits the object and its descendants in child order; where `filter` is missing or answers
    // true, sets `layer`, then calls `doSomething` when given.
    static void SetLayer(Transform* tran, int layer, const std::function<bool(Transform*)>& filter = {},
                         const std::function<void(Transform*)>& doSomething = {});
    // `layer` on the object and every descendant, first recording each one's old layer under its
    // transform's instance id unless recorded already (the first layer stays). A missing map
    // records nothing.
    static void SetLayerAndSaveDic(Transform* tran, int layer, LayerDic* layerDic);
    // Puts back the recorded layer on the object and every descendant that has an entry.
    static void SetLayerByDic(Transform* tran, const LayerDic* layerDic);

    // The names from the root down to the object, joined by "/"; "" for none.
    static std::string getHierarchyPath(const Ref<SceneObject>& obj);
    static std::string getHierarchyPath(Transform* tran);

    // The UI text width: each UTF-16 unit above U+00FF counts 2, every other 1.
    static int GetUWidthLength(std::u16string_view str);
    // Part of the text by width from `startIndex` for `bytesLen` units. A wide character cut by
    // the start belongs to the result and costs one unit; one cut by the end is left out. A
    // negative length gives ""; a negative start counts as 0.
    static std::u16string CutByteString(std::u16string_view str, int startIndex, int bytesLen);

    // |f1 - f2| < epsilon; the default epsilon makes it exact equality.
    static bool FloatEquel(float f1, float f2, float epsilon = std::numeric_limits<float>::denorm_min());

private:
    static SceneObject* Of(const Ref<SceneObject>& obj) { return obj.get(); }
    static SceneObject* Of(Transform* tran);
    static bool Live(const SceneObject& o) { return !o.IsDestroyed(); }
    // Visits, depth first in child order, the descendants that are active themselves below
    // active ones (the object's own state aside), until `visit` answers false.
    static bool ForActiveDescendants(const SceneObject& o, const std::function<bool(SceneObject&)>& visit);

    template <typename T>
    static Ref<T> FindComponentOn(SceneObject* o) {
        if (!o || !Live(*o)) return {};
        if (auto own = o->GetComponent<T>()) return own;
        Ref<T> found;
        ForActiveDescendants(*o, [&](SceneObject& d) { return !(found = d.GetComponent<T>()); });
        return found;
    }
    template <typename T>
    static Ref<T> FindIncParentOn(SceneObject* o) {
        if (auto r = FindComponentOn<T>(o)) return r;
        if (!o || !Live(*o)) return {};
        for (SceneObject* p = o->parentPtr(); p; p = p->parentPtr())
            if (auto r = p->GetComponent<T>()) return r;
        return {};
    }
    template <typename T>
    static Ref<T> OrCreate(SceneObject* o, Ref<T> found) {
        if (found || !o || !Live(*o)) return found;
        return o->AddComponent<T>();
    }
    template <typename T>
    static void CollectInOrder(const SceneObject& o, std::vector<Ref<T>>& out) {
        for (const auto& child : o.children()) {
            if (!Live(*child)) continue;
            if (auto r = child->GetComponent<T>()) out.push_back(r);
            CollectInOrder<T>(*child, out);
        }
    }
    template <typename T>
    static std::optional<std::vector<Ref<T>>> AllInOrder(SceneObject* o, bool withSelf) {
        if (!o || !Live(*o)) return std::nullopt;
        std::vector<Ref<T>> out;
        if (withSelf)
            if (auto r = o->GetComponent<T>()) out.push_back(r);
        CollectInOrder<T>(*o, out);
        if (out.empty()) return std::nullopt;
        return out;
    }

    // The component viewed as the interface T; null when its described run-time type is not one.
    template <typename T>
    static std::shared_ptr<T> AsInterface(const Ref<Component>& c) {
        auto p = c.lock();
        if (!p) return nullptr;
        return Platform::Reflect::MakeRef(p).template Cast<T>();
    }
    template <typename T>
    static bool InterfaceType() {
        if constexpr (Platform::Reflect::Described<T>) return Platform::Reflect::TypeOf<T>().isInterface;
        else return false;
    }
    static void ComponentsOf(const SceneObject& o, std::vector<Ref<Component>>& out);

    template <typename T>
    static std::shared_ptr<T> GetInterfaceOn(SceneObject* o) {
        if (!InterfaceType<T>() || !o || !Live(*o)) return nullptr;
        cp.clear();
        ComponentsOf(*o, cp);
        for (const auto& c : cp)
            if (auto i = AsInterface<T>(c)) return i;
        return nullptr;
    }
    template <typename T>
    static void AppendInterfaces(const std::vector<Ref<Component>>& list, std::vector<std::shared_ptr<T>>& out) {
        for (const auto& c : list)
            if (auto i = AsInterface<T>(c)) out.push_back(std::move(i));
    }
    template <typename T>
    static std::optional<std::vector<std::shared_ptr<T>>> GetInterfacesOn(SceneObject* o) {
        if (!InterfaceType<T>() || !o || !Live(*o)) return std::nullopt;
        ts.clear();
        ComponentsOf(*o, ts);
        std::vector<std::shared_ptr<T>> out;
        AppendInterfaces<T>(ts, out);
        if (out.empty()) return std::nullopt;
        return out;
    }
    template <typename T>
    static std::optional<std::vector<std::shared_ptr<T>>> InterfacesInChildrenOn(SceneObject* o) {
        if (!InterfaceType<T>() || !o || !Live(*o)) return std::nullopt;
        cp.clear();
        ComponentsOf(*o, cp);
        ForActiveDescendants(*o, [](SceneObject& d) { return ComponentsOf(d, cp), true; });
        std::vector<std::shared_ptr<T>> out;
        AppendInterfaces<T>(cp, out);
        if (out.empty()) return std::nullopt;
        return out;
    }
};
