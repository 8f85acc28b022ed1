/*
 * Keeps one counted bundle reference in step with the picture shown: ReplaceResource swaps it,
 * Release gives it up, and an empty mAbPath means there is nothing to give back.
 */
#include "OrvaneBridge/KivImageReference.h"

#include "OrvaneBridge/IResourceRef/ResRefWare.h"
#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneBridge::IResourceRef {

void KivImageReference::ReplaceResource(int ownId, const std::string& newAbPath, const std::string& newAssetName) {
    // The noted path was counted for another instance, so it is forgotten without reducing that
    // count.
    if (instanceID != ownId) {
        mAbPath.clear();
        mAssetName.clear();
    }
    // Same bundle: at most the asset name changes, and no count hook is called.
    if (newAbPath == mAbPath) {
        if (newAssetName == mAssetName) return;
        OrvaneEngineCore::Log::Info("[" + newAbPath + "](" + mAssetName + ") change to (" + newAssetName + ")");
        mAssetName = newAssetName;
        return;
    }
    if (!mAbPath.empty() && ResRefWare::ReduceRefCount) ResRefWare::ReduceRefCount(mAbPath, mAssetName);
    if (!newAbPath.empty()) {
        instanceID = ownId;
        if (ResRefWare::AddRefCount) ResRefWare::AddRefCount(newAbPath, newAssetName);
    }
    mAbPath = newAbPath;
    mAssetName = newAssetName;
}

void KivImageReference::AddRefCount() const {
    if (!mAbPath.empty() && ResRefWare::AddRefCount) ResRefWare::AddRefCount(mAbPath, mAssetName);
}

void KivImageReference::FallSleep(const std::shared_ptr<IAwakeRef>& owner, const std::shared_ptr<IResourceRef>& self) {
    ar = owner;
    if (owner && self) owner->AddSleepy(self);
}

void KivImageReference::Release() {
    if (!mAbPath.empty()) {
        // Moved out first, so a Release called from within the hook finds no path and reduces
        // nothing.
        std::string path = std::move(mAbPath), asset = std::move(mAssetName);
        mAbPath.clear();
        mAssetName.clear();
        if (ResRefWare::ReduceRefCount) ResRefWare::ReduceRefCount(path, asset);
    }
    ar.reset();
}

}  // namespace OrvaneBridge::IResourceRef
