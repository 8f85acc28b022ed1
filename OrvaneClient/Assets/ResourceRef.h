#pragma once
// Reference holders: a component on the object that uses a loaded asset keeps one reference on
// the asset's bundle, moves it when pointed at another bundle and gives it back when the object
// is destroyed. A copy of the object copies the saved fields but not the reference: the holder
// remembers the instance id of the component that took it and takes its own in a copy. A holder
// on an object that was never active hears nothing of its destruction, so it is parked on an
// AwakeRef of an active ancestor (ResourceManager::AddRefFile).
#include <memory>
#include <string>

#include "OrvaneBridge/IResourceRef/IResourceRef.h"
#include "Platform/Scene/Behaviour.h"

namespace AssetBundleManager {

class ResourceRef : public Platform::Behaviour, public OrvaneBridge::IResourceRef::IResourceRef {
public:
    using IAwakeRef = OrvaneBridge::IResourceRef::IAwakeRef;

    std::string mAbPath;     // the bundle (or resource path) referenced; empty when none
    std::string mAssetName;  // passed on to the reference calls and log lines only
    // The owner it is parked on. Not owned: the owner holds its sleepers.
    std::weak_ptr<IAwakeRef> ar;
    int instanceID = 0;  // the component's instance id when it took its reference

    ResourceRef() = default;
    // A copy is parked nowhere.
    ResourceRef(const ResourceRef& other);

    void FallSleep(const std::shared_ptr<IAwakeRef>& _ar) override;
    void AddRefCount() override;
    void ReplaceResource(const std::string& newAbPath, const std::string& newAssetName) override;
    // Drops the reference once: the path is cleared, so a second call does nothing.
    virtual void ReleaseResource();
    // Both the holder interface's release and the engine's destruction step.
    void OnDestroy() override { ReleaseResource(); }

protected:
    // The creation step (also the first activation of an object that was inactive).
    void Awake() override;
};

ORVANE_REFLECT(ResourceRef) {
    b.template Base<Platform::Behaviour>();
    b.Field(ORVANE_F(mAbPath), Platform::Reflect::Saved);
    b.Field(ORVANE_F(mAssetName), Platform::Reflect::Saved);
    b.Field(ORVANE_F(instanceID), Platform::Reflect::Saved);
}

// One kind per use, so that one object can hold one reference of each kind at a time.
class ObjectRef : public ResourceRef {};    // instances of templates, animation controllers
class TextureRef : public ResourceRef {};
class MaterialRef : public ResourceRef {};  // materials of image widgets
class SpriteRef : public ResourceRef {};    // sprites of images, textures of raw images

ORVANE_REFLECT(ObjectRef) { b.template Base<ResourceRef>(); }
ORVANE_REFLECT(TextureRef) { b.template Base<ResourceRef>(); }
ORVANE_REFLECT(MaterialRef) { b.template Base<ResourceRef>(); }
ORVANE_REFLECT(SpriteRef) { b.template Base<ResourceRef>(); }

}  // namespace AssetBundleManager
