#pragma once
// SDK-wide globals, the unused init record, the screen resource annotations and the empty
// mini-game host proxy.
#include <atomic>
#include <concepts>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace VornSpace {

class VornGlobal {
public:
    // "pc" at load; "android" once Init has run (the SDK core runs it on every platform).
    static void Init();
    static std::string GetSysTemTag();
    static std::string GetVornSDKVersion() { return "1.0.1"; }
    // Test isolation: back to "pc".
    static void ResetForTests();
};

struct VornInitConfig {
    std::string appId;
    std::string appKey;
    bool isDebug = false;
};

// Screen annotations: each single-instance screen class declares
//   static constexpr VornResPathAttr ResPath{"..."};
//   static constexpr VornResTypeAttr ResType{VornResType::Prefab};
// and the UI root reads them through HasVornRes.
enum class VornResType { Prefab = 0, SceneObject = 1 };

struct VornResPathAttr {
    const char* Path;
};
struct VornResTypeAttr {
    VornResType Type;
};

template <typename T>
concept HasVornRes = requires {
    { T::ResPath.Path } -> std::convertible_to<const char*>;
    { T::ResType.Type } -> std::convertible_to<VornResType>;
};

// The operations of a mini-game host; all empty in this build.
class WxProxy {
public:
    static void Init(const std::function<void()>& callback) {}
    static std::string GetUUID() { return ""; }
    static std::optional<std::string> getSystemPlatform() { return std::nullopt; }
    static std::string StorageGetStringSync(const std::string& key, const std::string& value) { return ""; }
    static void StorageSetStringSync(const std::string& key, const std::string& value) {}
    static void ShowLoading(const std::string& tittle, bool mask) {}
    static void HideLoading() {}
    static void StartNetMonitor() {}
    static std::optional<std::string> GetLaunchOptionsSync() { return std::nullopt; }
};

}  // namespace VornSpace
