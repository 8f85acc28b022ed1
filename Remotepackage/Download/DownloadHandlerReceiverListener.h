#pragma once
// A ready-made receiver with one assignable callback per event (each may be unset), for code that
// wants callbacks rather than an object of its own. A callback runs on the thread its event comes
// on, so onProgressChanged may run on a transfer thread.
#include <functional>

#include "Remotepackage/Download/IDownloadHandlerReceiver.h"

namespace Remotepackage {

class DownloadHandlerReceiverListener : public IDownloadHandlerReceiver {
public:
    using Callback = std::function<void(DownloadHandler&)>;
    using FailedCallback = std::function<void(DownloadHandler&, int32_t, const std::string&)>;

    Callback onStart;
    Callback onStop;
    Callback onPause;
    Callback onResume;
    FailedCallback onFailed;
    Callback onSuccess;
    Callback onProgressChanged;

    void OnStart(DownloadHandler& h) override { Call(onStart, h); }
    void OnStop(DownloadHandler& h) override { Call(onStop, h); }
    void OnPause(DownloadHandler& h) override { Call(onPause, h); }
    void OnResume(DownloadHandler& h) override { Call(onResume, h); }
    void OnFailed(DownloadHandler& h, int32_t errorCode, const std::string& message) override {
        if (onFailed) onFailed(h, errorCode, message);
    }
    void OnSuccess(DownloadHandler& h) override { Call(onSuccess, h); }
    void OnProgressChanged(DownloadHandler& h) override { Call(onProgressChanged, h); }
    void OnReceiveData(DownloadHandler&, uint64_t) override {}

private:
    static void Call(const Callback& callback, DownloadHandler& h) {
        if (callback) callback(h);
    }
};

}  // namespace Remotepackage
