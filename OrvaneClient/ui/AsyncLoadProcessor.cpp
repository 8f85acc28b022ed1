/*
 * Polls one resource request through Check, which Start and Update both call, until the load is
 * done and the host object removes itself. CreateAsyncLoadProcessor fills in the request and both
 * callbacks after adding the component, and Check does nothing while there is no request.
 */
#include "OrvaneClient/ui/AsyncLoadProcessor.h"

#include "OrvaneClient/ui/UiLog.h"
#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"

ORVANE_REGISTER(AsyncLoadProcessor);

Platform::Ref<AsyncLoadProcessor> AsyncLoadProcessor::CreateAsyncLoadProcessor(const std::string& path, LoadedCallback callback,
                                                                               std::function<void(float)> onLoadProgress) {
    auto host = Platform::SceneObject::Create("AsyncLoadProcessor");
    auto request = Platform::Resources::LoadAsync(path);
    auto processor = host->AddComponent<AsyncLoadProcessor>();
    processor->resourceRequest = std::move(request);
    if (onLoadProgress) processor->onLoadProgress = std::move(onLoadProgress);
    processor->onLoadedCallback = std::move(callback);
    return processor;
}

void AsyncLoadProcessor::Start() {
    _isStarted = true;
    Check();
}

void AsyncLoadProcessor::Update() {
    if (_isStarted) Check();
}

void AsyncLoadProcessor::Check() {
    if (!resourceRequest) return;
    if (!resourceRequest->isDone()) {
        Progress = resourceRequest->progress();
        if (onLoadProgress) onLoadProgress(Progress);
        return;
    }
    // The finished pass reports progress once more, so a listener gets the last value before the
    // asset arrives.
    Progress = resourceRequest->progress();
    if (onLoadProgress) onLoadProgress(Progress);
    auto asset = resourceRequest->asset();
    // Dropped before the callback runs: any later Check returns at its first line, so the asset is
    // delivered only once.
    resourceRequest = nullptr;
    if (onLoadedCallback) {
        // The local copy keeps the callable alive if OnDestroy clears the member during the call.
        auto callback = onLoadedCallback;
        callback(asset, {});
    } else {
        UiLog::Error("AsyncLoadProcessor Load Asset Done, But onLoadedCallback == null");
    }
    if (Platform::Application::isEditor() && !Platform::Application::isPlaying())
        Platform::DestroyNow(gameObject());
    else
        Platform::Destroy(gameObject());
}

void AsyncLoadProcessor::OnDestroy() {
    resourceRequest = nullptr;
    onLoadedCallback = nullptr;
}
