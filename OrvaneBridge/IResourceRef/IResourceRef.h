#pragma once
// Holders of one bundle reference and the owners that keep sleeping holders. The asset layer
// implements them (its reference holders) and uses the image widgets as holders too.
#include <memory>
#include <string>

namespace OrvaneBridge::IResourceRef {

class IAwakeRef;

class IResourceRef {
public:
    virtual ~IResourceRef() = default;
    // The holder's object is inactive, so it hears nothing of its destruction: it registers with
    // an owner on an active ancestor.
    virtual void FallSleep(const std::shared_ptr<IAwakeRef>& _ar) = 0;
    // Takes one more reference to the bundle it holds.
    virtual void AddRefCount() = 0;
    // Points it at (bundle path, asset name), moving its reference.
    virtual void ReplaceResource(const std::string& newAbPath, const std::string& newAssetName) = 0;
    // Releases the reference it holds; safe to call more than once. Also its destruction step.
    virtual void OnDestroy() = 0;
};

class IAwakeRef {
public:
    virtual ~IAwakeRef() = default;
    virtual void AddSleepy(const std::shared_ptr<IResourceRef>& rr) = 0;
    virtual void RemoveSleepy(const std::shared_ptr<IResourceRef>& rr) = 0;
};

}  // namespace OrvaneBridge::IResourceRef
