/*
 * Loads built-in resources and sprite folders by path, with one record per path that queues
 * callbacks, counts references and steps through load states. A request queues its callback and
 * then calls Load, which starts the work or dispatches at once; a finished load runs
 * InvokeCallbacks, which ends in TryRelease. A callback that wants to keep the asset must
 * therefore add its reference while it runs, or the record is emptied when the dispatch ends.
 * Asynchronous loads share a slot counter: LoadResourceAsync takes a slot, LoadRoutine gives it
 * back, and Update moves waiting records into free slots.
 */
#include "OrvaneClient/Assets/ResManager.h"

#include <vector>

#include "OrvaneClient/Assets/GuardedCall.h"
#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/IO/Resources.h"

namespace AssetBundleManager {

ORVANE_REGISTER(ResManager);

using OrvaneEngineCore::Log;

std::string LoadStateName(LoadState state) {
    switch (state) {
        case LoadState::Unloaded: return "Unloaded";
        case LoadState::Waiting: return "Waiting";
        case LoadState::Loading: return "Loading";
        case LoadState::Loaded: return "Loaded";
        case LoadState::Dispatch: return "Dispatch";
    }
    return std::to_string(static_cast<int32_t>(state));
}

// ---- ResInfo

void ResInfo::Load() {
    switch (State) {
        case LoadState::Unloaded:
            if (mSync)
                LoadSync();
            else
                mResManager->LoadResourceAsync(shared_from_this());
            break;
        case LoadState::Waiting:
            if (mSync) LoadSync();  // it leaves the wait list when its turn comes
            break;
        // Nothing to start in these two states: the running load or dispatch will drain the queue
        // that the new callback has already joined.
        case LoadState::Loading:
        case LoadState::Dispatch:
            break;
        case LoadState::Loaded:
            InvokeCallbacks();
            break;
        default:
            Log::Error("[" + Path + "] invalid state: " + LoadStateName(State));
    }
}

void ResInfo::LoadSync() {
    // Set before the load because OnResourceLoaded turns away a result that arrives in any other
    // state.
    State = LoadState::Loading;
    OnResourceLoaded(Platform::Resources::Load(Path));
}

void ResInfo::OnResourceLoaded(const std::shared_ptr<Platform::Object>& obj) {
    if (!obj) Log::Warning("[" + Path + "] load failed");
    if (State != LoadState::Loading) {
        Log::Error("[" + Path + "] not in loading state");
        return;
    }
    // A null object also counts as loaded: the callbacks run with null, and with no reference held
    // the record then falls back to Unloaded, so a later request tries again.
    mResource = obj;
    State = LoadState::Loaded;
    ResourceManager::Info("Resource loaded: " + Path);
    InvokeCallbacks();
}

void ResInfo::InvokeCallbacks() {
    if (State != LoadState::Loaded) {
        Log::Error("[" + Path + "] InvokeCallbacks before resource is loaded");
        return;
    }
    // While this state is set, a Load from inside a callback starts no second loop; the callback
    // it queued is run by the loop below.
    State = LoadState::Dispatch;
    auto self = shared_from_this();  // a callback may drop the manager's last hold of it
    while (mCbList.Count() > 0) {
        LoadCb cb = mCbList.Dequeue();
        Guarded(cb, mResource, Path);
    }
    // TryRelease does nothing in Dispatch, so the state has to be back at Loaded first.
    State = LoadState::Loaded;
    TryRelease();
}

void ResInfo::AddRefCount() { ++mRefCount; }

void ResInfo::ReduceRefCount() {
    if (mRefCount <= 0) {
        // Logs the value the decrement would have given: at a count of 0 the line shows -1, and
        // the count stays 0.
        Log::Warning("[" + Path + "] invalid refCount: " + std::to_string(mRefCount - 1));
        return;
    }
    --mRefCount;
    TryRelease();
}

// With callbacks still queued the record survives this call, and the test at the end of their
// dispatch decides.
void ResInfo::ReduceRefAllCount() {
    mRefCount = 0;
    TryRelease();
}

void ResInfo::TryRelease() {
    // A dispatch ends with its own test: a callback dropping a reference must not release the
    // record under the dispatch that is running it.
    if (State == LoadState::Dispatch) return;
    if (mCbList.Count() == 0 && mRefCount == 0) Release();
}

// Empties the record but leaves it in the manager's dictionary, where the next request for the
// path finds it and loads again. Clearing mSync lets that request choose its own mode.
void ResInfo::Release() {
    mResource = nullptr;
    mRefCount = 0;
    State = LoadState::Unloaded;
    mSync = false;
    mCbList.Clear();
    ResourceManager::Info("Resource Released: " + Path);
}

// ---- AtlasInfo

void AtlasInfo::Load() {
    switch (State) {
        case LoadState::Dispatch:
            break;
        case LoadState::Loaded:
            InvokeCallbacks();
            break;
        // The folder is read in one blocking call, so an atlas goes from Unloaded to Loaded
        // without passing through Waiting or Loading.
        case LoadState::Unloaded:
            for (auto& sprite : Platform::Resources::LoadAllSprites(Path))
                if (!mSpriteDict.emplace(sprite->name, sprite).second)
                    Log::Warning("[" + Path + "] [" + sprite->name + "] sprite name twice in the folder, the first is kept");
            State = LoadState::Loaded;
            ResourceManager::Info("Atlas loaded: " + Path);
            InvokeCallbacks();
            break;
        default:
            Log::Error("[" + Path + "] invalid state: " + LoadStateName(State));
    }
}

void AtlasInfo::InvokeCallbacks() {
    if (State != LoadState::Loaded) {
        Log::Error("[" + Path + "] InvokeCallbacks before sprites are loaded");
        return;
    }
    State = LoadState::Dispatch;
    while (!mCbDict.empty()) {
        // The names are copied because a callback may add entries to mCbDict during the pass. A
        // callback for "a" that asks for a new name "b" is served by the next turn of the outer
        // loop.
        std::vector<std::string> names;
        for (const auto& [name, queue] : mCbDict) names.push_back(name);
        for (const auto& name : names) {
            auto waiting = mCbDict.find(name);
            if (waiting == mCbDict.end()) continue;
            auto sprite = mSpriteDict.find(name);
            if (sprite == mSpriteDict.end()) {
                // Requests for a name the folder lacks end with this log line; their callbacks are
                // dropped without being run.
                Log::Error("[" + Path + "] [" + name + "] sprite not exist");
                mCbDict.erase(waiting);
                continue;
            }
            // Requests a callback adds for the same name join this queue and run too.
            while (waiting->second.Count() > 0) {
                LoadSpCb cb = waiting->second.Dequeue();
                Guarded(cb, sprite->second, Path);
            }
            mCbDict.erase(name);
        }
    }
    State = LoadState::Loaded;
    TryRelease();
}

void AtlasInfo::AddRefCount() { ++mRefCount; }

void AtlasInfo::ReduceRefCount() {
    if (mRefCount <= 0) {
        Log::Error("[" + Path + "] invalid refCount: " + std::to_string(mRefCount - 1));
        return;
    }
    --mRefCount;
    TryRelease();
}

void AtlasInfo::ReduceRefAllCount() {
    mRefCount = 0;
    TryRelease();
}

void AtlasInfo::TryRelease() {
    if (State == LoadState::Dispatch) return;  // as for ResInfo: the dispatch tests at its end
    if (mCbDict.empty() && mRefCount == 0) Release();
}

void AtlasInfo::Release() {
    mRefCount = 0;
    State = LoadState::Unloaded;
    mCbDict.clear();
    mSpriteDict.clear();
    ResourceManager::Info("Atlas released: " + Path);
}

// ---- ResManager

void ResManager::InitSingleton(const Platform::Ref<Platform::SceneObject>& obj, OrvaneEngineCore::Action successBack) {
    if (Instance) {
        ResourceManager::Error("请检查是否合理，ResManager已经在：" + Instance->gameObject()->name + "初始化过了。");
        return;
    }
    Instance = obj->GetComponent<ResManager>();
    if (!Instance) Instance = obj->AddComponent<ResManager>();
    if (successBack) successBack();
}

void ResManager::LoadAssetBundle(const std::string&, LoadAbCb, bool) {
    throw OrvaneEngineCore::NotImplementedException("The method or operation is not implemented.");
}

void ResManager::LoadObject(const std::string& path, LoadCb cb, bool sync) {
    auto& record = mResDict[path];
    if (!record) record = std::make_shared<ResInfo>(this, path);
    auto keep = record;  // the map may grow while it steps
    // Queued before Load, since a loaded record dispatches inside Load; cb may already have run
    // when this method returns.
    keep->mCbList.Enqueue(std::move(cb));
    // One synchronous request marks the record until its release: a waiting record is then loaded
    // at once, while one already Loading still finishes through its routine.
    keep->Sync(sync);
    keep->Load();
}

void ResManager::LoadAllObject(const std::string& path, LoadAllCb cb, bool) {
    // The callback gets an array object rather than null, and runs before this method returns. It
    // is called without Guarded, so what it raises reaches the caller.
    auto objects = std::make_shared<const ObjectArray>(Platform::Resources::LoadAll(path));
    if (cb) cb(objects, path);
}

void ResManager::LoadSprite(const std::string& path, LoadSpCb cb, bool) {
    // "ui/icons/sword" gives folder "ui/icons" and name "sword"; "sword" alone gives an empty
    // folder and the name "sword".
    const auto slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto& record = mAtlasDict[folder];
    if (!record) record = std::make_shared<AtlasInfo>(folder);
    auto keep = record;
    keep->mCbDict[name].Enqueue(std::move(cb));
    keep->Load();
}

void ResManager::AddRefCount(const std::string& path, const std::string&) {
    // A resource record wins over a sprite folder of the same path. An unknown path is ignored
    // here, whereas the two reducing methods log it.
    if (auto r = mResDict.find(path); r != mResDict.end())
        r->second->AddRefCount();
    else if (auto a = mAtlasDict.find(path); a != mAtlasDict.end())
        a->second->AddRefCount();
}

void ResManager::ReduceRefCount(const std::string& path, const std::string&) {
    if (auto r = mResDict.find(path); r != mResDict.end())
        r->second->ReduceRefCount();
    else if (auto a = mAtlasDict.find(path); a != mAtlasDict.end())
        a->second->ReduceRefCount();
    else
        Log::Error(path + " not exist");
}

void ResManager::ReduceRefAll(const std::string& abPath) {
    if (auto r = mResDict.find(abPath); r != mResDict.end())
        r->second->ReduceRefAllCount();
    else if (auto a = mAtlasDict.find(abPath); a != mAtlasDict.end())
        a->second->ReduceRefAllCount();
    else
        Log::Error(abPath + " not exist");
}

void ResManager::GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) {
    // The path passes through unchanged, which fits the reference methods here: they look records
    // up by path and ignore the asset name.
    abPath = path;
    assetName.clear();
}

