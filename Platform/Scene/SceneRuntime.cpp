// The scene runtime: object tree, lifecycle, destroys, scenes and the frame loop.
#include <algorithm>
#include <atomic>
#include <exception>
#include <map>
#include <typeindex>
#include <unordered_map>

#include "Platform/App/Application.h"
#include "Platform/Scene/Behaviour.h"
#include "Platform/Scene/Messages.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/DelayedCalls.h"
#include "Platform/Time/TestClock.h"
#include "Platform/Time/Time.h"
#include "Platform/Time/Timers.h"

namespace Platform {

namespace {
std::atomic<int> g_nextInstanceId{1};

// Scene calls belong to the main thread; debug builds say so when one does not.
void MainThreadOnly(const char* call) {
#ifndef NDEBUG
    if (!MainThreadQueue::IsMainThread()) Log::Assert(false, std::string(call) + " called off the main thread");
#else
    (void)call;
#endif
}

template <typename F>
void Guarded(F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        Log::Exception(e);
    } catch (...) {
        Log::Error("unknown exception in a behaviour");
    }
}
}  // namespace

// ---- Object

Object::Object() : instanceId_(g_nextInstanceId.fetch_add(1)) {}
Object::Object(const Object& other) : name(other.name), instanceId_(g_nextInstanceId.fetch_add(1)) {}
Object& Object::operator=(const Object& other) {
    name = other.name;
    return *this;
}

// ---- runtime state

struct StageEntry {
    int id;
    FrameStage where;
    std::string name;
    std::shared_ptr<std::function<void()>> run;  // shared: a run keeps it while stages change
    int order = 0;
};

struct SceneRuntime {
    // The loaded scenes in load order (never none), the active one among them, the kept objects'
    // scene, and every scene a find walks: the loaded ones, then the kept one.
    std::vector<std::unique_ptr<Scene>> loaded;
    Scene* active = nullptr;
    std::unique_ptr<Scene> kept = std::make_unique<Scene>("DontDestroyOnLoad");
    std::vector<Scene*> all;
    // The scene an additive load is building: new roots join it while its builder runs.
    Scene* building = nullptr;
    // Enabled behaviours in enabling order. A disable only forgets the behaviour's entry number,
    // so shutting down n objects stays linear; dead entries are dropped once they are half.
    struct Enabled {
        std::weak_ptr<Behaviour> behaviour;
        uint64_t number = 0;
    };
    std::vector<Enabled> enabledList;
    std::unordered_map<const Behaviour*, uint64_t> enabledNumber;  // the live entry of each
    uint64_t nextEnabled = 0;
    size_t deadEnabled = 0;
    std::vector<std::weak_ptr<Behaviour>> pendingStart;
    std::vector<std::weak_ptr<SceneObject>> pendingDestroyObjects;
    std::vector<std::weak_ptr<Component>> pendingDestroyComponents;
    struct SceneRequest {
        bool unload = false;
        std::string name;
        LoadSceneMode mode = LoadSceneMode::Single;
        SceneHandle scene;
    };
    std::vector<SceneRequest> sceneRequests;
    std::map<std::string, std::function<void(Scene&)>> builders;
    std::vector<StageEntry> stages;  // by order, then id
    int nextStageId = 1;
    // Scratch of the frame's runs, kept so a steady frame allocates nothing.
    std::vector<std::shared_ptr<std::function<void()>>> stageScratch;
    std::vector<int> stageIdScratch;
    std::vector<std::shared_ptr<Behaviour>> runningScratch;
    FixedStepper fixed;

    // The description of the component's runtime type, when it is a described component type.
    static const Reflect::TypeInfo* Described(const Component& c) {
        const auto* t = Reflect::Registry::Instance().Find(std::type_index(typeid(c)));
        return t && t->IsA(Reflect::TypeOf<Component>()) ? t : nullptr;
    }
    // By the copy constructor, else by the registry's factory (the saved fields follow later).
    static std::shared_ptr<Component> Copy(const Component& c) {
        if (c.cloner_) {
            auto copy = c.cloner_(c);
            copy->cloner_ = c.cloner_;
            return copy;
        }
        const auto* t = Described(c);
        auto copy = t ? t->Create().Cast<Component>() : nullptr;
        if (!copy) return nullptr;
        copy->name = c.name;
        auto* from = dynamic_cast<const Behaviour*>(&c);
        auto* to = dynamic_cast<Behaviour*>(copy.get());
        if (from && to) to->enabled_ = from->enabled_;
        return copy;
    }
    static bool Copyable(const Component& c) {
        if (c.cloner_) return true;
        const auto* t = Described(c);
        return t && t->factory;
    }

    SceneRuntime() {
        loaded.push_back(std::make_unique<Scene>("Main"));
        active = loaded.front().get();
        ListScenes();
    }

    static SceneRuntime& Get() {
        static SceneRuntime r;
        return r;
    }

    // ---- scenes

