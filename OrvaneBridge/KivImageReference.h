#pragma once
// The one bundle reference an image widget holds for the picture it shows, counted through the
// ResRefWare hooks. The widget forwards its IResourceRef operations here.
#include <memory>
#include <string>

#include "OrvaneBridge/IResourceRef/IResourceRef.h"

namespace OrvaneBridge::IResourceRef {

class KivImageReference {
public:
    int instanceID = 0;         // the widget's instance id when it took its reference
    std::weak_ptr<IAwakeRef> ar;  // the owner it sleeps on; not owned (the owner holds it)
    std::string mAbPath;        // empty: no reference held
    std::string mAssetName;

    // ownId is the widget's instance id: a reference noted by another instance is not its own.
    void ReplaceResource(int ownId, const std::string& newAbPath, const std::string& newAssetName);
    void AddRefCount() const;
    void FallSleep(const std::shared_ptr<IAwakeRef>& owner, const std::shared_ptr<IResourceRef>& self);
    // Once: the path is cleared first.
    void Release();
};

}  // namespace OrvaneBridge::IResourceRef
