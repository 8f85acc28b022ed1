#include "OrvaneClient/Assets/ResourceRef.h"

#include "OrvaneClient/Assets/ResourceManager.h"

namespace AssetBundleManager {

ORVANE_REGISTER(ResourceRef);
ORVANE_REGISTER(ObjectRef);
ORVANE_REGISTER(TextureRef);
ORVANE_REGISTER(MaterialRef);
ORVANE_REGISTER(SpriteRef);

ResourceRef::ResourceRef(const ResourceRef& other)
    : Behaviour(other), IResourceRef(), mAbPath(other.mAbPath), mAssetName(other.mAssetName), instanceID(other.instanceID) {}

void ResourceRef::FallSleep(const std::shared_ptr<IAwakeRef>& _ar) {
    ar = _ar;
    if (!_ar) return;
    if (auto self = std::dynamic_pointer_cast<IResourceRef>(self_.lock())) _ar->AddSleepy(self);
}

void ResourceRef::AddRefCount() {
    if (!mAbPath.empty()) ResourceManager::Instance()->AddRefCount(mAbPath, mAssetName);
}

void ResourceRef::ReplaceResource(const std::string& newAbPath, const std::string& newAssetName) {
    if (GetInstanceID() != instanceID) {
        // A copy: the reference it names belongs to the original.
        mAbPath.clear();
        mAssetName.clear();
    }
    if (newAbPath == mAbPath) {
        if (newAssetName == mAssetName) return;
        ResourceManager::Info("[" + newAbPath + "](" + mAssetName + ") change to (" + newAssetName + ")");
        mAssetName = newAssetName;
        return;
    }
    if (!mAbPath.empty()) ResourceManager::Instance()->ReduceRefCount(mAbPath, mAssetName);
    if (!newAbPath.empty()) {
        instanceID = GetInstanceID();
        ResourceManager::Instance()->AddRefCount(newAbPath, newAssetName);
    }
    mAbPath = newAbPath;
    mAssetName = newAssetName;
}

void ResourceRef::ReleaseResource() {
    if (!mAbPath.empty()) {
        // Cleared first, so a release reached again from the reference call does nothing.
        std::string path = std::move(mAbPath), asset = std::move(mAssetName);
        mAbPath.clear();
        mAssetName.clear();
        ResourceManager::Instance()->ReduceRefCount(path, asset);
    }
    ar.reset();
}

void ResourceRef::Awake() {
    if (!mAbPath.empty()) {
        // Awake now: the engine reports the destruction itself, the owner no longer needs to.
        if (auto owner = ar.lock()) {
            if (auto self = std::dynamic_pointer_cast<IResourceRef>(self_.lock())) owner->RemoveSleepy(self);
        }
        ar.reset();
    }
    if (GetInstanceID() != instanceID) {
        // A copy takes its own reference on what the original holds.
        instanceID = GetInstanceID();
        AddRefCount();
    }
}

}  // namespace AssetBundleManager