    void ListScenes() {
        all.clear();
        for (auto& s : loaded) all.push_back(s.get());
        all.push_back(kept.get());
    }
    Scene* Joining() const { return building ? building : active; }
    Scene* Loaded(int id) const {
        for (auto& s : loaded)
            if (s->id_ == id) return s.get();
        return nullptr;
    }
    // Destroys every root; objects a callback adds meanwhile go as well.
    void DestroyRoots(Scene& s) {
        for (int round = 0; round < 100 && !s.roots_.empty(); ++round) {
            auto roots = s.roots_;
            for (auto it = roots.rbegin(); it != roots.rend(); ++it) DestroyObjectNow(*it);
        }
        s.roots_.clear();
    }
    // Forgets a loaded scene whose roots are gone; the active one passes to the first left.
    void Forget(Scene* s) {
        auto keep = std::find_if(loaded.begin(), loaded.end(), [&](const auto& p) { return p.get() == s; });
        if (keep == loaded.end()) return;
        auto owned = std::move(*keep);
        loaded.erase(keep);
        if (active == s) active = loaded.front().get();
        ListScenes();
        DestroyRoots(*owned);  // what callbacks put there while it was unloading
    }
    void ApplyLoad(const SceneRequest& r) {
        auto made = std::make_unique<Scene>(r.name);
        Scene* scene = made.get();
        std::vector<Scene*> replaced;
        if (r.mode == LoadSceneMode::Single)
            for (auto& s : loaded) replaced.push_back(s.get());
        loaded.push_back(std::move(made));
        if (r.mode == LoadSceneMode::Single) active = scene;
        ListScenes();
        for (Scene* s : replaced) {
            DestroyRoots(*s);
            Forget(s);
        }
        auto b = builders.find(r.name);
        if (b == builders.end()) return;
        Scene* before = building;
        building = r.mode == LoadSceneMode::Additive ? scene : nullptr;
        Guarded([&] { b->second(*scene); });
        building = before;
    }
    void ApplyUnload(const SceneRequest& r) {
        Scene* s = r.scene.get();
        if (!s || loaded.size() < 2) return;
        DestroyRoots(*s);
        if (loaded.size() > 1) Forget(s);
    }

    // ---- lifecycle of one behaviour

    static std::shared_ptr<Behaviour> AsBehaviour(const std::shared_ptr<Component>& c) {
        return std::dynamic_pointer_cast<Behaviour>(c);
    }

    void DeliverEnable(const std::shared_ptr<Behaviour>& b) {
        if (b->IsDestroyed() || b->enableCalled_ || !b->enabled_) return;
        b->enableCalled_ = true;
        enabledList.push_back({b, ++nextEnabled});
        enabledNumber[b.get()] = nextEnabled;
        if (!b->started_ && !b->startQueued_) {
            b->startQueued_ = true;
            pendingStart.push_back(b);
        }
        Guarded([&] { b->OnEnable(); });
    }

    void DeliverDisable(const std::shared_ptr<Behaviour>& b) {
        if (!b->enableCalled_) return;
        b->enableCalled_ = false;
        enabledNumber.erase(b.get());
        if (++deadEnabled > enabledList.size() / 2) {
            std::erase_if(enabledList, [&](const Enabled& e) { return !LiveEntry(e); });
            enabledNumber.clear();
            for (const auto& e : enabledList) enabledNumber[e.behaviour.lock().get()] = e.number;
            deadEnabled = 0;
        }
        Guarded([&] { b->OnDisable(); });
    }

    // The object just became active in the hierarchy (or the behaviour was added to an active one).
    void Activate(const std::shared_ptr<Behaviour>& b) {
        if (b->IsDestroyed()) return;
        if (!b->awoken_) {
            b->awoken_ = true;
            Guarded([&] { b->Awake(); });
        }
        if (b->IsDestroyed() || !b->owner_ || !b->owner_->activeInHierarchy()) return;
        DeliverEnable(b);
    }

    // ---- activation over a tree

    void PropagateActive(SceneObject& o, bool nowActive) {
        // A callback higher up may have flipped the state back; then this part has nothing to do.
        if (o.activeInHierarchy() != nowActive) return;
        auto self = o.shared_from_this();  // keep alive through callbacks
        auto comps = o.components_;
        for (auto& c : comps) {
            auto b = AsBehaviour(c);
            if (!b) continue;
            if (nowActive) {
                if (!o.activeInHierarchy()) break;  // a callback deactivated it again
                Activate(b);
            } else {
                DeliverDisable(b);
            }
        }
        auto kids = o.children_;
        for (auto& k : kids)
            if (k->activeSelf_ && k->parent_ == &o) PropagateActive(*k, nowActive);
    }

    // ---- destroy

    void DisableTree(SceneObject& o) {
        auto comps = o.components_;
        for (auto& c : comps)
            if (auto b = AsBehaviour(c)) DeliverDisable(b);
        auto kids = o.children_;
        for (auto& k : kids) DisableTree(*k);
    }

