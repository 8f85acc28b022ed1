#pragma once
// What the queues, package handlers and requests need of the package manager: its download
// settings, the cache and the content server's addresses, the downloaded flags, the post-download
// check, its main-thread queue and guard, its per-frame ticks, its byte counter, and the five
// request operations it forwards to its queue manager. The manager implements it; tests give a
// host of their own.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Remotepackage/Base/ITick.h"

namespace Remotepackage {

class PackageInfo;
class PackageDownloadHandlerProxy;

class PackageHost {
public:
    virtual ~PackageHost() = default;

    // The host every request reaches. The manager installs a provider that makes it on demand;
    // none installed (or the provider gives none): null.
    static PackageHost* Instance() { return InstanceProvider ? InstanceProvider() : nullptr; }
    static inline std::function<PackageHost*()> InstanceProvider;

    // Settings, read when a package's transfer is built and when it ends.
    bool SaveToLocalDisk = true;
    bool UseWWWRequest = false;
    bool InterruptRecovery = true;
    bool CRCValidate = true;
    int32_t RetryTimes = 3;
    float AsyncDownloadTimeout = 30;

    // Bytes received since the last speed report; package downloads add to it from any thread.
    std::atomic<int64_t> downloadedLengthCache{0};

    // Whether the package is complete on disk.
    virtual bool IsDownloaded(const std::shared_ptr<PackageInfo>& package) = 0;
    // The downloaded test whose answer may come later (on the main thread).
    virtual void IsDownloadedAsync(const std::shared_ptr<PackageInfo>& package,
                                   const std::function<void(bool)>& checkCallback) {
        checkCallback(IsDownloaded(package));
    }
    // The package holding bundle path `path`, or none.
    virtual std::shared_ptr<PackageInfo> GetPackageByPath(const std::string&) const { return nullptr; }
    // The package path's file in the cache folder.
    virtual std::string PathToDiskPath(const std::string& path) = 0;
    // The cache folder the package paths lie beneath: the saver walks a path from it without
    // following links. By default the folder PathToDiskPath gives the empty path.
    virtual std::string CacheRoot() {
        std::string root = PathToDiskPath("");
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        return root;
    }
    // The package path's address on the content server.
    virtual std::string GetPackageRequestUrl(const std::string& path) = 0;
    // The post-download check on a pool thread: whether the package is good; else its code and text.
    virtual bool HandleSeparatPackage(const std::shared_ptr<PackageInfo>& package, int32_t& errorCode,
                                      std::string& errorMessage) = 0;
    // Main thread: records a completed package.
    virtual void OnDownloadSuccess(const std::shared_ptr<PackageInfo>& package) = 0;

    // Runs now on the main thread, else queued like MainThreadDelayInvoke.
    virtual void MainThreadInvoke(std::function<void()> action) = 0;
    // Queued for the manager's next per-frame step, from any thread.
    virtual void MainThreadDelayInvoke(std::function<void()> action) = 0;
    // Off the main thread: AccessViolationException "只能在主线程中调用方法".
    virtual void MainThreadGuard() = 0;

    // Registered objects are ticked once a frame. A missing tick: ArgumentNullException "tick".
    virtual void AddTick(const std::shared_ptr<ITick>& tick) = 0;
    virtual void RemoveTick(const std::shared_ptr<ITick>& tick) = 0;

    // The requests' operations, forwarded to the queue manager's of the same names.
    virtual void StartRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) = 0;
    virtual void PauseRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) = 0;
    virtual void ResumeRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) = 0;
    virtual void StopRequest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) = 0;
    virtual void ChangeResquest(const std::shared_ptr<PackageDownloadHandlerProxy>& proxy) = 0;
};

}  // namespace Remotepackage
