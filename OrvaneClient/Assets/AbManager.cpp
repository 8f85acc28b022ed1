/*
 * Finds bundle files, turns asset paths into bundle and asset names, and owns the records that
 * load. Start-up is a chain: manifest bundle, list of packaged files, in MD5 mode the map from
 * digests to bundles, then the caller's callback; each step tries its hook, if set, before reading
 * a file. Load requests look up or create the record and pass the callback on, or answer null at
 * once when no file is found. Each frame, finished asset loads go back to their records, and
 * bundles whose time in the bin is up are released if still unneeded.
 */
#include "OrvaneClient/Assets/AbManager.h"

#include <algorithm>
#include <filesystem>

#include "OrvaneClient/Assets/ResourceManager.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Compress/MD5Utils.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/IO/SafePath.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/Time.h"

namespace AssetBundleManager {

ORVANE_REGISTER(AbManager);

using OrvaneEngineCore::Log;
using Platform::SafePath;

namespace {

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

bool EndsWith(const std::string& s, const std::string& end) {
    // An empty end never matches; otherwise, with no suffix in use, Direct would take every path
    // for a bundle name.
    return !end.empty() && s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

std::string WithoutSuffix(std::string name) {
    const std::string suffix = AbManager::BundleNameSuffix();
    if (EndsWith(name, suffix)) name.resize(name.size() - suffix.size());
    return name;
}

// Splits at every `sep`, empty pieces kept.
std::vector<std::string> Split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(sep, from)) != std::string::npos; from = at + 1) parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

// The file `name` under `root`, when the root is set and the name stays beneath it.
std::optional<std::filesystem::path> Under(const std::string& root, const std::string& name) {
    if (root.empty()) return std::nullopt;
    return SafePath::Join(root, name);
}

std::string Url(int platform, const std::string& path) { return (platform == 3 ? "file://" : "") + path; }

}  // namespace

// ---- the name tree

BundleNode* BundleNode::FindChild(const std::string& child) const {
    if (!children) return nullptr;
    auto it = children->find(child);
    return it == children->end() ? nullptr : it->second.get();
}

// A name already present returns its node, so bundles with a common folder share it. The
// unique_ptr keeps the returned pointer valid when the map grows.
BundleNode* BundleNode::AddChild(const std::string& child) {
    if (!children) children = std::make_unique<std::unordered_map<std::string, std::unique_ptr<BundleNode>>>();
    auto& node = (*children)[child];
    if (!node) node = std::make_unique<BundleNode>(child);
    return node.get();
}

// The bundle "ui/icons" becomes root, ui, icons. Nodes carry no mark of where a bundle name ends.
// With no manifest the tree is only its root, and walks through it find nothing.
void BundleNameProvider::Init(std::shared_ptr<Platform::BundleManifest> manifest) {
    mManifest = std::move(manifest);
    mRootNode = std::make_unique<BundleNode>("root");
    if (!mManifest) return;
    for (const auto& bundle : mManifest->GetAllAssetBundles()) {
        BundleNode* node = mRootNode.get();
        for (const auto& part : Split(WithoutSuffix(bundle), '/')) node = node->AddChild(part);
    }
}

// fileName is set whether or not a bundle is found, and keeps its extension. A path that ends in
// the suffix is the bundle itself and is returned with it. In MD5 mode the digest is taken without
// the extension: for "ui/star.png", that of "ui/star".
bool BundleNameProvider::Direct(const std::string& path, std::string& bundleName, std::string& fileName) const {
    auto slash = path.rfind('/');
    fileName = slash == std::string::npos ? path : path.substr(slash + 1);
    bundleName.clear();
    if (EndsWith(path, AbManager::BundleNameSuffix())) {
        bundleName = path;
        return true;
    }
    if (ResourceManager::IS_BUNDLE_MD5 && asset2ABName) {
        auto dot = path.rfind('.');
        auto digest = OrvaneEngineCore::MD5Utils::GetMD5(dot == std::string::npos ? path : path.substr(0, dot));
        if (auto it = asset2ABName->find(digest); it != asset2ABName->end()) {
            bundleName = it->second;
            return true;
        }
    }
    return false;
}

