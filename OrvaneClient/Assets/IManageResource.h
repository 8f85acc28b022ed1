#pragma once
// The asset layer's back-end interface (bundle mode, resources mode, and the facade itself) and
// its load callbacks. Callbacks run on the main thread; their second argument is the bundle's
// name as the back end reports it (in resources mode the resource path). Loads add no reference.
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/IO/Resources.h"
#include "Platform/Scene/Object.h"

namespace Platform {
class Bundle;
}

namespace AssetBundleManager {

using ObjectArray = std::vector<std::shared_ptr<Platform::Object>>;

// The loaded object, null on failure.
using LoadCb = OrvaneEngineCore::Delegate<void(const std::shared_ptr<Platform::Object>& obj, const std::string& abName)>;
// Every object of the bundle, null when the bundle does not exist.
using LoadAllCb =
    OrvaneEngineCore::Delegate<void(const std::shared_ptr<const ObjectArray>& objs, const std::string& abName)>;
// The sprite, null when the bundle does not exist.
using LoadSpCb = OrvaneEngineCore::Delegate<void(const std::shared_ptr<Platform::Sprite>& sprite, const std::string& abName)>;
// The bundle, null when missing.
using LoadAbCb = OrvaneEngineCore::Delegate<void(const std::shared_ptr<Platform::Bundle>& bundle, const std::string& abName)>;

class IManageResource {
public:
    virtual ~IManageResource() = default;
    virtual void LoadAssetBundle(const std::string& path, LoadAbCb cb, bool sync) = 0;
    virtual void LoadObject(const std::string& path, LoadCb cb, bool sync) = 0;
    virtual void LoadAllObject(const std::string& path, LoadAllCb cb, bool sync) = 0;
    virtual void LoadSprite(const std::string& path, LoadSpCb cb, bool sync) = 0;
    // One more / one fewer reference on the bundle `path`.
    virtual void AddRefCount(const std::string& path, const std::string& assetName) = 0;
    virtual void ReduceRefCount(const std::string& path, const std::string& assetName) = 0;
    virtual void ReduceRefAll(const std::string& abPath) = 0;
    virtual void ReleaseUnusedResources() = 0;
    // One fewer reference on the bundle that holds the asset path `path`.
    virtual void ReduceRefCountByPath(const std::string& path) = 0;
    virtual void GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) = 0;
    virtual bool HasFile(const std::string& path) = 0;
};

}  // namespace AssetBundleManager