    void DestroyCallbacks(SceneObject& o) {
        auto comps = o.components_;
        for (auto& c : comps)
            if (auto b = AsBehaviour(c))
                if (b->awoken_ && !b->IsDestroyed()) {
                    b->awoken_ = false;  // OnDestroy once
                    Guarded([&] { b->OnDestroy(); });
                }
        auto kids = o.children_;
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) DestroyCallbacks(**it);
    }

    void MarkTree(SceneObject& o) {
        for (auto& c : o.components_) {
            c->MarkDestroyed();
            if (auto b = AsBehaviour(c)) {
                RoutineScheduler::StopAll(b.get());
                DelayedCalls::CancelAll(b.get());
            }
        }
        o.MarkDestroyed();
        for (auto& k : o.children_) MarkTree(*k);
    }

    void Release(SceneObject& o) {
        for (auto& k : o.children_) Release(*k);
        for (auto& c : o.components_) c->owner_ = nullptr;
        o.transform_ = nullptr;
        o.children_.clear();
        o.components_.clear();
    }

    void DetachFromParent(SceneObject& o, std::shared_ptr<SceneObject>& holder) {
        auto self = o.shared_from_this();
        if (o.parent_) {
            auto& sib = o.parent_->children_;
            // From the back: trees are taken down last first, so a shutdown stays linear.
            auto it = std::find(sib.rbegin(), sib.rend(), self);
            if (it != sib.rend()) {
                holder = *it;
                sib.erase(std::next(it).base());
            }
            o.parent_ = nullptr;
        } else if (o.scene_) {
            auto& roots = o.scene_->roots_;
            auto it = std::find(roots.rbegin(), roots.rend(), self);
            if (it != roots.rend()) {
                holder = *it;
                roots.erase(std::next(it).base());
            }
            o.scene_ = nullptr;
        }
    }

    void DestroyObjectNow(const std::shared_ptr<SceneObject>& o) {
        if (!o || o->IsDestroyed() || o->destroying_) return;
        o->destroying_ = true;  // reads as inactive from here on
        DisableTree(*o);
        DestroyCallbacks(*o);
        MarkTree(*o);
        std::shared_ptr<SceneObject> holder;
        DetachFromParent(*o, holder);
        Release(*o);
    }

    void DestroyComponentNow(const std::shared_ptr<Component>& c) {
        if (!c || c->IsDestroyed()) return;
        if (dynamic_cast<Transform*>(c.get())) {
            Log::Error("Destroying a Transform is not allowed; destroy its object instead");
            return;
        }
        if (auto b = AsBehaviour(c)) {
            DeliverDisable(b);
            if (b->awoken_) {
                b->awoken_ = false;
                Guarded([&] { b->OnDestroy(); });
            }
            RoutineScheduler::StopAll(b.get());
            DelayedCalls::CancelAll(b.get());
        }
        c->MarkDestroyed();
        if (auto* owner = c->owner_) {
            std::erase(owner->components_, c);
            c->owner_ = nullptr;
        }
    }

    void RunPendingDestroys() {
        for (int round = 0; round < 100; ++round) {
            if (pendingDestroyObjects.empty() && pendingDestroyComponents.empty()) return;
            auto comps = std::move(pendingDestroyComponents);
            pendingDestroyComponents.clear();
            auto objs = std::move(pendingDestroyObjects);
            pendingDestroyObjects.clear();
            for (auto& w : comps) DestroyComponentNow(w.lock());
            for (auto& w : objs) DestroyObjectNow(w.lock());
        }
    }

    // ---- per-frame steps over behaviours

    // The behaviour of an entry that is still its enabled one (none for a stale or dead entry).
    std::shared_ptr<Behaviour> LiveEntry(const Enabled& e) const {
        auto b = e.behaviour.lock();
        if (!b) return nullptr;
        auto it = enabledNumber.find(b.get());
        return it != enabledNumber.end() && it->second == e.number ? b : nullptr;
    }

    std::vector<std::shared_ptr<Behaviour>> Running() {
        std::vector<std::shared_ptr<Behaviour>> out;
        FillRunning(out);
        return out;
    }
    void FillRunning(std::vector<std::shared_ptr<Behaviour>>& out) {
        out.clear();
        out.reserve(enabledList.size());
        for (auto& e : enabledList)
            if (auto b = LiveEntry(e)) out.push_back(std::move(b));
        // Insertion sort: stable and without the buffer std::stable_sort allocates.
        for (size_t i = 1; i < out.size(); ++i) {
            auto b = std::move(out[i]);
            const int key = b->ExecutionOrder();
            size_t j = i;
            for (; j > 0 && out[j - 1]->ExecutionOrder() > key; --j) out[j] = std::move(out[j - 1]);
            out[j] = std::move(b);
        }
    }

    template <typename F>
    void ForRunning(F&& step) {
        const bool playing = Application::isPlaying();
        auto running = std::move(runningScratch);  // a step may start a nested frame loop run
        FillRunning(running);
        for (auto& b : running)
            if (b->started_ && b->isActiveAndEnabled() && (playing || b->RunInEditMode())) Guarded([&] { step(*b); });
        running.clear();
        if (running.capacity() > runningScratch.capacity()) runningScratch = std::move(running);
    }

    void RunStarts() {
        auto batch = std::move(pendingStart);
        pendingStart.clear();
        std::vector<std::shared_ptr<Behaviour>> due;
        for (auto& w : batch)
            if (auto b = w.lock()) {
                b->startQueued_ = false;
                due.push_back(std::move(b));
            }
        std::stable_sort(due.begin(), due.end(),
                         [](const auto& a, const auto& b) { return a->ExecutionOrder() < b->ExecutionOrder(); });
        const bool playing = Application::isPlaying();
        for (auto& b : due) {
            if (b->started_ || !b->isActiveAndEnabled()) continue;  // re-queued at its next OnEnable
            if (!playing && !b->RunInEditMode()) {  // starts once play mode resumes
                b->startQueued_ = true;
                pendingStart.push_back(b);
                continue;
            }
            b->started_ = true;
            Guarded([&] { b->Start(); });
        }
    }

    void RunStages(FrameStage where) {
        auto runs = std::move(stageScratch);
        auto ids = std::move(stageIdScratch);
        runs.clear();
        ids.clear();
        for (auto& s : stages)
            if (s.where == where) {
                runs.push_back(s.run);
                ids.push_back(s.id);
            }
        for (size_t i = 0; i < runs.size(); ++i) {
            if (std::none_of(stages.begin(), stages.end(), [&](const StageEntry& e) { return e.id == ids[i]; }))
                continue;  // removed by an earlier stage
            Guarded(*runs[i]);
        }
        runs.clear();
        stageScratch = std::move(runs);
        stageIdScratch = std::move(ids);
    }

    // ---- finds

    static bool MatchPath(SceneObject& root, std::string_view path, std::shared_ptr<SceneObject>& out) {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        if (root.name != head) return false;
        if (slash == std::string_view::npos) {
            out = root.shared_from_this();
            return true;
        }
        auto child = root.FindChild(path.substr(slash + 1));
        if (!child) return false;
        out = child.lock();
        return true;
    }

    static std::shared_ptr<SceneObject> FindIn(const std::shared_ptr<SceneObject>& o, std::string_view name) {
        return o->activeInHierarchy() ? FindBelowActive(o, name) : nullptr;
    }
    // `o` is active in the hierarchy; a child is when it is active itself (one step per object).
    static std::shared_ptr<SceneObject> FindBelowActive(const std::shared_ptr<SceneObject>& o, std::string_view name) {
        if (o->name == name) return o;
        for (auto& k : o->children_)
            if (k->activeSelf_ && !k->destroying_ && !k->IsDestroyed())
                if (auto r = FindBelowActive(k, name)) return r;
        return nullptr;
    }

    const std::vector<Scene*>& Scenes() const { return all; }
};

