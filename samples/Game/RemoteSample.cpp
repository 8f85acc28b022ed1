// The sample game's remote packages: once the application object is up, the launcher's
// remote-package record (switched on) goes into the package manager's settings, the catalogue is
// fetched, and the bundle back end loads one asset of a single and one of a packed package
// through the manager; then the catalogue's group "sample" downloads the rest of its tree. Off
// (nothing logged) while the record is not switched on.
#include "samples/Game/RemoteSample.h"

#include <memory>
#include <string>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneClient/Assets/AbManager.h"
#include "Platform/IO/Resources.h"
#include "Platform/Threads/Log.h"
#include "Remotepackage/Package/PackageGroup.h"
#include "Remotepackage/Package/PackageManager.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"
#include "Root/launcher/LaunchConfigration.h"

namespace SampleGame {

namespace {

using Remotepackage::PackageManager;
using AssetBundleManager::AbManager;

// Asset of the single package, then assets of the packed one: bundle, asset name.
const std::pair<const char*, const char*> kLoads[] = {{"remote/notes", "Notes"}, {"remote/banner", "Banner"}};

void LogDebugInfo(const std::shared_ptr<PackageManager>& manager) {
    Platform::Log::Info("RemoteSample: debug info\n" + manager->GetDebugInfo());
}

// The loads above fetched two of the group's packages; its child still has one to download.
void DownloadGroup(const std::shared_ptr<PackageManager>& manager) {
    auto group = manager->GetGroup("sample");
    auto child = manager->GetGroupByPath("sample/sounds");
    if (!group || !child) {
        Platform::Log::Error("RemoteSample: no group sample/sounds in the catalogue");
        return;
    }
    std::weak_ptr<Remotepackage::PackageGroup> weak = group;
    child->OnCompleted = [child = std::weak_ptr(child)] {
        if (auto c = child.lock())
            Platform::Log::Info("RemoteSample: group sample/sounds complete, " + std::to_string(c->DownloadedLength()) + " bytes");
    };
    group->OnError = [](int32_t code, const std::string& text, const std::string& path, const std::string&) {
        Platform::Log::Error("RemoteSample: group sample failed on " + path + ": " + std::to_string(code) + " " + text);
    };
    group->OnCompleted = [weak] {
        if (auto g = weak.lock())
            Platform::Log::Info("RemoteSample: group sample complete, " + std::to_string(g->DownloadedCount()) + "/" +
                                std::to_string(g->TotalCount()) + " packages");
    };
    Platform::Log::Info("RemoteSample: group sample starts, " + std::to_string(group->TotalCount()) + " packages");
    group->Start();
}

void LoadAssets(const Platform::Ref<Platform::SceneObject>& owner, std::shared_ptr<PackageManager> manager) {
    // A bundle the catalogue holds lives at its cache path; the manager fetches it on load.
    AbManager::GetPatchWithAABFunc = [manager](const std::string& name) {
        return manager->GetPackageByPath(name) ? manager->PathToDiskPath(name) : std::string();
    };
    AbManager::LoadImpl = [manager](const std::string& name, AbManager::BundleDone done) {
        if (!manager->TryLoadAssetBundle(name, [done](std::shared_ptr<Platform::Bundle> b) { done(b != nullptr, b); }))
            done(false, nullptr);
    };
    AbManager::InitSingleton(owner, 0, [manager] {
        auto left = std::make_shared<int>(static_cast<int>(std::size(kLoads)));
        for (const auto& [bundle, asset] : kLoads) {
            std::string b = bundle, a = asset;
            AbManager::Instance()->LoadObject(b, a, [manager, left, b, a](std::shared_ptr<Platform::Object> object, const std::string&) {
                Platform::Log::Info("RemoteSample: loaded " + b + "/" + a + ": " + (object ? object->name : std::string("none")));
                if (--*left > 0) return;
                LogDebugInfo(manager);
                DownloadGroup(manager);
            }, false);
        }
    });
}

}  // namespace

void RemoteSample::Update() {
    if (started_ || !OrvaneClient::OVApplication::IsInited) return;
    started_ = true;
    auto package = Platform::Resources::Load<LaunchConfigrationPakcage>("Launcher/LaunchConfig");
    auto record = package ? package->GetConfigration<RemotePackageConfigration>() : nullptr;
    if (!record || !record->Enable) return;
    Platform::Log::Info("RemoteSample: " + record->ToString());
    auto manager = PackageManager::Instance();
    manager->RemoteURLRoot = record->RemoteUrl;
    manager->Version = record->RemoteVersion;
    manager->SaveToLocalDisk = record->SaveToDisk;
    manager->UseWWWRequest = record->UseWWWRequest;
    manager->PackagePacker = std::make_shared<Remotepackage::PackageZIPPacker>();
    Platform::Ref<Platform::SceneObject> owner(gameObject());
    manager->InitFromHttpConfig([owner, manager](bool ok) {
        Platform::Log::Info(std::string("RemoteSample: catalogue ") + (ok ? "ready" : "failed"));
        if (ok && owner) LoadAssets(owner, manager);
    });
}

}  // namespace SampleGame
