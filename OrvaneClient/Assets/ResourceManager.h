#pragma once
// The asset layer's process-wide object: the mode switches, the active back end (every
// IManageResource operation is forwarded to it), the holders' placement (AddRefFile) and the
// layer's log switch. The back end is started by Init and becomes mIMgr when it reports ready;
// before that a load calls back with null and a reference call does nothing, each after an error
// naming the path.
#include <functional>
#include <memory>
#include <string>
#include <type_traits>

#include "OrvaneBridge/IResourceRef/IResourceRef.h"
#include "OrvaneClient/Assets/AwakeRef.h"
#include "OrvaneClient/Assets/EngineExtend.h"
#include "OrvaneClient/Assets/IManageResource.h"
#include "OrvaneEngineCore/Base/Delegate.h"
#include "Platform/Scene/SceneObject.h"

namespace AssetBundleManager {

class ResourceManager : public IManageResource, public std::enable_shared_from_this<ResourceManager> {
public:
    static inline std::shared_ptr<ResourceManager> INSTANCE;
    static inline bool IS_BUNDLE = false;      // bundle mode, else resources mode
    static inline bool IS_BUNDLE_MD5 = false;  // bundle files with MD5 names, found via "asset2abname.txt"
    static inline float LOAD_DELAY = 0;        // seconds before every asynchronous resources-mode load
    static inline bool SHOW_LOG = false;       // the layer's debug, info and warning lines

    // Starts a back end on `obj`; it calls `ready` with itself once it can serve. Bundle mode is
    // AbManager's InitSingleton unless BundleBackEnd is set, resources mode ResManager's unless
    // ResourcesBackEnd is set (tests put a recording back end there).
    using BackEndReady = std::function<void(std::shared_ptr<IManageResource> backEnd)>;
    using BackEndStart =
        std::function<void(const Platform::Ref<Platform::SceneObject>& obj, int platform, BackEndReady ready)>;
    static inline BackEndStart BundleBackEnd;
    static inline BackEndStart ResourcesBackEnd;

    Platform::Ref<Platform::Transform> parentTrs;  // scratch slot of AddRefFile's ancestor search
    std::shared_ptr<IManageResource> mIMgr;        // the active back end, once ready

    // Made on first use.
    static const std::shared_ptr<ResourceManager>& Instance();

    virtual ~ResourceManager() = default;

    // Bundle mode ("AB Mode") or resources mode ("Resource Mode") by IS_BUNDLE; successBack runs
    // once the back end is mIMgr.
    virtual void Init(const Platform::Ref<Platform::SceneObject>& obj, int platform, OrvaneEngineCore::Action successBack);

    void LoadAssetBundle(const std::string& path, LoadAbCb cb, bool sync) override;
    void LoadObject(const std::string& path, LoadCb cb, bool sync) override;
    void LoadAllObject(const std::string& path, LoadAllCb cb, bool sync) override;
    void LoadSprite(const std::string& path, LoadSpCb cb, bool sync) override;
    void AddRefCount(const std::string& path, const std::string& assetName) override;
    void ReduceRefCount(const std::string& path, const std::string& assetName) override;
    void ReduceRefAll(const std::string& abPath) override;
    void ReleaseUnusedResources() override;
    void ReduceRefCountByPath(const std::string& path) override;
    void GetAbPathAndAssetNameByPath(const std::string& path, std::string& abPath, std::string& assetName) override;
    bool HasFile(const std::string& path) override;

    // Puts a holder T (a component implementing IResourceRef) on obj pointed at (path,
    // assetName). On an object inactive in the hierarchy the holder is parked on the AwakeRef of
    // the nearest active ancestor, else of the direct parent (or obj itself) after a warning.
    template <typename T>
    Platform::Ref<T> AddRefFile(const Platform::Ref<Platform::SceneObject>& obj, const std::string& path,
                                const std::string& assetName) {
        static_assert(std::is_base_of_v<Platform::Component, T> &&
                      std::is_base_of_v<OrvaneBridge::IResourceRef::IResourceRef, T>);
        auto holder = EngineExtend::GetOrAddComponent<T>(obj);
        holder->ReplaceResource(path, assetName);
        if (auto owner = SleepOwner(obj, path, assetName)) holder->FallSleep(owner);
        return holder;
    }

    // "_md5+" + the last part of the suffix-free path + "+" + the MD5 of that path.
    virtual std::string GetABFileMD5Path(const std::string& path);
    // True when obj exists and is active in the hierarchy; else an error line and false.
    bool CheckSceneObject(const Platform::Ref<Platform::SceneObject>& obj);
    // obj or its nearest ancestor that is active in the hierarchy; none when there is none.
    Platform::Ref<Platform::SceneObject> FindParentActivieInHierarchy(const Platform::Ref<Platform::SceneObject>& obj);

    // On the core logger; debug, info and warning only with SHOW_LOG.
    static void Debug(const std::string& str);
    static void Info(const std::string& str);
    static void Warning(const std::string& str);
    static void Error(const std::string& str);

private:
    // The back end, or null after an error naming the operation and the path.
    std::shared_ptr<IManageResource> Ready(const char* operation, const std::string& path);
    // The AwakeRef that a holder on obj must sleep on; none when obj is active in the hierarchy.
    std::shared_ptr<AwakeRef> SleepOwner(const Platform::Ref<Platform::SceneObject>& obj, const std::string& path,
                                         const std::string& assetName);
};

}  // namespace AssetBundleManager