// ---- Component and Transform

Ref<SceneObject> Component::gameObject() const {
    return owner_ ? Ref<SceneObject>(owner_->shared_from_this()) : Ref<SceneObject>{};
}

Transform* Component::transform() const { return owner_ ? owner_->transform() : nullptr; }

namespace {
Quat Conjugate(const Quat& q) { return {-q.x, -q.y, -q.z, q.w}; }
Vec3 Scale(const Vec3& a, const Vec3& b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
Vec3 Unscale(const Vec3& a, const Vec3& b) {
    auto d = [](float v, float s) { return s == 0 ? 0.f : v / s; };
    return {d(a.x, b.x), d(a.y, b.y), d(a.z, b.z)};
}
}  // namespace

Vec3 Transform::TransformPoint(const Vec3& local) const {
    Vec3 p = localPosition + localRotation * Scale(localScale, local);
    Transform* up = parent();
    return up ? up->TransformPoint(p) : p;
}

Vec3 Transform::InverseTransformPoint(const Vec3& world) const {
    Transform* up = parent();
    Vec3 inParent = up ? up->InverseTransformPoint(world) : world;
    return Unscale(Conjugate(localRotation) * (inParent - localPosition), localScale);
}

Vec3 Transform::position() const {
    Transform* up = parent();
    return up ? up->TransformPoint(localPosition) : localPosition;
}

void Transform::position(const Vec3& world) {
    Transform* up = parent();
    localPosition = up ? up->InverseTransformPoint(world) : world;
}

Quat Transform::rotation() const {
    Transform* up = parent();
    return up ? (up->rotation() * localRotation).Normalized() : localRotation;
}

void Transform::rotation(const Quat& world) {
    Transform* up = parent();
    localRotation = up ? (Conjugate(up->rotation()) * world).Normalized() : world;
}

Vec3 Transform::lossyScale() const {
    Transform* up = parent();
    return up ? Scale(up->lossyScale(), localScale) : localScale;
}

Mat4 Transform::localToWorldMatrix() const {
    Mat4 local = Mat4::TRS(localPosition, localRotation, localScale);
    Transform* up = parent();
    return up ? up->localToWorldMatrix() * local : local;
}

Mat4 Transform::worldToLocalMatrix() const { return localToWorldMatrix().inverse(); }

Transform* Transform::parent() const {
    return owner() && owner()->parentPtr() ? owner()->parentPtr()->transform() : nullptr;
}

void Transform::SetParent(Transform* parent, bool worldPositionStays) {
    if (!owner()) return;
    owner()->SetParent(parent && parent->owner() ? Ref<SceneObject>(parent->owner()->shared_from_this())
                                                 : Ref<SceneObject>{},
                       worldPositionStays);
}

int Transform::childCount() const { return owner() ? owner()->childCount() : 0; }

Transform* Transform::GetChild(int index) const {
    auto c = owner() ? owner()->GetChild(index) : Ref<SceneObject>{};
    return c ? c->transform() : nullptr;
}

Transform* Transform::Find(std::string_view path) const {
    auto c = owner() ? owner()->FindChild(path) : Ref<SceneObject>{};
    return c ? c->transform() : nullptr;
}

int Transform::GetSiblingIndex() const { return owner() ? owner()->GetSiblingIndex() : 0; }
void Transform::SetSiblingIndex(int index) {
    if (owner()) owner()->SetSiblingIndex(index);
}
void Transform::SetAsLastSibling() {
    if (owner()) owner()->SetSiblingIndex(1 << 30);
}

// ---- SceneObject

SceneObject::~SceneObject() = default;

std::shared_ptr<SceneObject> SceneObject::CreateTemplate(std::string name) {
    std::shared_ptr<SceneObject> o(new SceneObject());
    o->name = std::move(name);
    auto t = std::make_shared<Transform>();
    o->Attach(t);
    return o;
}

Ref<SceneObject> SceneObject::Create(std::string name) { return Create(std::move(name), Ref<SceneObject>{}); }

Ref<SceneObject> SceneObject::Create(std::string name, const Ref<SceneObject>& parent) {
    MainThreadOnly("SceneObject::Create");
    auto o = CreateTemplate(std::move(name));
    if (auto p = parent.lock()) {
        o->parent_ = p.get();
        p->children_.push_back(o);
    } else {
        auto& rt = SceneRuntime::Get();
        Scene* s = rt.Joining();
        o->scene_ = s;
        s->roots_.push_back(o);
    }
    return Ref<SceneObject>(o);
}

Ref<SceneObject> SceneObject::parent() const {
    return parent_ ? Ref<SceneObject>(parent_->shared_from_this()) : Ref<SceneObject>{};
}

SceneObject* SceneObject::root() {
    SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o;
}

Scene* SceneObject::scene() const {
    const SceneObject* o = this;
    while (o->parent_) o = o->parent_;
    return o->scene_;
}

std::string SceneObject::Path() const {
    return parent_ ? parent_->Path() + "/" + name : name;
}

bool SceneObject::activeInHierarchy() const {
    if (IsDestroyed()) return false;
    for (const SceneObject* o = this;; o = o->parent_) {
        if (!o->activeSelf_ || o->destroying_) return false;
        if (!o->parent_) return o->scene_ != nullptr;
    }
}

void SceneObject::SetActive(bool active) {
    MainThreadOnly("SceneObject::SetActive");
    if (activeSelf_ == active || IsDestroyed()) return;
    bool was = activeInHierarchy();
    activeSelf_ = active;
    bool now = activeInHierarchy();
    if (was != now) SceneRuntime::Get().PropagateActive(*this, now);
}

void SceneObject::SetParent(const Ref<SceneObject>& newParent, bool worldPositionStays) {
    MainThreadOnly("SceneObject::SetParent");
    if (IsDestroyed() || destroying_) return;
    auto p = newParent.lock();
    for (SceneObject* a = p.get(); a; a = a->parent_)
        if (a == this) {
            Log::Error("SetParent: an object cannot become a child of itself or of its descendants");
            return;
        }
    if (p.get() == parent_ && (p || scene_)) return;
    Vec3 world = transform_->position();
    Quat worldRotation = transform_->rotation();
    Vec3 worldScale = transform_->lossyScale();
    bool was = activeInHierarchy();
    Scene* targetScene = scene();
    if (!targetScene) targetScene = SceneRuntime::Get().Joining();

    auto& rt = SceneRuntime::Get();
    std::shared_ptr<SceneObject> holder;
    rt.DetachFromParent(*this, holder);
    if (!holder) holder = shared_from_this();
    if (p) {
        parent_ = p.get();
        p->children_.push_back(holder);
    } else {
        scene_ = targetScene;
        targetScene->roots_.push_back(holder);
    }
    if (worldPositionStays) {
        transform_->position(world);
        transform_->rotation(worldRotation);
        Vec3 parentScale = p ? p->transform_->lossyScale() : Vec3{1, 1, 1};
        transform_->localScale = Unscale(worldScale, parentScale);
    }
    bool now = activeInHierarchy();
    if (was != now) rt.PropagateActive(*this, now);
}

Ref<SceneObject> SceneObject::GetChild(int index) const {
    if (index < 0 || index >= childCount()) return {};
    return Ref<SceneObject>(children_[index]);
}

Ref<SceneObject> SceneObject::FindChild(std::string_view path) const {
    const SceneObject* cur = this;
    std::shared_ptr<SceneObject> found;
    while (true) {
        size_t slash = path.find('/');
        std::string_view head = path.substr(0, slash);
        found = nullptr;
        for (auto& k : cur->children_)
            if (k->name == head && !k->IsDestroyed()) {
                found = k;
                break;
            }
        if (!found) return {};
        if (slash == std::string_view::npos) return Ref<SceneObject>(found);
        cur = found.get();
        path = path.substr(slash + 1);
    }
}

int SceneObject::GetSiblingIndex() const {
    const auto* list = parent_ ? &parent_->children_ : scene_ ? &scene_->roots_ : nullptr;
    if (!list) return 0;
    for (size_t i = 0; i < list->size(); ++i)
        if ((*list)[i].get() == this) return static_cast<int>(i);
    return 0;
}

void SceneObject::SetSiblingIndex(int index) {
    auto* list = parent_ ? &parent_->children_ : scene_ ? &scene_->roots_ : nullptr;
    if (!list) return;
    auto it = std::find_if(list->begin(), list->end(), [this](const auto& p) { return p.get() == this; });
    if (it == list->end()) return;
    auto keep = *it;
    list->erase(it);
    index = std::clamp(index, 0, static_cast<int>(list->size()));
    list->insert(list->begin() + index, keep);
}

void SceneObject::Attach(const std::shared_ptr<Component>& c) {
    MainThreadOnly("AddComponent");
    c->owner_ = this;
    c->self_ = c;
    if (auto* t = dynamic_cast<Transform*>(c.get())) {
        if (transform_) return;  // one transform per object
        transform_ = t;
        components_.insert(components_.begin(), c);
        return;
    }
    components_.push_back(c);
    if (auto b = std::dynamic_pointer_cast<Behaviour>(c))
        if (activeInHierarchy()) SceneRuntime::Get().Activate(b);
}

Ref<Component> SceneObject::AddComponentObject(std::shared_ptr<Component> component) {
    if (!component || component->owner_ || IsDestroyed()) return {};
    Attach(component);
    return Ref<Component>(component);
}

Ref<SceneObject> SceneObject::Find(std::string_view nameOrPath) {
    auto& rt = SceneRuntime::Get();
    if (nameOrPath.find('/') != std::string_view::npos) {
        bool rootOnly = nameOrPath.front() == '/';
        std::string_view path = rootOnly ? nameOrPath.substr(1) : nameOrPath;
        for (Scene* s : rt.Scenes())
            for (auto& r : s->roots_) {
                std::shared_ptr<SceneObject> out;
                if (SceneRuntime::MatchPath(*r, path, out) && out->activeInHierarchy()) return Ref<SceneObject>(out);
            }
        if (rootOnly) return {};
        // Also a path below any object.
        std::vector<SceneObject*> stack;
        for (Scene* s : rt.Scenes())
            for (auto& r : s->roots_) stack.push_back(r.get());
        while (!stack.empty()) {
            SceneObject* o = stack.back();
            stack.pop_back();
            for (auto& k : o->children_) {
                std::shared_ptr<SceneObject> out;
                if (SceneRuntime::MatchPath(*k, path, out) && out->activeInHierarchy()) return Ref<SceneObject>(out);
                stack.push_back(k.get());
            }
        }
        return {};
    }
    return Find(nameOrPath, nullptr);
}

Ref<SceneObject> SceneObject::Find(std::string_view name, const SceneObject* skipRoot) {
    for (Scene* s : SceneRuntime::Get().Scenes())
        for (auto& r : s->roots_)
            if (r.get() != skipRoot)
                if (auto f = SceneRuntime::FindIn(r, name)) return Ref<SceneObject>(f);
    return {};
}

Ref<SceneObject> SceneObject::FindWithTag(std::string_view tag) {
    auto& rt = SceneRuntime::Get();
    std::vector<std::shared_ptr<SceneObject>> stack;
    for (Scene* s : rt.Scenes())
        for (auto it = s->roots_.rbegin(); it != s->roots_.rend(); ++it) stack.push_back(*it);
    while (!stack.empty()) {
        auto o = stack.back();
        stack.pop_back();
        if (!o->activeInHierarchy()) continue;
        if (o->tag == tag) return Ref<SceneObject>(o);
        for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(*it);
    }
    return {};
}

std::vector<Ref<SceneObject>> SceneObject::FindAllByName(std::string_view name) {
    std::vector<Ref<SceneObject>> out;
    std::function<void(const std::shared_ptr<SceneObject>&)> walk = [&](const std::shared_ptr<SceneObject>& o) {
        if (o->name == name) out.emplace_back(o);
        for (auto& k : o->children_) walk(k);
    };
    for (Scene* s : SceneRuntime::Get().Scenes())
        for (auto& r : s->roots_) walk(r);
    return out;
}

// ---- Destroy, Instantiate, DontDestroyOnLoad

void Destroy(const Ref<SceneObject>& object) {
    MainThreadOnly("Destroy");
    if (!Application::isPlaying()) return DestroyNow(object);
    auto o = object.lock();
    if (!o || o->destroyPending_) return;
    o->destroyPending_ = true;
    SceneRuntime::Get().pendingDestroyObjects.push_back(o);
}

void Destroy(const Ref<Component>& component) {
    MainThreadOnly("Destroy");
    if (!Application::isPlaying()) return DestroyNow(component);
    if (auto c = component.lock()) SceneRuntime::Get().pendingDestroyComponents.push_back(c);
}

void DestroyNow(const Ref<SceneObject>& object) { SceneRuntime::Get().DestroyObjectNow(object.lock()); }
void DestroyNow(const Ref<Component>& component) { SceneRuntime::Get().DestroyComponentNow(component.lock()); }

namespace {
// What a copy of a tree maps: each original object and component (as a SceneObject or Component
// pointer) to its copy, and the component pairs whose saved fields are still to copy.
struct TreeCopy {
    std::unordered_map<const void*, Reflect::ObjectRef> copies;
    std::vector<std::pair<std::shared_ptr<Component>, std::shared_ptr<Component>>> components;
};

bool NotSaved(const Component& c) {
    return (static_cast<uint32_t>(c.hideFlags) & static_cast<uint32_t>(HideFlags::DontSave)) != 0;
}

std::shared_ptr<SceneObject> CopyTree(const SceneObject& from, TreeCopy& tc) {
    auto o = SceneObject::CreateTemplate(from.name);
    o->layer = from.layer;
    o->tag = from.tag;
    o->SetActive(from.activeSelf());
    tc.copies[static_cast<const SceneObject*>(&from)] = Reflect::MakeRef(o);
    for (const auto& c : from.components()) {
        if (auto* t = dynamic_cast<const Transform*>(c.get())) {
            o->transform()->localPosition = t->localPosition;
            o->transform()->localRotation = t->localRotation;
            o->transform()->localScale = t->localScale;
            for (const auto& mine : o->components())
                if (mine.get() == o->transform()) tc.copies[c.get()] = Reflect::MakeRef(mine);
            continue;
        }
        if (NotSaved(*c)) continue;
        if (auto copy = SceneRuntime::Copy(*c)) {
            o->AddComponentObject(copy);
            tc.copies[c.get()] = Reflect::MakeRef(copy);
            tc.components.emplace_back(c, copy);
        }
    }
    for (const auto& k : from.children()) {
        if (k->IsDestroyed()) continue;
        auto child = CopyTree(*k, tc);
        child->SetParent(Ref<SceneObject>(o), false);
    }
    return o;
}

// A reference to an original inside the tree becomes one to its copy; others stay.
Reflect::Value Repoint(const Reflect::Value& v, const TreeCopy& tc) {
    if (v.tag() == Reflect::Value::Tag::Object) {
        const auto& r = v.AsObject();
        const void* key = r.As(Reflect::TypeOf<SceneObject>());
        if (!key) key = r.As(Reflect::TypeOf<Component>());
        auto it = key ? tc.copies.find(key) : tc.copies.end();
        return it == tc.copies.end() ? v : Reflect::Value::Object(it->second);
    }
    if (v.tag() == Reflect::Value::Tag::Sequence) {
        Reflect::Value::Sequence out;
        out.reserve(v.AsSequence().size());
        for (const auto& e : v.AsSequence()) out.push_back(Repoint(e, tc));
        return Reflect::Value::Seq(std::move(out));
    }
    return v;
}

// After the whole tree exists, so references may point at any copy in it.
void CopySavedFields(const TreeCopy& tc) {
    for (const auto& [original, copy] : tc.components) {
        const auto* type = SceneRuntime::Described(*original);
        if (!type) continue;
        auto from = Reflect::MakeRef(original), to = Reflect::MakeRef(copy);
        for (const auto* f : type->AllFields())
            if (f->IsSaved() && !f->IsStatic()) f->Set(to, Repoint(f->Get(from), tc));
    }
}
}  // namespace

Ref<SceneObject> Instantiate(const SceneObject& original, const Ref<SceneObject>& parent) {
    if (original.IsDestroyed()) return {};
    TreeCopy tc;
    auto copy = CopyTree(original, tc);
    CopySavedFields(tc);
    copy->name = original.name + "(Clone)";
    // Attached last, so the whole tree wakes up together in tree order.
    copy->SetParent(parent, false);
    return Ref<SceneObject>(copy);
}

Ref<SceneObject> Instantiate(const Ref<SceneObject>& original, const Ref<SceneObject>& parent) {
    auto o = original.lock();
    return o ? Instantiate(*o, parent) : Ref<SceneObject>{};
}

Ref<Component> InstantiateComponent(const Ref<Component>& component, const Ref<SceneObject>& parent) {
    auto c = component.lock();
    if (!c || !c->owner() || NotSaved(*c)) return {};  // the copy has no such component
    const auto& from = c->owner()->components();
    size_t index = 0;
    for (const auto& x : from) {
        if (x == c) break;
        if (dynamic_cast<Transform*>(x.get()) || (!NotSaved(*x) && SceneRuntime::Copyable(*x))) ++index;
    }
    auto copy = Instantiate(*c->owner(), parent);
    if (!copy || index >= copy->components().size()) return {};
    return Ref<Component>(copy->components()[index]);
}

void DontDestroyOnLoad(const Ref<SceneObject>& object) {
    auto o = object.lock();
    if (!o) return;
    auto& rt = SceneRuntime::Get();
    SceneObject* root = o->root();
    if (root->scene() == rt.kept.get()) return;
    auto r = root->shared_from_this();
    bool was = r->activeInHierarchy();
    std::shared_ptr<SceneObject> holder;
    rt.DetachFromParent(*r, holder);
    r->scene_ = rt.kept.get();
    rt.kept->roots_.push_back(r);
    bool now = r->activeInHierarchy();
    if (was != now) rt.PropagateActive(*r, now);
}

// ---- Behaviour

void Behaviour::enabled(bool value) {
    if (enabled_ == value || IsDestroyed()) return;
    enabled_ = value;
    auto self = std::static_pointer_cast<Behaviour>(self_.lock());
    if (!self || !owner() || !owner()->activeInHierarchy()) return;
    auto& rt = SceneRuntime::Get();
    if (value)
        rt.Activate(self);
    else
        rt.DeliverDisable(self);
}

bool Behaviour::isActiveAndEnabled() const {
    return enabled_ && !IsDestroyed() && owner() && owner()->activeInHierarchy();
}

void Behaviour::RegisterMessage(std::string method, MessageHandler handler) {
    if (handler) messages_[std::move(method)] = std::move(handler);
}

void Behaviour::UnregisterMessage(const std::string& method) { messages_.erase(method); }

bool Behaviour::ReceiveMessage(const std::string& method, const std::string& text) {
    auto it = messages_.find(method);
    if (it == messages_.end() || IsDestroyed()) return false;
    auto handler = it->second;  // the handler may unregister itself
    Guarded([&] { handler(text); });
    return true;
}

int Behaviour::CallLater(std::function<void()> action, double delaySeconds) {
    Ref<Component> self(self_.lock());
    return DelayedCalls::Add(delaySeconds, std::move(action), [self] { return static_cast<bool>(self); }, this);
}

void Behaviour::CancelCallLater(int id) { DelayedCalls::Cancel(id); }

void Behaviour::Invoke(const std::string& method, double delaySeconds) {
    Ref<Component> self(self_.lock());
    DelayedCalls::Add(
        delaySeconds, [this, method] { ReceiveMessage(method, ""); }, [self] { return static_cast<bool>(self); },
        this, method);
}

void Behaviour::InvokeRepeating(const std::string& method, double delaySeconds, double repeatSeconds) {
    Ref<Component> self(self_.lock());
    DelayedCalls::Add(
        delaySeconds, [this, method] { ReceiveMessage(method, ""); }, [self] { return static_cast<bool>(self); },
        this, method, repeatSeconds > 0 ? repeatSeconds : 1e-6);
}

void Behaviour::CancelInvoke(const std::string& method) {
    if (!method.empty()) DelayedCalls::CancelAll(this, method);
}
void Behaviour::CancelInvoke() { DelayedCalls::CancelAll(this); }
bool Behaviour::IsInvoking(const std::string& method) const { return DelayedCalls::IsPending(this, method); }

RoutineHandle Behaviour::StartRoutine(Routine routine) {
    if (!owner() || !owner()->activeInHierarchy() || IsDestroyed()) {
        Log::Warning("A routine cannot start: the object '" + (owner() ? owner()->name : std::string()) +
                     "' is inactive");
        return {};
    }
    Ref<Component> self(self_.lock());
    SceneObject* o = owner();
    Ref<SceneObject> obj(o->shared_from_this());
    return RoutineScheduler::Start(
        std::move(routine), [self, obj] { return self && obj && obj->activeInHierarchy(); }, this);
}

void Behaviour::StopRoutine(const RoutineHandle& handle) { RoutineScheduler::Stop(handle); }
void Behaviour::StopAllRoutines() { RoutineScheduler::StopAll(this); }

// ---- Scenes

namespace {
std::atomic<int> g_nextSceneId{1};
}

Scene::Scene(std::string sceneName) : name(std::move(sceneName)), id_(g_nextSceneId.fetch_add(1)) {}

std::vector<Ref<SceneObject>> Scene::GetRootGameObjects() const {
    std::vector<Ref<SceneObject>> out;
    GetRootGameObjects(out);
    return out;
}

void Scene::GetRootGameObjects(std::vector<Ref<SceneObject>>& out) const {
    out.clear();
    for (auto& r : roots_) out.emplace_back(r);
}

SceneHandle Scene::handle() const { return SceneHandle(id_); }

Scene* SceneHandle::get() const { return id_ ? SceneRuntime::Get().Loaded(id_) : nullptr; }
std::string SceneHandle::name() const {
    Scene* s = get();
    return s ? s->name : std::string();
}
int SceneHandle::rootCount() const {
    Scene* s = get();
    return s ? s->rootCount() : 0;
}
std::vector<Ref<SceneObject>> SceneHandle::GetRootGameObjects() const {
    std::vector<Ref<SceneObject>> out;
    GetRootGameObjects(out);
    return out;
}
void SceneHandle::GetRootGameObjects(std::vector<Ref<SceneObject>>& out) const {
    out.clear();
    if (Scene* s = get()) s->GetRootGameObjects(out);
}

Scene& SceneManager::GetActiveScene() { return *SceneRuntime::Get().active; }
Scene& SceneManager::DontDestroyOnLoadScene() { return *SceneRuntime::Get().kept; }
int SceneManager::sceneCount() { return static_cast<int>(SceneRuntime::Get().loaded.size()); }

SceneHandle SceneManager::GetSceneAt(int index) {
    auto& rt = SceneRuntime::Get();
    if (index < 0 || index >= static_cast<int>(rt.loaded.size())) return {};
    return rt.loaded[index]->handle();
}

void SceneManager::LoadScene(const std::string& name, LoadSceneMode mode) {
    MainThreadOnly("SceneManager::LoadScene");
    SceneRuntime::Get().sceneRequests.push_back({false, name, mode, {}});
}

bool SceneManager::UnloadScene(const SceneHandle& scene) {
    MainThreadOnly("SceneManager::UnloadScene");
    if (!scene.IsValid() || sceneCount() < 2) return false;
    SceneRuntime::Get().sceneRequests.push_back({true, {}, LoadSceneMode::Single, scene});
    return true;
}

void SceneManager::RegisterSceneBuilder(const std::string& name, std::function<void(Scene&)> builder) {
    SceneRuntime::Get().builders[name] = std::move(builder);
}

bool SceneManager::ApplyPendingChange() {
    auto& rt = SceneRuntime::Get();
    if (rt.sceneRequests.empty()) return false;
    // Requests a builder makes now wait for the next frame.
    auto requests = std::move(rt.sceneRequests);
    rt.sceneRequests.clear();
    for (const auto& r : requests) {
        if (r.unload)
            rt.ApplyUnload(r);
        else
            rt.ApplyLoad(r);
    }
    return true;
}

// ---- Messages

bool SendMessage(const Ref<SceneObject>& object, const std::string& method, const std::string& text) {
    if (!MainThreadQueue::IsMainThread()) {
        MainThreadQueue::Post([object, method, text] { SendMessage(object, method, text); });
        return false;
    }
    auto o = object.lock();
    if (!o) return false;
    bool any = false;
    auto comps = o->components();
    for (auto& c : comps)
        if (auto b = std::dynamic_pointer_cast<Behaviour>(c)) any = b->ReceiveMessage(method, text) || any;
    return any;
}

void Messages::ToObject(std::string objectName, std::string method, std::string text) {
    MainThreadQueue::Post([objectName = std::move(objectName), method = std::move(method), text = std::move(text)] {
        auto o = SceneObject::Find(objectName);
        if (!o) {
            Log::Warning("SendMessage: object " + objectName + " not found");
            return;
        }
        if (!SendMessage(o, method, text))
            Log::Warning("SendMessage " + method + " has no receiver on " + objectName);
    });
}

// ---- Player

void Player::Step(double dt) {
    MainThreadOnly("Player::Step");
    auto& rt = SceneRuntime::Get();
    if (auto* clock = TestClock::Current()) clock->Advance(dt);
    Time::BeginFrame(dt);
    rt.RunStages(FrameStage::Input);
    MainThreadQueue::Drain();
    Log::DeliverPending();
    rt.RunStages(FrameStage::Pump);
    rt.RunStarts();
    int steps = rt.fixed.Add(Time::deltaTime(), Time::fixedDeltaTime());
    for (int i = 0; i < steps; ++i) {
        Time::BeginFixedStep();
        rt.ForRunning([](Behaviour& b) { b.FixedUpdate(); });
        rt.RunStages(FrameStage::Fixed);
        Time::EndFixedStep();
    }
    rt.RunStages(FrameStage::PreUpdate);
    rt.ForRunning([](Behaviour& b) { b.Update(); });
    DelayedCalls::Tick();
    Timers::Tick();
    RoutineScheduler::Tick();
    rt.RunStages(FrameStage::PostUpdate);
    rt.ForRunning([](Behaviour& b) { b.LateUpdate(); });
    rt.RunStages(FrameStage::PostLateUpdate);
    rt.ForRunning([](Behaviour& b) { b.OnGUI(); });
    RoutineScheduler::TickEndOfFrame();
    rt.RunPendingDestroys();
    SceneManager::ApplyPendingChange();
}

int Player::AddStage(FrameStage where, std::string name, std::function<void()> run, int order) {
    auto& rt = SceneRuntime::Get();
    int id = rt.nextStageId++;
    auto at = std::upper_bound(rt.stages.begin(), rt.stages.end(), order,
                               [](int o, const StageEntry& e) { return o < e.order; });
    rt.stages.insert(at, {id, where, std::move(name), std::make_shared<std::function<void()>>(std::move(run)), order});
    return id;
}

void Player::RemoveStage(int id) {
    std::erase_if(SceneRuntime::Get().stages, [id](const StageEntry& s) { return s.id == id; });
}

void Player::Shutdown() {
    auto& rt = SceneRuntime::Get();
    for (auto& b : rt.Running())
        if (b->isActiveAndEnabled()) Guarded([&] { b->OnApplicationQuit(); });
    for (Scene* s : rt.Scenes()) {
        auto roots = s->roots_;
        for (auto it = roots.rbegin(); it != roots.rend(); ++it) rt.DestroyObjectNow(*it);
    }
}

void Player::Reset() {
    auto& rt = SceneRuntime::Get();
    auto scenes = rt.Scenes();
    for (Scene* s : scenes) rt.DestroyRoots(*s);
    rt.loaded.resize(1);
    rt.active = rt.loaded.front().get();
    rt.active->name = "Main";
    rt.building = nullptr;
    rt.ListScenes();
    rt.enabledList.clear();
    rt.enabledNumber.clear();
    rt.deadEnabled = 0;
    rt.pendingStart.clear();
    rt.pendingDestroyObjects.clear();
    rt.pendingDestroyComponents.clear();
    rt.sceneRequests.clear();
    rt.fixed = {};
    MainThreadQueue::Clear();
    RoutineScheduler::Clear();
    DelayedCalls::Clear();
    Timers::Clear();
    Time::Reset();
}

}  // namespace Platform
