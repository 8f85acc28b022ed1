#pragma once
// The owner of parked reference holders: when its object is destroyed it releases every holder
// it keeps. It owns them, so a holder whose own object went first is still released safely.
#include <memory>
#include <unordered_set>

#include "OrvaneBridge/IResourceRef/IResourceRef.h"
#include "Platform/Scene/Behaviour.h"

namespace AssetBundleManager {

class AwakeRef : public Platform::Behaviour, public OrvaneBridge::IResourceRef::IAwakeRef {
public:
    using IResourceRef = OrvaneBridge::IResourceRef::IResourceRef;

    std::unordered_set<std::shared_ptr<IResourceRef>> SleepyRefs;

    AwakeRef() = default;
    // A copy keeps no sleepers: they are the original's to release.
    AwakeRef(const AwakeRef& other) : Behaviour(other), IAwakeRef() {}

    void AddSleepy(const std::shared_ptr<IResourceRef>& rr) override;
    void RemoveSleepy(const std::shared_ptr<IResourceRef>& rr) override;

protected:
    void OnDestroy() override;
};

ORVANE_REFLECT(AwakeRef) { b.template Base<Platform::Behaviour>(); }

}  // namespace AssetBundleManager