void BundleNameProvider::GetBundleName(const std::string& path, std::string& bundleName, std::string& fileName,
                                       bool useLog) const {
    if (Direct(path, bundleName, fileName)) return;
    // Walks down as far as the path matches. With a bundle "ui/icons", "ui/icons/star.png" gives
    // "ui/icons" and the file name "star.png", while "ui/other.png" gives just "ui". A non-empty
    // result is thus a known prefix; whether a file exists is settled later in GetAbInfo.
    const BundleNode* node = mRootNode.get();
    for (const auto& part : Split(path, '/')) {
        const BundleNode* child = node->FindChild(part);
        if (!child) break;
        bundleName += child->name + "/";
        node = child;
    }
    if (bundleName.empty() && useLog) Platform::Log::Error("找不到ab文件信息:" + SafePath::Printable(path));
    while (!bundleName.empty() && bundleName.back() == '/') bundleName.pop_back();
}

void BundleNameProvider::TryGetBundleNameWithMd5(const std::string& path, std::string& bundleName, std::string& fileName,
                                                 bool) const {
    Direct(path, bundleName, fileName);
}

// ---- start

void AbManager::InitSingleton(const Platform::Ref<Platform::SceneObject>& obj, int platform,
                              OrvaneEngineCore::Action successBack) {
    // successBack is passed on only when this call adds the component. A second call, or an object
    // that already has one, returns without running it.
    if (m_ins) {
        ResourceManager::Error("请检查是否合理，AssetManager已经在：" + m_ins->gameObject()->name + "初始化过了。");
        return;
    }
    m_ins = obj->GetComponent<AbManager>();
    if (m_ins) return;
    m_ins = obj->AddComponent<AbManager>();
    m_ins->Init(platform, std::move(successBack), nullptr);
}

std::shared_ptr<Platform::Bundle> AbManager::ReadManifestBundle() {
    auto file = GetFilePath(MANIFEST_NAME, true);
    return file.empty() ? nullptr : Platform::Bundle::LoadFromFile(file);
}

void AbManager::Init(int platform, OrvaneEngineCore::Action successBack, std::shared_ptr<Platform::Bundle> initBundle) {
    // A loaded manifest ends the call without running successBack. The hook's bundle is preferred,
    // then initBundle, then the local file; without a hook the first choice falls away.
    if (manifest) return;
    if (LoadImpl) {
        // The hook may answer after the component is gone, so its callback holds a Ref and tests
        // it before use.
        Platform::Ref<AbManager> self(std::static_pointer_cast<AbManager>(self_.lock()));
        LoadImpl(MANIFEST_NAME, [self, platform, successBack, initBundle](bool ok, std::shared_ptr<Platform::Bundle> bundle) {
            if (!self) return;
            self->OnManifestBundle(platform, successBack,
                                   ok && bundle ? bundle : initBundle ? initBundle : self->ReadManifestBundle());
        });
        return;
    }
    OnManifestBundle(platform, std::move(successBack), initBundle ? initBundle : ReadManifestBundle());
}

void AbManager::OnManifestBundle(int platform, OrvaneEngineCore::Action successBack, std::shared_ptr<Platform::Bundle> bundle) {
    auto loaded = bundle ? std::dynamic_pointer_cast<Platform::BundleManifest>(bundle->LoadAsset(Platform::BundleManifest::kAssetName))
                         : nullptr;
    if (!loaded) {
        if (bundle) bundle->Unload(false);
        // Start-up stops here without running successBack, since both the name tree and the
        // dependency lists come from the manifest.
        throw OrvaneEngineCore::InvalidOperationException("AbManager: the manifest bundle " + MANIFEST_NAME +
                                                          (bundle ? " holds no manifest" : " could not be read"));
    }
    ResourceManager::Info("OnManifestLoaded 1: " + std::to_string(platform));
    ResourceManager::Info(std::string("OnManifestLoaded 2: ") + (LoadTextImpl ? "False" : "True"));
    manifest = loaded;
    mBundleNameProvider.Init(manifest);
    // Passes false where AbInfo::Release passes true, as the manifest taken from the bundle stays
    // in use.
    bundle->Unload(false);

    // Captures a bare this, so the hook's callback must test self before it calls readFile.
    auto readFile = [this, platform, successBack] { StartRoutine(ReadLocalAssetsInfo(platform, successBack)); };
    if (!LoadTextImpl) {
        readFile();
        return;
    }
    Platform::Ref<AbManager> self(std::static_pointer_cast<AbManager>(self_.lock()));
    LoadTextImpl(LOCALASSETS, [self, platform, successBack, readFile](bool ok, std::string text) {
        if (!self) return;
        if (!ok) {
            readFile();
            return;
        }
        self->m_localAssetsHash = std::make_unique<std::set<std::string>>(ParseLocalAssetsInfo(text));
        self->OnLocalAssetsInfoLoad(platform, successBack);
    });
}

