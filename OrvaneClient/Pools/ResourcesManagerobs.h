#pragma once
// The scene object that owns the object pools; the application object makes it first at start
// and parents it under itself. Kept across scene changes.
#include <memory>
#include <string>

#include "OrvaneClient/FrameWork/SingletonManager.h"
#include "OrvaneClient/Pools/Pool.h"
#include "OrvaneEngineCore/Utils/CallBack.h"

namespace OrvaneClient {

class ResourcesManagerobs : public SingletonManager<ResourcesManagerobs> {
public:
    static inline std::string RESROOT;  // read by ResourceCommon::GetURLPath; set by nothing here
    static inline bool DebugMode = false;
    static inline Platform::Ref<Platform::Transform> TransformRoot;

    std::shared_ptr<PoolManager> PoolMg;

    // TransformRoot and a new PoolManager, then next.
    void Init(const OrvaneEngineCore::CallBack<>& next);
    // Empties the default pool.
    void CleanPoolManager();

protected:
    void Awake() override;
};

ORVANE_REFLECT(ResourcesManagerobs) { b.template Base<SingletonManager<ResourcesManagerobs>>(); }

}  // namespace OrvaneClient
