#pragma once
// Requests of the asset stores (Resources::LoadAsync, Bundle::LoadFromFileAsync,
// Bundle::LoadAssetAsync, Bundle::LoadAllSpritesAsync): done a set number of frames after they
// were made (the stores' fault injectors set it; 1 by default), their result readable from then
// on. A routine waits for one with WaitFor, or polls isDone once a frame.
#include <memory>
#include <vector>

#include "Platform/Scene/Object.h"
#include "Platform/Time/Routine.h"

namespace Platform {

class Bundle;

class FrameRequest : public AsyncOperation {
public:
    explicit FrameRequest(int latencyFrames);
    bool isDone() const override;
    // The share of the frames waited so far; 1 once done.
    float progress() const override;

private:
    int madeInFrame_;
    int latencyFrames_;
};

class AssetRequest : public FrameRequest {
public:
    AssetRequest(int latencyFrames, std::shared_ptr<Object> asset, std::vector<std::shared_ptr<Object>> allAssets = {})
        : FrameRequest(latencyFrames), asset_(std::move(asset)), allAssets_(std::move(allAssets)) {}

    // Null until done, and when nothing loaded.
    std::shared_ptr<Object> asset() const { return isDone() ? asset_ : nullptr; }
    // A request for many (sprites): all of them once done.
    std::vector<std::shared_ptr<Object>> allAssets() const { return isDone() ? allAssets_ : std::vector<std::shared_ptr<Object>>{}; }

private:
    std::shared_ptr<Object> asset_;
    std::vector<std::shared_ptr<Object>> allAssets_;
};

class BundleCreateRequest : public FrameRequest {
public:
    BundleCreateRequest(int latencyFrames, std::shared_ptr<Bundle> bundle) : FrameRequest(latencyFrames), bundle_(std::move(bundle)) {}
    // Null until done, and when the bundle was refused.
    std::shared_ptr<Bundle> assetBundle() const { return isDone() ? bundle_ : nullptr; }

private:
    std::shared_ptr<Bundle> bundle_;
};

}  // namespace Platform
