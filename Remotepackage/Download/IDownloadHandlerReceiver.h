#pragma once
// What is told about a transport download. A final outcome is OnFailed then OnStop, or OnSuccess
// then OnStop; a stop is OnStop alone; OnStop is always the last event. OnProgressChanged may
// come on a transfer thread, the others on the main thread (or the caller's, see DownloadHandler).
#include <cstdint>
#include <string>

namespace Remotepackage {

class DownloadHandler;

class IDownloadHandlerReceiver {
public:
    virtual ~IDownloadHandlerReceiver() = default;
    virtual void OnStart(DownloadHandler& handler) = 0;
    virtual void OnStop(DownloadHandler& handler) = 0;
    virtual void OnPause(DownloadHandler& handler) = 0;
    virtual void OnResume(DownloadHandler& handler) = 0;
    virtual void OnFailed(DownloadHandler& handler, int32_t errorCode, const std::string& message) = 0;
    virtual void OnSuccess(DownloadHandler& handler) = 0;
    virtual void OnProgressChanged(DownloadHandler& handler) = 0;
    // The bytes received since the last notice, once a frame while running; never 0.
    virtual void OnReceiveData(DownloadHandler& handler, uint64_t length) = 0;
};

}  // namespace Remotepackage
