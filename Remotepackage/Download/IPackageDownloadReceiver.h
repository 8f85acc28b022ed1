#pragma once
// What is told about a package's download. OnStop ends a request's handling of the package, after
// OnSuccess or OnFailed. OnProgressChanged may come on a transfer thread, the others on the main
// thread.
#include <cstdint>
#include <string>

namespace Remotepackage {

class PackageDownloadHandler;

class IPackageDownloadReceiver {
public:
    virtual ~IPackageDownloadReceiver() = default;
    virtual void OnStart(PackageDownloadHandler& handler) = 0;
    virtual void OnStop(PackageDownloadHandler& handler) = 0;
    virtual void OnPause(PackageDownloadHandler& handler) = 0;
    virtual void OnResume(PackageDownloadHandler& handler) = 0;
    virtual void OnFailed(PackageDownloadHandler& handler, int32_t errorCode, const std::string& message) = 0;
    virtual void OnSuccess(PackageDownloadHandler& handler) = 0;
    virtual void OnProgressChanged(PackageDownloadHandler& handler) = 0;
    virtual void OnReceiveData(PackageDownloadHandler& handler, uint64_t length) = 0;
};

}  // namespace Remotepackage
