#pragma once
// The one bundle reference an image widget holds for the picture it shows, counted through the
// ResRefWare hooks, and the widget base that makes a widget such a holder.
#include <memory>
#include <string>

#include "OrvaneBridge/IResourceRef/IResourceRef.h"
#include "Platform/Scene/SceneObject.h"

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

// Widget with the IResourceRef operations over one KivImageReference. A copy holds nothing: the
// reference is the original's.
template <typename Widget>
class KivReferenceHolder : public Widget, public IResourceRef {
public:
    KivReferenceHolder() = default;
    KivReferenceHolder(const KivReferenceHolder& other) : Widget(other), IResourceRef() {}

    void FallSleep(const std::shared_ptr<IAwakeRef>& _ar) override {
        ref_.FallSleep(_ar, std::dynamic_pointer_cast<IResourceRef>(this->self_.lock()));
    }
    void AddRefCount() override { ref_.AddRefCount(); }
    void ReplaceResource(const std::string& newAbPath, const std::string& newAssetName) override {
        ref_.ReplaceResource(this->GetInstanceID(), newAbPath, newAssetName);
    }
    // The holder's release and the engine's destruction step.
    void OnDestroy() override {
        Widget::OnDestroy();
        ref_.Release();
    }

    const KivImageReference& Reference() const { return ref_; }

private:
    KivImageReference ref_;
};

}  // namespace OrvaneBridge::IResourceRef
