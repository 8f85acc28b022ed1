/*
 * Hands asset loads, reference counts and path queries to one back end chosen at start-up, and
 * finds the owner on which the holder of an inactive object is parked. Init picks a start function
 * by mode, and its ready callback stores the back end that Ready then returns to the forwarding
 * methods. Loads pass their callback along through LoadThrough, while reference and query calls
 * test the pointer themselves. Init must have reported ready before assets are loaded or counted.
 */
#include "OrvaneClient/Assets/ResourceManager.h"

#include "OrvaneClient/Assets/AbManager.h"
#include "OrvaneClient/Assets/ResManager.h"
#include "OrvaneEngineCore/Compress/MD5Utils.h"
#include "OrvaneEngineCore/Log/Log.h"

namespace AssetBundleManager {

using OrvaneEngineCore::Log;
using Platform::Ref;
using Platform::SceneObject;

const std::shared_ptr<ResourceManager>& ResourceManager::Instance() {
    if (!INSTANCE) INSTANCE = std::make_shared<ResourceManager>();
    return INSTANCE;
}

void ResourceManager::Init(const Ref<SceneObject>& obj, int platform, OrvaneEngineCore::Action successBack) {
    // Weak, so a pending start does not keep the manager alive; if it is gone when the back end
    // reports, successBack is not run. This needs the manager to be owned by a shared_ptr, as
    // Instance makes it.
    std::weak_ptr<ResourceManager> self = weak_from_this();
    BackEndReady ready = [self, successBack](std::shared_ptr<IManageResource> backEnd) {
        auto me = self.lock();
        if (!me) return;
        // Stored before successBack runs, so loads started from successBack already reach the back
        // end.
        me->mIMgr = std::move(backEnd);
        if (successBack) successBack();
    };
    // The mode is read during Init; changing IS_BUNDLE later swaps nothing until Init runs again.
    const char* mode = IS_BUNDLE ? "AB Mode" : "Resource Mode";
    Info(mode);
    // Both built-in starts return early, so the last line is reached when the chosen mode's hook
    // is set; calling an empty std::function would throw.
    if (!IS_BUNDLE && !ResourcesBackEnd) {
        ResManager::InitSingleton(obj, OrvaneEngineCore::Action([ready] { ready(ResManager::Instance.lock()); }));
        return;
    }
    if (IS_BUNDLE && !BundleBackEnd) {
        AbManager::InitSingleton(obj, platform, OrvaneEngineCore::Action([ready] { ready(AbManager::m_ins.lock()); }));
        return;
    }
    (IS_BUNDLE ? BundleBackEnd : ResourcesBackEnd)(obj, platform, std::move(ready));
}

std::shared_ptr<IManageResource> ResourceManager::Ready(const char* operation, const std::string& path) {
    if (!mIMgr) Error(std::string(operation) + " before the asset back end is ready: " + path);
    return mIMgr;
}

// ---- forwarded to the back end

namespace {
// Through the back end; without one, null to the callback at once.
template <typename Cb, typename Send>
void LoadThrough(const std::shared_ptr<IManageResource>& backEnd, const std::string& path, Cb cb, Send send) {
    // An empty cb is checked for here only when there is no back end; otherwise it is passed on as
    // it is.
    if (backEnd)
        send(*backEnd, std::move(cb));
    else if (cb)
        cb(nullptr, path);
}
}  // namespace

void ResourceManager::LoadAssetBundle(const std::string& path, LoadAbCb cb, bool sync) {
    Debug("LoadAssetBundle: " + path);
    // The lambda may capture path and sync by reference because LoadThrough calls it before
    // returning.
    LoadThrough(Ready("LoadAssetBundle", path), path, std::move(cb),
                [&](IManageResource& m, LoadAbCb c) { m.LoadAssetBundle(path, std::move(c), sync); });
}

void ResourceManager::LoadObject(const std::string& path, LoadCb cb, bool sync) {
    Debug("LoadObject: " + path);
    LoadThrough(Ready("LoadObject", path), path, std::move(cb),
                [&](IManageResource& m, LoadCb c) { m.LoadObject(path, std::move(c), sync); });
}

void ResourceManager::LoadAllObject(const std::string& path, LoadAllCb cb, bool sync) {
    Debug("LoadAllObject: " + path);
    LoadThrough(Ready("LoadAllObject", path), path, std::move(cb),
                [&](IManageResource& m, LoadAllCb c) { m.LoadAllObject(path, std::move(c), sync); });
}

void ResourceManager::LoadSprite(const std::string& path, LoadSpCb cb, bool sync) {
    Debug("LoadSprite: " + path);
    LoadThrough(Ready("LoadSprite", path), path, std::move(cb),
                [&](IManageResource& m, LoadSpCb c) { m.LoadSprite(path, std::move(c), sync); });
}

void ResourceManager::AddRefCount(const std::string& path, const std::string& assetName) {
    if (auto m = Ready("AddRefCount", path)) m->AddRefCount(path, assetName);
}

void ResourceManager::ReduceRefCount(const std::string& path, const std::string& assetName) {
    if (auto m = Ready("ReduceRefCount", path)) m->ReduceRefCount(path, assetName);
}

void ResourceManager::ReduceRefAll(const std::string& abPath) {
    if (auto m = Ready("ReduceRefAll", abPath)) m->ReduceRefAll(abPath);
}

void ResourceManager::ReleaseUnusedResources() {
    if (auto m = Ready("ReleaseUnusedResources", "")) m->ReleaseUnusedResources();
}

void ResourceManager::ReduceRefCountByPath(const std::string& path) {
    if (auto m = Ready("ReduceRefCountByPath", path)) m->ReduceRefCountByPath(path);
}

void ResourceManager::GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) {
    // Cleared first, so without a back end the caller gets two empty strings, not old values.
    abPath.clear();
    assetName.clear();
    if (auto m = Ready("GetAbPathAndAssetNameByPath", path)) m->GetAbPathAndAssetNameByPath(path, abPath, assetName);
}