Platform::Routine AbManager::ReadLocalAssetsInfo(int platform, OrvaneEngineCore::Action successBack) {
    const std::string url = Url(platform, Platform::Application::streamingAssetsPath() + "/" + LOCALASSETS);
    auto request = Platform::WebRequest::Get(url);
    request->Send();
    co_await Platform::WaitFor(request);
    // From here the set is no longer null, which changes GetFilePath: a null set accepts any name
    // as packaged, an empty one accepts none. After a failed read, start-up goes on and only the
    // resource roots and the patch hook can supply files.
    m_localAssetsHash = std::make_unique<std::set<std::string>>();
    if (request->error().empty()) {
        *m_localAssetsHash = ParseLocalAssetsInfo(request->text());
        ResourceManager::Info("m_localAssetsHashCount:" + std::to_string(m_localAssetsHash->size()));
    } else {
        ResourceManager::Info("读取本地文件列表信息出错:" + url);
        ResourceManager::Info("读取本地文件列表信息出错:" + request->error());
    }
    OnLocalAssetsInfoLoad(platform, successBack);
}

void AbManager::OnLocalAssetsInfoLoad(int platform, OrvaneEngineCore::Action successBack) {
    ResourceManager::Info(std::string("to call OnLocalAssetsInfoLoad: ") + (ResourceManager::IS_BUNDLE_MD5 ? "True" : "False"));
    if (!ResourceManager::IS_BUNDLE_MD5) {
        if (successBack) successBack();
        return;
    }
    ResourceManager::Info("OnLocalAssetsInfoLoad: ");
    auto readFile = [this, platform, successBack] { StartRoutine(LoadAsset2ABName(platform, successBack)); };
    if (!LoadTextImpl) {
        readFile();
        return;
    }
    Platform::Ref<AbManager> self(std::static_pointer_cast<AbManager>(self_.lock()));
    LoadTextImpl(ASSET2ABNAME, [self, successBack, readFile](bool ok, std::string text) {
        if (!self) return;
        if (!ok) {
            readFile();
            return;
        }
        self->asset2ABName = ParseAsset2ABName(text);
        if (successBack) successBack();
    });
}

Platform::Routine AbManager::LoadAsset2ABName(int platform, OrvaneEngineCore::Action successBack) {
    ResourceManager::Info("IEnumerator LoadAsset2ABName ");
    std::string url;
    // A copy under the hot-update root wins over the packaged one; its absence is an ordinary case
    // and is not logged.
    if (auto [present, path] = IsHotFixPathHave(ASSET2ABNAME, false); present) {
        url = Url(platform, path);
        ResourceManager::Error("热更路径加载 asset 2 ab name : " + url + " ");
    } else {
        url = Url(platform, Platform::Application::streamingAssetsPath() + "/" + ASSET2ABNAME);
    }
    auto request = Platform::WebRequest::Get(url);
    request->Send();
    co_await Platform::WaitFor(request);
    // On failure asset2ABName keeps what it held, and successBack still runs.
    if (request->error().empty()) {
        asset2ABName = ParseAsset2ABName(request->text());
        ResourceManager::Info("LoadAsset2ABName ok:" + std::to_string(asset2ABName.size()));
    } else {
        ResourceManager::Info("读取资源ab名字映射信息出错:" + request->error());
    }
    if (successBack) successBack();
}

// ---- catalogues

std::set<std::string> AbManager::ParseLocalAssetsInfo(const std::string& text) {
    // Lines are split at the newline alone and nothing is trimmed, so an entry must equal the name
    // GetFilePath looks up exactly.
    auto lines = Split(text, '\n');
    return std::set<std::string>(lines.begin(), lines.end());
}

std::unordered_map<std::string, std::string> AbManager::ParseAsset2ABName(const std::string& text) {
    ResourceManager::Info("ParseAsset2ABName: ");
    std::unordered_map<std::string, std::string> map;
    // The text "[ui/icons;k1|k2[fx/fire;k2|k3" gives k1 and k2 to ui/icons and only k3 to fx/fire,
    // as k2 is already taken. A record without exactly one ';' or without keys is skipped.
    auto records = Split(text, '[');
    for (size_t i = 1; i < records.size(); ++i) {  // the text before the first '[' is not a record
        auto parts = Split(records[i], ';');
        if (parts.size() != 2 || parts[1].empty()) continue;
        for (const auto& key : Split(parts[1], '|'))
            if (!key.empty()) map.emplace(key, parts[0]);  // a key keeps its first bundle
    }
    return map;
}

// ---- files and records