void ResManager::LoadResourceAsync(const std::shared_ptr<ResInfo>& record) {
    if (mCurResLoadingCount > maxResLoadingCount) {
        Log::Error("mCurResLoadingCount > maxResLoadingCount");
        return;
    }
    // With the limit at 20, the 20th load takes the last slot and the 21st record waits.
    if (mCurResLoadingCount == maxResLoadingCount) {
        record->State = LoadState::Waiting;
        mResWaitList.Enqueue(record);
        return;
    }
    // Counted before the routine starts, so the loop in Update sees the slot as taken and stops in
    // time.
    ++mCurResLoadingCount;
    StartRoutine(LoadRoutine(record));
}

// The record is taken by value so that the routine keeps it alive across its waits.
Platform::Routine ResManager::LoadRoutine(std::shared_ptr<ResInfo> record) {
    record->State = LoadState::Loading;
    if (ResourceManager::LOAD_DELAY > 0) co_await Platform::WaitRealSeconds(ResourceManager::LOAD_DELAY);
    auto request = Platform::Resources::LoadAsync(record->Path);
    while (!request->isDone()) co_await Platform::NextFrame();
    // The callbacks run before the slot is given back, so a load they request still counts this
    // one as running.
    record->OnResourceLoaded(request->asset());
    OnResourceAsyncLoaded();
}

void ResManager::OnResourceAsyncLoaded() {
    --mCurResLoadingCount;
    if (mCurResLoadingCount < 0) Log::Error("invalid mCurResLoadingCount: " + std::to_string(mCurResLoadingCount));
}

void ResManager::Update() {
    while (mCurResLoadingCount < maxResLoadingCount && mResWaitList.Count() > 0) {
        auto record = mResWaitList.Dequeue();
        // A record loaded synchronously while it waited has left the Waiting state and is dropped
        // here without using a slot. The same test lets a record that was queued twice start only
        // once.
        if (record->State == LoadState::Waiting) LoadResourceAsync(record);
    }
}

}  // namespace AssetBundleManager