bool ResourceManager::HasFile(const std::string& path) {
    auto m = Ready("HasFile", path);
    return m && m->HasFile(path);
}

// ---- holders

std::shared_ptr<AwakeRef> ResourceManager::SleepOwner(const Ref<SceneObject>& obj, const std::string& path,
                                                      const std::string& assetName) {
    if (obj->activeInHierarchy()) return nullptr;
    // Never active, the object reports no destruction: an active ancestor releases for it.
    auto owner = FindParentActivieInHierarchy(obj);
    if (!owner) {
        Warning("can not found activie node in parents. path : " + path + " assetName " + assetName + " obj.Name " +
                obj->name);
        // With A/B/C all inactive, a holder on C goes to B, the direct parent, not to the root A.
        // A root object becomes its own owner.
        owner = obj->parent();
        if (!owner) owner = obj;
    }
    parentTrs = owner->GetComponent<Platform::Transform>();
    return EngineExtend::GetOrAddComponent<AwakeRef>(owner).lock();
}

Ref<SceneObject> ResourceManager::FindParentActivieInHierarchy(const Ref<SceneObject>& obj) {
    // The walk starts at obj itself, so an active obj is its own answer.
    for (auto* o = obj.get(); o; o = o->parentPtr())
        if (o->activeInHierarchy()) return Ref<SceneObject>(o->shared_from_this());
    return {};
}

bool ResourceManager::CheckSceneObject(const Ref<SceneObject>& obj) {
    if (!obj) {
        Error("CheckSceneObject: the scene object is missing");
        return false;
    }
    if (!obj->activeInHierarchy()) {
        Error("CheckSceneObject: the scene object is inactive: " + obj->name);
        return false;
    }
    return true;
}

// ---- names and log lines

std::string ResourceManager::GetABFileMD5Path(const std::string& path) {
    // Every occurrence of the suffix goes, in one pass from the left.
    const std::string suffix = AbManager::BundleNameSuffix();
    std::string plain;
    // An empty suffix would match at the same position forever, as from would never advance.
    if (suffix.empty()) {
        plain = path;
    } else {
        // With suffix ".x", "ui/a.x/b.x" gives "ui/a", then "/b", so plain is "ui/a/b" and the
        // result "_md5+b+" plus the MD5 of "ui/a/b". Joined pieces are not searched again: "a..xx"
        // becomes "a.x".
        size_t from = 0;
        for (size_t at; (at = path.find(suffix, from)) != std::string::npos; from = at + suffix.size())
            plain.append(path, from, at - from);
        plain.append(path, from, std::string::npos);
    }
    auto slash = plain.rfind('/');
    std::string last = slash == std::string::npos ? plain : plain.substr(slash + 1);
    return "_md5+" + last + "+" + OrvaneEngineCore::MD5Utils::GetMD5(plain);
}

void ResourceManager::Debug(const std::string& str) {
    if (SHOW_LOG) Log::Debug(str);
}
void ResourceManager::Info(const std::string& str) {
    if (SHOW_LOG) Log::Info(str);
}
void ResourceManager::Warning(const std::string& str) {
    if (SHOW_LOG) Log::Warning(str);
}
// Not gated by SHOW_LOG, so a call made before the back end is ready is reported even with logging
// off.
void ResourceManager::Error(const std::string& str) { Log::Error(str); }

}  // namespace AssetBundleManager