std::string AbManager::GetFilePath(const std::string& path, bool useLog) {
    // Lower-casing precedes the MD5 mapping, so the mapped name does not depend on the caller's
    // spelling. The order is RESROOT, RESROOTZIP, package, patch hook; files in the first two must
    // exist on disk, while a packaged one need only be listed.
    std::string name = Lower(path);
    if (ResourceManager::IS_BUNDLE_MD5) name = ResourceManager::Instance()->GetABFileMD5Path(name);
    const std::string packaged = Platform::Application::streamingAssetsPath();
    std::string message;
    if (!SafePath::IsSafeRelative(name)) {
        // A name that would leave its root is a file that is not there.
        message = "本地没有不存在这个资源，资源服务器下载回调null" + SafePath::Printable(packaged + "/" + name);
    } else {
        std::error_code ec;
        for (const std::string* root : {&RESROOT, &RESROOTZIP})
            if (auto file = Under(*root, name); file && std::filesystem::exists(*file, ec)) return file->string();
        // Until the list is loaded any name passes, which lets the manifest itself be found at
        // start-up.
        if (!m_localAssetsHash || m_localAssetsHash->count(name))
            if (auto file = Under(packaged, name)) return file->string();
        if (GetPatchWithAABFunc) {
            if (auto file = GetPatchWithAABFunc(name); !file.empty()) return file;
            message = "aabpack也没有这个资源" + name;
        } else {
            message = "本地没有不存在这个资源，资源服务器下载回调null" + packaged + "/" + name;
        }
    }
    if (useLog) ResourceManager::Error(message);
    return "";
}

// Neither lower-cases nor maps the name, unlike GetFilePath. A path comes back even when the file
// is absent, so callers must look at the bool.
std::pair<bool, std::string> AbManager::IsHotFixPathHave(const std::string& path, bool useLog) {
    std::error_code ec;
    auto file = Under(RESROOT, path);
    const bool present = file && std::filesystem::exists(*file, ec);
    if (!present && useLog) ResourceManager::Error("not under the hot-update root: " + SafePath::Printable(RESROOT + path));
    return {present, file ? file->string() : RESROOT + path};
}

void AbManager::Store(const std::shared_ptr<AbInfo>& info) {
    mAbDict[info->_path] = info;
    // The name callbacks receive in MD5 mode reaches the record too.
    if (ResourceManager::IS_BUNDLE_MD5 && info->_pathMd5 != info->_path) mAbDict.emplace(info->_pathMd5, info);
}

std::shared_ptr<AbInfo> AbManager::GetAbInfo(const std::string& abPath, bool create) {
    // "UI/Icons" and "ui/icons", with or without the suffix, reach the same record.
    const std::string key = WithoutSuffix(Lower(abPath));
    if (auto it = mAbDict.find(key); it != mAbDict.end()) return it->second;
    if (!create) {
        ResourceManager::Error(key + "(AB) not exist");
        return nullptr;
    }
    auto info = std::make_shared<AbInfo>(this, key);
    // A record without a file is not stored, so a later request looks for the file afresh.
    if (info->IsErrorLoadPath()) return nullptr;
    Store(info);
    return info;
}

// ---- the back-end operations

void AbManager::LoadObject(const std::string& path, LoadCb cb, bool sync) {
    std::string bundle, asset;
    GetBundleName(Lower(path), bundle, asset, true);
    LoadObject(bundle, asset, std::move(cb), sync);
}

void AbManager::LoadObject(const std::string& abPath, const std::string& assetName, LoadCb cb, bool sync) {
    if (auto info = GetAbInfo(abPath, true)) {
        info->LoadAsset(assetName, std::move(cb), sync);
        return;
    }
    Platform::Log::Error("当前资源本地没有:" + SafePath::Printable(abPath) + "******" + SafePath::Printable(assetName));
    // Answered within the call; the second argument is the name as asked, not a record's Path as
    // on the normal route.
    if (cb) cb(nullptr, abPath);
}

void AbManager::LoadAssetBundle(const std::string& path, LoadAbCb cb, bool sync) {
    if (auto info = GetAbInfo(Lower(path), true))
        info->Load(std::move(cb), sync);
    else if (cb)
        cb(nullptr, path);
}

void AbManager::LoadAllObject(const std::string& path, LoadAllCb cb, bool sync) {
    if (auto info = GetAbInfo(Lower(path), true))
        info->LoadAll(std::move(cb), sync);
    else if (cb)
        cb(nullptr, path);
}

