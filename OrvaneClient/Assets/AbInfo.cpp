/*
 * Carries a request for a bundle, or for something inside it, from queueing to answer to release.
 * The callback is queued first, then dependencies and file are asked for; once the file is read
 * and no dependency is outstanding, the queues are served in the order bundle, all assets,
 * sprites, single assets. Bundle, single-asset, load-all and sprite work keep separate states.
 * Callbacks may make new requests while they run, so each is dequeued before it is called and a
 * depth counter holds off release. An unneeded record goes to the manager's bin, whose sweep
 * releases it.
 */
#include "OrvaneClient/Assets/AbInfo.h"

#include <algorithm>

#include "OrvaneClient/Assets/AbManager.h"
#include "OrvaneClient/Assets/GuardedCall.h"
#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace AssetBundleManager {

using OrvaneEngineCore::Log;

namespace {

std::string Md5Name(const std::string& path) {
    return path.find(AbManager::Md5End) != std::string::npos ? path : ResourceManager::Instance()->GetABFileMD5Path(path);
}

std::string Bracket(const std::string& a) { return "[" + a + "]"; }

// Counts a running dispatch so that a release asked from inside a callback waits for its end.
struct DispatchScope {
    // A dispatch nested in another keeps the depth above zero until the outer one ends, and the
    // destructor lowers it even when an exception leaves the scope.
    explicit DispatchScope(int& depth) : depth_(depth) { ++depth_; }
    ~DispatchScope() { --depth_; }
    int& depth_;
};

// The asset's file name without its extension, lower case: how a load-all names it.
std::string LoadAllName(const std::string& assetPath) {
    // Only the last extension goes: "ui/Main/Icon.Big.PNG" becomes "icon.big". Files with the same
    // stem in different folders get the same name.
    auto slash = assetPath.rfind('/');
    std::string name = slash == std::string::npos ? assetPath : assetPath.substr(slash + 1);
    if (auto dot = name.rfind('.'); dot != std::string::npos) name.resize(dot);
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

}  // namespace

// Members are initialised in the order the class declares them, and each of the last three is
// computed from an earlier one, so reordering the declarations would read strings not yet built.
AbInfo::AbInfo(AbManager* manager, std::string path)
    : mAbManager(manager),
      _path(std::move(path)),
      _pathMd5(Md5Name(_path)),
      PathWithSuffix(_path + AbManager::BundleNameSuffix()),
      mFilePath(manager->GetFilePath(PathWithSuffix, true)) {}

const std::string& AbInfo::Path() const { return ResourceManager::IS_BUNDLE_MD5 ? _pathMd5 : _path; }

// A false answer is worked out again on the next call. A null dependency map means the list has
// not been asked for yet, as with a bundle read only as another's dependency; its own requests
// need Step to fill the map first.
bool AbInfo::AbRelated() {
    if (mAbRelated) return true;
    if (AbState != LoadState::Loaded || !mAllDependDict) return mAbRelated = false;
    return mAbRelated = mUnloadedDependCount == 0;
}

bool AbInfo::Dispatching() const { return mDispatchDepth > 0; }

// ---- requests

void AbInfo::Step(bool sync) {
    // Dependencies come before the file because reading may finish inside LoadAb: with no
    // dependency map yet, AbRelated would answer false there and nothing would serve the queues
    // afterwards.
    AbSync(sync);
    InitDependency(sync);
    LoadAb();
}

void AbInfo::LoadAsset(const std::string& assetName, LoadCb cb, bool sync) {
    if (OnAssetBundleLoading) OnAssetBundleLoading(assetName);
    // Queued before Step, as the read can finish and answer the request before Step returns. The
    // sync wish is kept on the asset's record, since TryAllAbsLoaded later passes sync false.
    mAssetCbDict[assetName].Enqueue(std::move(cb));
    GetAssetInfo(assetName)->IsSync(sync);
    Step(sync);
}

void AbInfo::LoadAll(LoadAllCb cb, bool sync) {
    mAllCbList.Enqueue(std::move(cb));
    Step(sync);
}

void AbInfo::LoadSprite(const std::string& spName, LoadSpCb cb, bool sync) {
    mSpCbDict[spName].Enqueue(std::move(cb));
    Step(sync);
}

void AbInfo::Load(LoadAbCb cb, bool sync) {
    mAbCbList.Enqueue(std::move(cb));
    Step(sync);
}

// ---- dependencies

void AbInfo::InitDependency(bool sync) {
    if (mAllDependDict) return;
    // Set before the loop, so the manifest is asked once until Release drops the map. Without a
    // manifest the map stays empty and the bundle counts as having no dependencies.
    mAllDependDict = std::make_unique<std::map<AbInfo*, bool>>();
    mUnloadedDependCount = 0;
    if (!mAbManager->manifest) return;
    const std::string suffix = AbManager::BundleNameSuffix();
    for (std::string name : mAbManager->manifest->GetAllDependencies(PathWithSuffix)) {
        if (!suffix.empty() && name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
            name.resize(name.size() - suffix.size());
        auto dep = mAbManager->GetAbInfo(name, true);
        if (!dep) {
            // No file: the dependant loads without it.
            Log::Error(Bracket(Path()) + " dependency without a bundle file, skipped: " + name);
            continue;
        }
        // Only the dependency's file is asked for, not its own dependency list. LoadAb runs before
        // AddDependency so that a file read within the call is counted at once instead of waited
        // for. The map keeps a bare pointer; the manager owns the record.
        dep->AbSync(sync);
        dep->LoadAb();
        AddDependency(dep.get());
    }
}

// The flag stored per dependency says whether this record holds a reference on it. False means it
// is registered in the dependency's mWaitForMe instead; Release reads the flag to know which of
// the two to undo.
void AbInfo::AddDependency(AbInfo* dep) {
    if (mAllDependDict->count(dep)) {
        Log::Error(Bracket(Path()) + " already has dependency: " + dep->Path());
        return;
    }
    if (dep->AbState == LoadState::Loaded) {
        (*mAllDependDict)[dep] = true;
        dep->AddRefCount(Path());
    } else {
        (*mAllDependDict)[dep] = false;
        dep->WaitForMe(this);
        ++mUnloadedDependCount;
    }
}

// With three dependencies of which one was Loaded at once, mUnloadedDependCount starts at 2; two
// calls here bring it to 1 and then 0, and only then can TryAllAbsLoaded get past AbRelated. The
// checks before the flag flips keep one dependency from being counted twice.
void AbInfo::OnDependLoaded(AbInfo* dep) {
    auto entry = mAllDependDict ? mAllDependDict->find(dep) : decltype(mAllDependDict->end()){};
    if (!mAllDependDict || entry == mAllDependDict->end()) {
        Log::Error(Bracket(Path()) + " doesn't have dependency: " + dep->Path());
        return;
    }
    if (entry->second) {
        Log::Error(Bracket(Path()) + " dependency already loaded: " + dep->Path());
        return;
    }
    if (mUnloadedDependCount <= 0) {
        Log::Error(Bracket(Path()) + " invalid unloadedDependCount: " + std::to_string(mUnloadedDependCount));
        return;
    }
    entry->second = true;
    dep->AddRefCount(Path());
    --mUnloadedDependCount;
    TryAllAbsLoaded();
}

// ---- the bundle file

void AbInfo::LoadAb() {
    // Loading and Dispatch need nothing, as the step already running reaches the newly queued
    // callback itself. Loaded with no bundle is a failed read: it is answered as a failure again
    // and not retried until Release sets the state back to Unloaded. From Unloaded the sync flag
    // makes no difference.
    switch (AbState) {
        case LoadState::Unloaded: LoadAbSync(); break;
        case LoadState::Waiting:
            if (mIsSync) LoadAbSync();
            break;
        case LoadState::Loading:
        case LoadState::Dispatch: break;
        case LoadState::Loaded:
            if (mBundle)
                TryAllAbsLoaded();
            else
                AssetBundleNull();
            break;
        default: Log::Error(Bracket(Path()) + " invalid state: " + LoadStateName(AbState));
    }
}

void AbInfo::LoadAbSync() {
    auto self = shared_from_this();
    switch (AbState) {
        case LoadState::Unloaded:
            // Set before the hook is called, because the hook may answer inside the call and
            // OnAbLoaded accepts a bundle only in Loading.
            AbState = LoadState::Loading;
            if (AbManager::LoadImpl) {
                // The weak pointer lets an answer that comes after the record is gone fall away.
                // The file is read only when the hook reports failure; ok with a null bundle
                // counts as a failed load.
                std::weak_ptr<AbInfo> weak = self;
                AbManager::LoadImpl(PathWithSuffix, [weak](bool ok, std::shared_ptr<Platform::Bundle> bundle) {
                    auto me = weak.lock();
                    if (!me) return;
                    me->OnAbLoaded(ok ? bundle : Platform::Bundle::LoadFromFile(me->mFilePath));
                });
            } else {
                OnAbLoaded(Platform::Bundle::LoadFromFile(mFilePath));
            }
            break;
        case LoadState::Waiting:
            if (!mBundle) {
                Log::Error("AbInfo LoadAbSync, 请提前加载AB包 " + Path());
                break;
            }
            AbState = LoadState::Loading;
            OnAbLoaded(mBundle);
            break;
        default: Log::Error("AbInfo LoadAbSync, " + Path() + ", state: " + LoadStateName(AbState));
    }
}

void AbInfo::OnAbLoaded(const std::shared_ptr<Platform::Bundle>& bundle) {
    if (!bundle) {
        Log::Warning(Bracket(Path()) + " AssetBundle path is Null");
        AssetBundleNull();
        return;
    }
    if (AbState != LoadState::Loading) {
        Log::Error(Bracket(Path()) + " not in loading state: " + LoadStateName(AbState));
        return;
    }
    if (OnAssetBundleLoaded) OnAssetBundleLoaded(bundle);
    mBundle = bundle;
    AbState = LoadState::Loaded;
    ResourceManager::Warning(Bracket(Path()) + " Loaded");
    // By now mBundle and AbState are set, so each dependant finds a loaded bundle and takes its
    // reference. The set is emptied first because OnDependLoaded can run callbacks, and TryRelease
    // refuses while mWaitForMe holds anyone.
    auto waiting = std::move(mWaitForMe);
    mWaitForMe.clear();
    for (AbInfo* dependant : waiting) dependant->OnDependLoaded(this);
    TryAllAbsLoaded();
}

void AbInfo::TryAllAbsLoaded() {
    if (!AbRelated()) return;
    if (!mBundle) {
        // A file that failed: its requests are answered as the failure answers them.
        AssetBundleNull();
        return;
    }
    auto self = shared_from_this();  // a callback may release what holds it
    {
        DispatchScope scope(mDispatchDepth);
        // Dispatch makes a request from inside a callback return from LoadAb at once; the loop
        // tests Count again after each call, so a Load added meanwhile is still served here.
        AbState = LoadState::Dispatch;
        while (mAbCbList.Count() > 0) {
            LoadAbCb cb = mAbCbList.Dequeue();
            Guarded(cb, mBundle, Path());
        }
        AbState = LoadState::Loaded;
    }
    if (mAllCbList.Count() > 0) LoadAllAssets();
    if (!mSpCbDict.empty()) LoadAllSprites();
    // Names are copied because serving one erases its entry from mAssetCbDict, and callbacks may
    // add or finish others.
    std::vector<std::string> names;
    for (const auto& [name, queue] : mAssetCbDict) names.push_back(name);
    for (const auto& name : names) {
        if (!mAssetCbDict.count(name)) continue;  // served meanwhile
        if (mBundle && mBundle->Contains(name)) {
            InnerLoadAsset(name, false);
        } else {
            Log::Warning(Bracket(Path()) + Bracket(name) + " no such asset in bundle");
            OnAssetLoaded(nullptr, name);
        }
    }
}

// Ends a failed read by marking bundle, load-all and sprite work Loaded, so later requests are
// answered too instead of waiting. Bundle and single-asset requests get null, load-all an array of
// whatever the records hold, and sprite requests are dropped uncalled because no sprite is found.
void AbInfo::AssetBundleNull() {
    auto self = shared_from_this();
    AbState = LoadState::Loaded;
    mAllState = LoadState::Loaded;
    mSpState = LoadState::Loaded;
    mAbRelated = true;
    // Dependants that waited for this file go on without it, as those that asked after it failed.
    auto waiting = std::move(mWaitForMe);
    mWaitForMe.clear();
    for (AbInfo* dependant : waiting) dependant->OnDependLoaded(this);
    {
        DispatchScope scope(mDispatchDepth);
        while (mAbCbList.Count() > 0) {
            LoadAbCb cb = mAbCbList.Dequeue();
            Guarded(cb, std::shared_ptr<Platform::Bundle>(), Path());
        }
    }
    if (mAllCbList.Count() > 0) InvokeAllCallbacks();
    if (!mSpCbDict.empty()) InvokeSpriteCallbacks();
    std::vector<std::string> names;
    for (const auto& [name, queue] : mAssetCbDict) names.push_back(name);
    for (const auto& name : names) {
        if (!mAssetCbDict.count(name)) continue;
        GetAssetInfo(name)->State = LoadState::Loaded;
        InvokeCallbacks(name);
    }
}

Platform::Routine AbInfo::LoadAbAsync() {
    // Keeps the record alive across the waits for the next frame. An empty mFilePath is not read
    // and ends in OnAbLoaded with null.
    auto self = shared_from_this();
    AbState = LoadState::Loading;
    const double start = Platform::Time::realtimeSinceStartup();
    std::shared_ptr<Platform::Bundle> bundle;
    if (mFilePath.empty()) {
        Platform::Log::Error("加载错误：" + PathWithSuffix);
    } else {
        auto request = Platform::Bundle::LoadFromFileAsync(mFilePath);
        while (!request->isDone()) co_await Platform::NextFrame();
        if (OnAssetBundleLoadTime)
            OnAssetBundleLoadTime(mFilePath, static_cast<float>(Platform::Time::realtimeSinceStartup() - start));
        bundle = request->assetBundle();
    }
    OnAbLoaded(bundle);
}

// ---- single assets

std::shared_ptr<AssetInfo> AbInfo::GetAssetInfo(const std::string& name) {
    auto& record = mAssetDict[name];
    if (!record) record = std::make_shared<AssetInfo>(this, Path(), name);
    return record;
}

void AbInfo::InnerLoadAsset(const std::string& name, bool sync) {
    auto info = GetAssetInfo(name);
    info->IsSync(sync);
    auto loadNow = [&] {
        if (OnAssetBundleLoading) OnAssetBundleLoading("load " + info->BundleName + " " + info->AssetName);
        info->State = LoadState::Loading;
        OnAssetLoaded(mBundle ? mBundle->LoadAsset(name) : nullptr, name);
    };
    // Loading is set before a result can arrive, since OnAssetLoaded accepts a found asset only in
    // that state. An asynchronous load ends in the manager's Update, and a sync request that finds
    // it in flight does not hurry it. A Loaded asset is served again from the stored one.
    switch (info->State) {
        case LoadState::Unloaded:
            if (info->mSync) {
                loadNow();
            } else {
                info->State = LoadState::Loading;
                info->ABR = mBundle ? mBundle->LoadAssetAsync(name) : nullptr;
                if (info->ABR)
                    mAbManager->LoadAssetAsync(info);
                else
                    OnAssetLoaded(nullptr, name);
            }
            break;
        case LoadState::Waiting:
            if (info->mSync) loadNow();
            break;
        case LoadState::Loading:
        case LoadState::Dispatch: break;
        case LoadState::Loaded: InvokeCallbacks(name); break;
        default: Log::Error(Bracket(Path()) + " " + Bracket(name) + " invalid state: " + LoadStateName(info->State));
    }
}

void AbInfo::OnAssetLoaded(const std::shared_ptr<Platform::Object>& asset, const std::string& name) {
    auto info = GetAssetInfo(name);
    info->ABR = nullptr;
    // A null asset forces Loading so that the failure passes the next check and its callbacks are
    // answered with null. A found asset gets no such help: one that arrives after Release finds
    // Unloaded and is dropped.
    if (!asset) {
        info->State = LoadState::Loading;
        Log::Warning(Bracket(Path()) + Bracket(name) + " load asset failed");
    }
    if (info->State != LoadState::Loading) {
        Log::Error(Bracket(Path()) + " " + Bracket(name) + " not in loading state: " + LoadStateName(info->State));
        return;
    }
    info->Asset = asset;
    info->State = LoadState::Loaded;
    if (asset)
        ResourceManager::Info(Bracket(Path()) + " " + Bracket(name) + " Asset(" +
                              std::to_string(std::hash<const void*>{}(asset.get())) + ") Loaded");
    InvokeCallbacks(name);
}

void AbInfo::InvokeCallbacks(const std::string& name) {
    auto info = GetAssetInfo(name);
    if (info->State != LoadState::Loaded) {
        Log::Error(Bracket(Path()) + " " + Bracket(name) + " InvokeCallbacks before asset is loaded");
        return;
    }
    auto self = shared_from_this();
    {
        DispatchScope scope(mDispatchDepth);
        info->State = LoadState::Dispatch;
        // Requests a callback adds for the same name join this queue and run too.
        for (auto queue = mAssetCbDict.find(name); queue != mAssetCbDict.end() && queue->second.Count() > 0;
             queue = mAssetCbDict.find(name)) {
            // Taken out before the call, so a nested run over the same name cannot call it twice;
            // the queue is looked up again each round because such a run may erase it.
            LoadCb cb = queue->second.Dequeue();
            Guarded(cb, info->Asset, Path());
        }
        // An empty queue left in the map would still make TryRelease refuse.
        mAssetCbDict.erase(name);
        info->State = LoadState::Loaded;
    }
    // Ticks this name off a running load-all, whether it loaded or failed. With a, b and c
    // outstanding, a and b change nothing more, and c empties the set and answers the load-all.
    if (mAllState == LoadState::Loading && mUnloadedAssetDict.erase(name) > 0 && mUnloadedAssetDict.empty()) {
        mAllState = LoadState::Loaded;
        InvokeAllCallbacks();
    }
    // Nothing is unloaded here: unless a callback took a reference with AddRefCount or other work
    // is queued, the bundle goes to the bin.
    TryRelease(false);
}

// ---- load-all

void AbInfo::LoadAllAssets() {
    switch (mAllState) {
        case LoadState::Unloaded: {
            mAllState = LoadState::Loading;
            std::vector<std::string> names;
            for (const auto& path : mBundle->GetAllAssetNames()) names.push_back(LoadAllName(path));
            // The set is complete before the first load starts. Filled one name at a time, a
            // synchronous load of the first would empty it and answer the load-all with the others
            // still missing.
            mUnloadedAssetDict.insert(names.begin(), names.end());
            if (names.empty()) {
                // Nothing to wait for: answered at once with the empty array.
                mAllState = LoadState::Loaded;
                InvokeAllCallbacks();
                break;
            }
            for (const auto& name : names) InnerLoadAsset(name, mIsSync);
            break;
        }
        case LoadState::Loading:
        case LoadState::Dispatch: break;
        case LoadState::Loaded: InvokeAllCallbacks(); break;
        default: Log::Error(Bracket(Path()) + " load all invalid state");
    }
}

void AbInfo::InvokeAllCallbacks() {
    if (mAllState != LoadState::Loaded) {
        Log::Error(Bracket(Path()) + " InvokeAllCallbacks before all assets are loaded");
        return;
    }
    auto self = shared_from_this();
    {
        DispatchScope scope(mDispatchDepth);
        mAllState = LoadState::Dispatch;
        // Built once and shared by the queued callbacks. It follows the name order of mAssetDict,
        // holds null for assets that failed and includes assets asked for singly.
        auto all = std::make_shared<ObjectArray>();
        for (const auto& [name, record] : mAssetDict) all->push_back(record->Asset);
        std::shared_ptr<const ObjectArray> array = all;
        while (mAllCbList.Count() > 0) {
            LoadAllCb cb = mAllCbList.Dequeue();
            Guarded(cb, array, Path());
        }
        mAllState = LoadState::Loaded;
    }
    TryRelease(false);
}

// ---- sprites

void AbInfo::LoadAllSprites() {
    switch (mSpState) {
        case LoadState::Unloaded:
            if (mIsSync) {
                mSpState = LoadState::Loading;
                auto sprites = mBundle->LoadAllSprites();
                OnAllSpritesLoaded(sprites.empty() ? nullptr : &sprites);
            } else {
                mAbManager->StartRoutine(LoadSpritesRoutine());
            }
            break;
        case LoadState::Loading:
        case LoadState::Dispatch: break;
        case LoadState::Loaded: InvokeSpriteCallbacks(); break;
        default: Log::Error(Bracket(Path()) + " load sprite invalid state: " + LoadStateName(mSpState));
    }
}

Platform::Routine AbInfo::LoadSpritesRoutine() {
    auto self = shared_from_this();
    mSpState = LoadState::Loading;
    auto request = mBundle ? mBundle->LoadAllSpritesAsync() : nullptr;
    while (request && !request->isDone()) co_await Platform::NextFrame();
    co_await Platform::NextFrame();
    std::vector<std::shared_ptr<Platform::Sprite>> sprites;
    if (request)
        for (const auto& obj : request->allAssets())
            if (auto sprite = std::dynamic_pointer_cast<Platform::Sprite>(obj)) sprites.push_back(std::move(sprite));
    OnAllSpritesLoaded(sprites.empty() ? nullptr : &sprites);
}

void AbInfo::OnAllSpritesLoaded(const std::vector<std::shared_ptr<Platform::Sprite>>* sprites) {
    if (!sprites) {
        Log::Error(Bracket(Path()) + " sprites load failed");
        // Without a result the requests are still answered (dropped) and the bundle can go.
        if (mSpState == LoadState::Loading) {
            mSpState = LoadState::Loaded;
            InvokeSpriteCallbacks();
        }
        return;
    }
    if (mSpState != LoadState::Loading) {
        Log::Error(Bracket(Path()) + " sprites not in loading state: " + LoadStateName(mSpState));
        return;
    }
    StoreSprites(*sprites);
    mSpState = LoadState::Loaded;
    InvokeSpriteCallbacks();
}

// "Icon_A" and "icon_a" both get the key "icon_a". Requests are looked up by the name as given, so
// it must arrive in lower case, as AbManager::LoadSprite passes it.
void AbInfo::StoreSprites(const std::vector<std::shared_ptr<Platform::Sprite>>& sprites) {
    for (const auto& sprite : sprites) {
        std::string key = sprite->name;
        std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        auto [at, added] = mSpriteDict.emplace(key, sprite);
        if (!added)
            Log::Warning(Bracket(Path()) + " sprites " + Bracket(at->second->name) + " and " + Bracket(sprite->name) +
                         " share a name, the first is kept");
    }
}

void AbInfo::InvokeSpriteCallbacks() {
    if (mSpState != LoadState::Loaded) {
        Log::Error(Bracket(Path()) + " InvokeSpriteCallbacks before sprites are loaded");
        return;
    }
    auto self = shared_from_this();
    {
        DispatchScope scope(mDispatchDepth);
        mSpState = LoadState::Dispatch;
        // The outer loop picks up names that callbacks add while a round runs. A name with no
        // sprite must be erased too: its callbacks are dropped uncalled, and leaving it would keep
        // the loop going forever.
        while (!mSpCbDict.empty()) {
            std::vector<std::string> names;
            for (const auto& [name, queue] : mSpCbDict) names.push_back(name);
            for (const auto& name : names) {
                auto waiting = mSpCbDict.find(name);
                if (waiting == mSpCbDict.end()) continue;
                auto sprite = mSpriteDict.find(name);
                if (sprite == mSpriteDict.end()) {
                    Log::Error(Bracket(Path()) + " " + Bracket(name) + " sprite not exist");
                    mSpCbDict.erase(waiting);
                    continue;
                }
                while (waiting->second.Count() > 0) {
                    LoadSpCb cb = waiting->second.Dequeue();
                    Guarded(cb, sprite->second, Path());
                }
                mSpCbDict.erase(name);
            }
        }
        mSpState = LoadState::Loaded;
    }
    TryRelease(false);
}

// ---- references and release

void AbInfo::AddRefCount(const std::string& assetName) {
    // The name goes only into the log; the count does not record who holds a reference.
    // OnAssetBundleRef fires on the way up at 100, 200 and so on.
    ++mRefCount;
    ResourceManager::Info(Bracket(Path()) + "(" + assetName + ") ++ to " + std::to_string(mRefCount));
    if (mRefCount % 100 == 0 && OnAssetBundleRef) OnAssetBundleRef(Path(), mRefCount);
}

void AbInfo::ReduceRefCount(const std::string& assetName) {
    // Stopping at zero matters: TryRelease needs exactly 0, so a negative count would keep the
    // bundle loaded.
    if (mRefCount <= 0) {
        Log::Warning(Bracket(Path()) + " invalid refCount: " + std::to_string(mRefCount - 1));
        return;
    }
    --mRefCount;
    ResourceManager::Info(Bracket(Path()) + "(" + assetName + ")-- to " + std::to_string(mRefCount));
    if (mRefCount == 0) TryRelease(false);
}

void AbInfo::ReduceRefAllCount() {
    mRefCount = 0;
    TryRelease(false);
}

void AbInfo::TryRelease(bool bImmediate) {
    // Queued work, waiting dependants or references end the attempt. Nothing is remembered, so a
    // new attempt has to come once they are gone.
    if (!mAssetCbDict.empty() || !mSpCbDict.empty() || mAllCbList.Count() > 0 || mAbCbList.Count() > 0 ||
        !mWaitForMe.empty() || mRefCount != 0)
        return;
    if (bImmediate && !Dispatching()) {
        Release();
        return;
    }
    // Never released under a running dispatch: the bundle goes (back) to the bin instead.
    mAbManager->AddToRecycleBin(Path());
    ResourceManager::Info(Bracket(Path()) + " add to dustbin");
}

// Callbacks still queued are dropped without a call; TryRelease comes here only when the queues
// are empty.
void AbInfo::Release() {
    auto self = shared_from_this();
    if (mBundle) mBundle->Unload(true);
    mBundle = nullptr;
    AbState = LoadState::Unloaded;
    mIsSync = false;
    for (auto& [name, record] : mAssetDict) record->Release();
    mRefCount = 0;
    mWaitForMe.clear();
    // Moved out first, so this record is already without dependencies while they are told. One
    // that drops to zero goes to the bin, not straight to Release: if A held the only reference on
    // B, releasing A leaves B to a later sweep.
    auto depends = std::move(mAllDependDict);
    mAllDependDict = nullptr;
    mAbRelated = false;
    mUnloadedDependCount = 0;
    if (depends)
        for (auto& [dep, counted] : *depends) {
            if (counted)
                dep->ReduceRefCount(Path());
            else
                dep->WaitNoLonger(this);
        }
    mAssetCbDict.clear();
    mAllCbList.Clear();
    mUnloadedAssetDict.clear();
    mSpCbDict.clear();
    mSpriteDict.clear();
    mAbCbList.Clear();
    mAllState = LoadState::Unloaded;
    mSpState = LoadState::Unloaded;
    ResourceManager::Warning(Bracket(Path()) + " released");
}

}  // namespace AssetBundleManager
