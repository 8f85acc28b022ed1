#pragma once
// A one-shot loader of a built-in resource: its own object "AsyncLoadProcessor" checks the
// request from its start and in every frame, reports the progress, hands the asset (or none) to
// the callback and destroys itself once the load is done.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Utils/CallBack.h"
#include "Platform/IO/AssetRequest.h"
#include "Platform/Scene/Behaviour.h"

class AsyncLoadProcessor : public Platform::Behaviour {
public:
    using LoadedCallback =
        OrvaneEngineCore::CallBack<std::shared_ptr<Platform::Object>, std::vector<std::shared_ptr<Platform::Object>>>;

    std::shared_ptr<Platform::AssetRequest> resourceRequest;
    LoadedCallback onLoadedCallback;
    std::function<void(float)> onLoadProgress;
    float Progress = 0;  // the last progress seen, 0 to 1

    // path is a resource key: one the store refuses or lacks calls back with none.
    static Platform::Ref<AsyncLoadProcessor> CreateAsyncLoadProcessor(const std::string& path, LoadedCallback callback,
                                                                      std::function<void(float)> onLoadProgress = {});

    void Start() override;
    void Update() override;
    void OnDestroy() override;

private:
    void Check();

    bool _isStarted = false;
};

ORVANE_REFLECT(AsyncLoadProcessor) {
    b.template Base<Platform::Behaviour>();
    b.NoFactory();  // made by CreateAsyncLoadProcessor with its request
}