void AbManager::LoadSprite(const std::string& path, LoadSpCb cb, bool sync) {
    const std::string lower = Lower(path);
    std::string bundle, sprite;
    if (ResourceManager::IS_BUNDLE_MD5) {
        // The map may know the sprite's own path or only the folder around it: for "ui/icons/star"
        // the second try is "ui/icons". The sprite name stays that of the first call, so the
        // second one's file name is discarded.
        TryGetBundleNameWithMd5(lower, bundle, sprite, false);
        if (bundle.empty()) {
            std::string ignored;
            auto slash = lower.rfind('/');
            TryGetBundleNameWithMd5(slash == std::string::npos ? lower : lower.substr(0, slash), bundle, ignored, false);
        }
    } else {
        GetBundleName(lower, bundle, sprite, false);
    }
    if (!bundle.empty())
        if (auto info = GetAbInfo(bundle, true)) {
            info->LoadSprite(sprite, std::move(cb), sync);
            return;
        }
    if (cb) cb(nullptr, path);
}

void AbManager::AddRefCount(const std::string& path, const std::string& assetName) {
    // With create false, an unknown bundle is logged and nothing is loaded, so references count
    // only on records that exist.
    if (auto info = GetAbInfo(path, false)) info->AddRefCount(assetName);
}

void AbManager::ReduceRefCount(const std::string& path, const std::string& assetName) {
    if (auto info = GetAbInfo(path, false)) info->ReduceRefCount(assetName);
}

void AbManager::ReduceRefAll(const std::string& abPath) {
    if (auto info = GetAbInfo(abPath, false)) info->ReduceRefAllCount();
}

void AbManager::ReduceRefCountByPath(const std::string& path) {
    if (path.empty()) return;
    std::string bundle, asset;
    GetBundleName(Lower(path), bundle, asset, true);
    ReduceRefCount(bundle, asset);
}

void AbManager::GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) {
    GetBundleName(Lower(path), abPath, assetName, true);
}

bool AbManager::HasFile(const std::string& path) {
    std::string bundle, asset;
    GetBundleName(Lower(path), bundle, asset, true);
    // Tells whether the bundle's file can be located, not whether the bundle holds the asset.
    return !bundle.empty() && !GetFilePath(bundle + BundleNameSuffix(), true).empty();
}

// ---- each frame and the bin

void AbManager::Update() {
    // Count is read again each round because callbacks run from here may start new loads, and an
    // entry is taken off before OnAssetLoaded so that they meet a list without it. With A, B and C
    // waiting and A done, C takes slot 0 and B is checked next.
    for (int i = 0; i < m_loadingAssetInfoD.Count(); ++i) {
        auto info = m_loadingAssetInfoD[i];
        if (!info->ABR || !info->ABR->isDone()) continue;
        auto asset = info->ABR->asset();
        m_loadingAssetInfoD.QuickRemoveAt(i);  // the last entry moves here and waits for the next frame
        info->MyAbInfo()->OnAssetLoaded(asset, info->AssetName);
    }
    TryReleaseUnusedAssets();
}

// The expiry is a point on the mCheckElapsed clock: added at 100 with a recycleLife of 30, the
// bundle is due from 130. An entry already there is left as it is, so asking again at 110 does not
// extend it.
void AbManager::AddToRecycleBin(const std::string& name) { mAbRecycleBin.emplace(name, mCheckElapsed + recycleLife); }

void AbManager::TryReleaseUnusedAssets() {
    // Unscaled time keeps this clock independent of the game's time scale. Sweeps come at least
    // checkLifeInterval apart, so a bundle can outstay its expiry by about that long.
    mCheckElapsed += static_cast<float>(Platform::Time::unscaledDeltaTime());
    if (mCheckElapsed - mLastCheckTime < checkLifeInterval) return;
    mLastCheckTime = mCheckElapsed;
    // Names are collected first because TryRelease can add to the bin, which must not happen while
    // it is being walked.
    for (const auto& [name, expiry] : mAbRecycleBin)
        if (expiry <= mCheckElapsed) m_toRemove.push_back(name);
    for (const auto& name : m_toRemove) {
        // Erased before TryRelease, which may put the name back with a new expiry when a dispatch
        // is running. It also checks the need again, so a bundle taken up since stays loaded and
        // simply leaves the bin.
        mAbRecycleBin.erase(name);
        if (auto info = GetAbInfo(name, false)) info->TryRelease(true);
    }
    m_toRemove.clear();
}

void AbManager::ClearRecycleBin() {
    // Walks a moved-out copy because releasing a bundle can put its dependencies in the bin. Those
    // wait there for a later sweep, so the bin may not be empty afterwards.
    auto bin = std::move(mAbRecycleBin);
    mAbRecycleBin.clear();
    for (const auto& [name, expiry] : bin)
        if (auto info = GetAbInfo(name, false)) info->TryRelease(true);
}

}  // namespace AssetBundleManager
