/*
 * Keeps used template instances so that a path asked for again need not be instantiated again.
 * PutIn hides an object under the holder and queues it in its path's group; LoadObject takes the
 * oldest from that group or starts a load. The records tie an instance id to its path, also while
 * the object is in use, and PutIn refuses an object without a record. Groups and records are
 * shared with the checker, which evicts on a timer, and the manager finds pools by name.
 */
#include "OrvaneClient/Pools/Pool.h"

#include <algorithm>

#include "OrvaneBridge/IComponentSwitch.h"
#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/Assets/AssetManager.h"
#include "OrvaneClient/Assets/ResourceManage.h"
#include "OrvaneClient/FrameWork/TypeNames.h"
#include "OrvaneClient/Pools/ResourcesManagerobs.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Time/Time.h"

namespace OrvaneClient {

using Platform::Ref;
using Platform::SceneObject;
using Log = OrvaneEngineCore::Log;

ORVANE_REGISTER(Pool::PoolChecker);

namespace {
float Now() { return static_cast<float>(Platform::Time::time()); }
}  // namespace

// ---- TimedRes

void Pool::TimedRes::Add(const Ref<SceneObject>& res) {
    _res.Add(res);
    // In a timed group _times runs index for index with _res, so a change to one must be made to
    // the other.
    if (_haveTime) _times.Add(Now());
}

bool Pool::TimedRes::PopResThenIsEmpty(Ref<SceneObject>& res) {
    if (_res.Count() > 0) {
        res = _res[0];
        RemoveFirst();
    }
    return _res.Count() == 0;
}

void Pool::TimedRes::Remove(const Ref<SceneObject>& res) { RemoveAt(_res.IndexOf(res)); }

void Pool::TimedRes::RemoveAt(int index) {
    if (index < 0 || index >= _res.Count()) return;
    _res.RemoveAt(index);
    if (_haveTime) _times.RemoveAt(index);
}

void Pool::TimedRes::RemoveFirst() {
    _res.RemoveFirst();
    if (_haveTime) _times.RemoveFirst();
}

bool Pool::TimedRes::GetFirstResAndTime(Ref<SceneObject>& res, float& time) {
    if (_res.Count() == 0) return false;
    res = _res[0];
    time = _haveTime ? _times[0] : 0.f;
    return true;
}

void Pool::TimedRes::RemoveDestroyed() {
    // Backwards, so a removal shifts only entries already looked at.
    for (int i = _res.Count() - 1; i >= 0; --i)
        if (!_res[i]) RemoveAt(i);
}

namespace {
// Records of objects destroyed elsewhere.
void Purge(Pool::Records& records) { std::erase_if(records, [](const auto& r) { return !r.second.obj; }); }
}  // namespace

// ---- PoolChecker

void Pool::PoolChecker::Start() {
    _checkLimit = nodeLimit > 0;
    // The same threshold as _haveTime in the Pool constructor, so ages are checked only where park
    // times are kept. An untimed group reports 0, which would pass for an object parked at game
    // time 0.
    _checkTTL = nodeTTL > EPSILON;
}

void Pool::PoolChecker::Update() {
    _elaspe += static_cast<float>(Platform::Time::deltaTime());
    if (_elaspe <= CHECKTIME) return;
    _elaspe = 0;
    const float now = Now();
    if (records) Purge(*records);
    if (!nodes) return;
    for (auto& [path, res] : *nodes) {
        res->RemoveDestroyed();
        Ref<SceneObject> oldest;
        float parked = 0;
        if (!res->GetFirstResAndTime(oldest, parked)) continue;
        // The limit counts one path's parked objects, not the whole pool's: with nodeLimit 3, a
        // group of 4 loses its oldest. With nodeTTL 10, an object parked at 50 is due from 60 on.
        if ((_checkLimit && res->Count() > nodeLimit) || (_checkTTL && now - parked >= nodeTTL)) {
            res->RemoveFirst();
            if (records) records->erase(oldest->GetInstanceID());
            Platform::Destroy(oldest);
            // One eviction ends the pass, so a group 5 over its limit needs 5 passes, and groups
            // earlier in the list are served first.
            return;
        }
    }
}

// ---- Pool

Pool::Pool(std::string poolName, int nodeLimit, float nodeTTL) : name(std::move(poolName)) {
    _holder = SceneObject::Create(name);
    auto app = OVApplication::Instance();
    auto obs = app ? app->GetManager<ResourcesManagerobs>() : Ref<ResourcesManagerobs>();
    if (obs)
        _holder->SetParent(obs->gameObject(), false);
    else
        Log::Warning("Pool ", name, ": no ResourcesManagerobs registered; its holder stays at the scene root");
    auto* t = _holder->transform();
    t->localPosition = Platform::Vec3(0, 99999, 0);
    t->localRotation = Platform::Quat::identity;
    t->localScale = Platform::Vec3(1, 1, 1);
    _haveTime = nodeTTL > PoolChecker::EPSILON;
    if (nodeLimit > 0 || _haveTime) {
        auto checker = _holder->AddComponent<PoolChecker>();
        checker->nodeLimit = nodeLimit;
        checker->nodeTTL = nodeTTL;
        checker->nodes = _nodes;
        checker->records = _resPath;
    }
}

Pool::TimedRes* Pool::Find(const std::string& path) const {
    for (auto& [p, res] : *_nodes)
        if (p == path) return res.get();
    return nullptr;
}

void Pool::Erase(const std::string& path) {
    std::erase_if(*_nodes, [&](const auto& n) { return n.first == path; });
}

void Pool::LoadNew(const std::string& path, Handle done) {
    auto [folder, file] = AssetBundleManager::AssetManager::GetAssetLoadPath(path);
    // The callback holds the records, not the pool, so it can still write them if the load ends
    // after the pool is gone. The record is made before done runs, because the PutIn in CacheObj
    // looks it up.
    ResourceManage::Instance()->LoadProfabAsync(
        _holder, folder, file, [records = _resPath, path, done = std::move(done)](const Ref<SceneObject>& obj) {
            // A missing template is not recorded.
            if (obj) (*records)[obj->GetInstanceID()] = Loaded{obj, path};
            if (done) done(obj);
        });
}

void Pool::LoadObject(const std::string& path, Handle handle) {
    Ref<SceneObject> obj;
    // Pops until a live object turns up or the group is empty. With [destroyed, A, B] the second
    // pop gives A and B stays parked; with [A] the first pop gives A and the emptied group is
    // erased.
    if (auto* res = Find(path)) {
        // A parked object destroyed elsewhere is passed over.
        bool empty = false;
        while (!obj && !empty) empty = res->PopResThenIsEmpty(obj);
        if (empty) Erase(path);
    }
    if (obj) {
        obj->SetParent({}, false);
        if (handle) handle(obj);
        return;
    }
    LoadNew(path, std::move(handle));
}

void Pool::CacheObj(const std::string& path, Handle handle, bool /*loadAsync*/) {
    // If the pool is gone when the load ends, the object is not parked, but handle still receives
    // it.
    LoadNew(path, [self = weak_from_this(), handle = std::move(handle)](const Ref<SceneObject>& obj) {
        if (auto pool = self.lock(); pool && obj) pool->PutIn(obj, true);
        if (handle) handle(obj);
    });
}

void Pool::PutIn(const Ref<SceneObject>& keeper, bool modifyPosition) {
    if (!keeper) return;
    auto record = _resPath->find(keeper->GetInstanceID());
    if (record == _resPath->end()) {
        Log::Error("Pool ", name, ": ", keeper->name, " was not loaded by this pool; left as it is");
        return;
    }
    // A copy, so the path stays valid even if the component calls below change the records.
    const std::string path = record->second.path;
    for (const auto& c : keeper->components()) {
        if (c->IsDestroyed()) continue;
        if (auto* sw = dynamic_cast<OrvaneBridge::IComponentSwitch*>(c.get())) {
            const auto& component = *c;
            sw->RemoveCall(FullTypeName(typeid(component)));
        }
    }
    keeper->SetParent(_holder, false);
    if (modifyPosition) keeper->transform()->localPosition = Platform::Vec3();
    keeper->SetActive(false);
    auto* res = Find(path);
    if (!res) res = _nodes->emplace_back(path, std::make_shared<TimedRes>(_haveTime)).second.get();
    res->Add(keeper);
}

// Ends the pool's hold on an object: its record goes, so a later PutIn refuses it. Only a parked
// object is destroyed; one in use is just detached and lives on.
void Pool::Remove(const Ref<SceneObject>& keeper) {
    if (!keeper) return;
    keeper->SetParent({}, true);
    auto record = _resPath->find(keeper->GetInstanceID());
    if (record == _resPath->end()) {
        Log::Warning("Pool ", name, ": ", keeper->name, " was not loaded by this pool; only detached");
        return;
    }
    const std::string path = record->second.path;
    _resPath->erase(record);
    if (auto* res = Find(path)) {
        int at = res->_res.IndexOf(keeper);
        if (at >= 0) {
            res->RemoveAt(at);
            Platform::Destroy(keeper);
        }
    }
}

void Pool::Clean() {
    if (_holder) {
        for (int i = _holder->childCount() - 1; i >= 0; --i) Platform::DestroyNow(_holder->GetChild(i));
    }
    _nodes->clear();
    // Runs after the children are destroyed, so their records go too; live objects outside the
    // holder keep theirs and can be parked again.
    Purge(*_resPath);
}

void Pool::Destroy() {
    if (_holder) {
        // The holder goes at the end of the frame: its objects' records go now.
        SceneObject* holder = _holder.get();
        // Parked objects still count as live at this point, so their records are picked by parent;
        // objects handed out are no longer under the holder and keep theirs.
        std::erase_if(*_resPath, [holder](const auto& r) { return !r.second.obj || r.second.obj->parentPtr() == holder; });
        Platform::Destroy(_holder);
    }
    _nodes->clear();
    _holder = {};
}

// ---- PoolManager

std::shared_ptr<Pool> PoolManager::CreatePool(const std::string& poolName, int nodeLimit, float nodeTTL) {
    auto& pool = pools[poolName];
    // A name already taken gives the existing pool with the limits it was made with; the ones
    // passed now are ignored.
    if (!pool) pool = std::make_shared<Pool>(poolName, nodeLimit, nodeTTL);
    return pool;
}

void PoolManager::DestroyPool(const std::string& poolName) {
    auto it = pools.find(poolName);
    if (it == pools.end()) return;
    auto pool = it->second;
    // Out of the map first, while the local pointer keeps the pool alive for Destroy.
    pools.erase(it);
    pool->Destroy();
}

void PoolManager::CleanPool(const std::string& poolName) {
    if (auto it = pools.find(poolName); it != pools.end()) it->second->Clean();
}

std::shared_ptr<Pool> PoolManager::GetOrCreateDefaultPool(const std::string& poolName) {
    if (auto it = pools.find(poolName); it != pools.end()) return it->second;
    // With both limits 0 the pool gets no checker, so nothing parked in it is evicted by number or
    // age.
    if (poolName == DEFAULTPOOL) return CreatePool(DEFAULTPOOL, 0, 0);
    Log::Error("没有对应的缓冲池");
    return nullptr;
}

// For a name that is neither registered nor the default, the error is logged and handle is never
// called.
void PoolManager::LoadObjectFromPool(const std::string& path, Pool::Handle handle, const std::string& poolName) {
    if (auto pool = GetOrCreateDefaultPool(poolName)) pool->LoadObject(path, std::move(handle));
}

void PoolManager::CacheObjToPool(const std::string& path, Pool::Handle handle, bool loadAsync, const std::string& poolName) {
    if (auto pool = GetOrCreateDefaultPool(poolName)) pool->CacheObj(path, std::move(handle), loadAsync);
}

void PoolManager::PutInPool(const Ref<SceneObject>& keeper, const std::string& poolName, bool modifyPosition) {
    if (auto pool = GetOrCreateDefaultPool(poolName)) pool->PutIn(keeper, modifyPosition);
}

void PoolManager::RemoveFromPool(const Ref<SceneObject>& keeper, const std::string& poolName) {
    if (auto pool = GetOrCreateDefaultPool(poolName)) pool->Remove(keeper);
}

}  // namespace OrvaneClient
