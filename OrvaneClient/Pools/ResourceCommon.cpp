/*
 * Builds path strings for loading and packing, and derives an asset's folder, name, type and
 * output paths from its Path and Guid. The AssetInfo methods lean on the ResourceCommon helpers,
 * while the save and load paths go through Directories, which keeps its first non-empty result.
 * Roots come from Application and, on the mobile platforms, GetURLPath takes them from
 * ResourcesManagerobs::RESROOT. No path is checked against the disk.
 */
#include "OrvaneClient/Pools/ResourceCommon.h"

#include <algorithm>

#include "OrvaneClient/Pools/ResourcesManagerobs.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/App/Application.h"
#include "Platform/Text/Strings.h"

namespace OrvaneClient {

using Platform::Application;
using Platform::RuntimePlatform;

namespace {
// Works on its own copy, so the caller's string keeps its backslashes.
std::string Slashed(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}
}  // namespace

const std::string& ResourceCommon::assetbundleFilePath() {
    // Callers get a reference to the cache itself, so clearing the cache also empties what they
    // hold until the next call.
    if (assetbundleFilePathCache.empty()) assetbundleFilePathCache = Application::dataPath() + "/StreamingAssets/";
    return assetbundleFilePathCache;
}

std::string ResourceCommon::GetFileName(const std::string& filePath, bool removeSuffix) {
    const std::string path = Slashed(filePath);
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        OrvaneEngineCore::Log::Error("输入路径中没有/");
        return "";
    }
    if (!removeSuffix) return path.substr(slash + 1);
    // A "." of a folder is no suffix.
    const auto dot = path.rfind('.');
    if (dot == std::string::npos || dot < slash) {
        OrvaneEngineCore::Log::Error("输入路径中没有.");
        return "";
    }
    // For "ui/Main.prefab" slash is 2 and dot is 7, so the 4 characters from position 3 on give
    // "Main".
    return path.substr(slash + 1, dot - slash - 1);
}

std::string ResourceCommon::GetFileSuffix(const std::string& filePath) {
    const auto dot = filePath.rfind('.');
    return dot == std::string::npos ? "" : filePath.substr(dot + 1);
}

// The suffix survives in one case and not in the other: "ui/Main.prefab" gives "Main.prefab", but
// "Main.prefab" gives "Main". Backslashes are not converted here.
std::string ResourceCommon::GetResourceName(const std::string& resPathName) {
    const auto slash = resPathName.rfind('/');
    if (slash != std::string::npos) return resPathName.substr(slash + 1);
    return resPathName.substr(0, resPathName.find('.'));
}

std::string ResourceCommon::GetFolder(const std::string& path) {
    const std::string p = Slashed(path);
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) {
        OrvaneEngineCore::Log::Warning("输入路径中没有文件夹");
        return "";
    }
    return p.substr(0, slash + 1);
}

std::string ResourceCommon::GetStreamingAssetsPath(const std::string& p_filename) {
    // An empty name asks for the root folder itself, so it must not gain the bundle suffix.
    const std::string suffix = p_filename.empty() ? "" : assetbundleFileSuffix;
    if (Application::platform() == RuntimePlatform::Android) return Application::dataPath() + "!assets/" + p_filename + suffix;
    return Application::streamingAssetsPath() + "/" + p_filename + suffix;
}

std::string ResourceCommon::GetURLPath(const std::string& p_filename, const std::string& PreFix, const std::string& Suffix) {
    std::string base;
    switch (Application::platform()) {
        case RuntimePlatform::Android:
        // RESROOT is joined without a separator, unlike the roots below, so it has to bring its
        // own "/".
        case RuntimePlatform::IPhonePlayer: base = ResourcesManagerobs::RESROOT + p_filename; break;
        case RuntimePlatform::WindowsEditor:
        case RuntimePlatform::WindowsPlayer: base = Application::dataPath() + "/StreamingAssets/" + p_filename; break;
        case RuntimePlatform::OSXEditor: base = Application::persistentDataPath() + "/" + p_filename; break;
        // p_filename is dropped along with the root, which leaves PreFix + Suffix.
        default: break;
    }
    return PreFix + base + Suffix;
}

bool ResourceCommon::IsEditor() { return Application::isEditor(); }

namespace Resource {

std::string AssetInfo::Suffix() const { return ResourceCommon::GetFileSuffix(Path); }
bool AssetInfo::isPrefab() const { return Platform::Strings::EqualsNoCase(Suffix(), "prefab"); }
bool AssetInfo::isMaterial() const { return Platform::Strings::EqualsNoCase(Suffix(), "mat"); }
bool AssetInfo::isShader() const { return Platform::Strings::EqualsNoCase(Suffix(), "shader"); }
std::string AssetInfo::longPath() const { return "Assets/Resources/" + Path; }

std::string AssetInfo::Directories() {
    // Path has to be final before the first successful call: a later change to it does not refresh
    // the kept folder, nor the save and load paths built from it.
    if (_directories != "-1") return _directories;
    const std::string p = Slashed(Path);
    const auto slash = p.rfind('/');
    if (slash == std::string::npos) return "";
    _directories = p.substr(0, slash + 1);
    return _directories;
}

std::string AssetInfo::SaveDirectories() { return "Assets/StreamingAssets/StreamingResources/" + Directories(); }
// With Path "ui/Main.prefab" and Guid "ab12" this gives
// "Assets/StreamingAssets/StreamingResources/ui/ab12", and LoadPath gives "ui/ab12". The file name
// itself appears in neither.
std::string AssetInfo::SavePath() { return SaveDirectories() + Guid; }
std::string AssetInfo::URLSavePath() {
    return Application::dataPath() + "/StreamingAssets/StreamingResources/" + Directories() + Guid;
}
std::string AssetInfo::LoadPath() { return Directories() + Guid; }

std::string AssetInfo::PathWithOutSuffix() const {
    const std::string suffix = Suffix();
    // An empty suffix alone does not prove there is no dot: "Main." also has one, and must still
    // lose its last character below.
    if (suffix.empty() && Path.find('.') == std::string::npos) return Path;
    return Path.substr(0, Path.size() - suffix.size() - 1);
}

std::string AssetInfo::Name() const { return ResourceCommon::GetFileName(Path, false); }
std::string AssetInfo::NameWithOutSuffix() const { return ResourceCommon::GetFileName(Path, true); }

}  // namespace Resource
}  // namespace OrvaneClient
