#pragma once
// One client's request for one package (a "download proxy"). Requests for the same package share
// its PackageDownloadHandler and together choose its queue: each state change sends the matching
// request to the package manager, whose queue manager recomputes the handler's place. A request
// relays its handler's events to its own receivers. Pooled: made with std::make_shared or from
// SimpleObjectPool<PackageDownloadHandlerProxy>::Global().
//
// Start, Pause, Resume and a change of ExpectQueue while downloading are for the main thread (the
// queue manager's guard refuses others after the state has changed); Stop is for any thread.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "Platform/IO/Bundle.h"
#include "Platform/Reflect/Reflect.h"
#include "Remotepackage/Base/SafeOperateList.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Download/DownloadState.h"
#include "Remotepackage/Download/IDownloader.h"
#include "Remotepackage/Download/IPackageDownloadReceiver.h"

namespace Remotepackage {

class DownloadQueue;
class PackageInfo;

class PackageDownloadHandlerProxy : public IDownloader,
                                    public IPackageDownloadReceiver,
                                    public ISimpleObjectPoolItem,
                                    public std::enable_shared_from_this<PackageDownloadHandlerProxy> {
public:
    PackageDownloadHandlerProxy() = default;
    // A null package: ArgumentNullException "package".
    explicit PackageDownloadHandlerProxy(std::shared_ptr<PackageInfo> package);

    // None, Stoped, or a failed request: Downloading and a start request.
    void Start() override;
    // Any state but Stoped: Stoped and a stop request.
    void Stop() override;
    // Downloading: Paused and a pause request.
    void Pause() override;
    // Paused: Downloading and a resume request.
    void Resume() override;

    // The queue the requester wants; null means the normal queue. A new value while downloading
    // sends a change request.
    const std::shared_ptr<DownloadQueue>& ExpectQueue() const { return expectQueue; }
    void ExpectQueue(const std::shared_ptr<DownloadQueue>& queue);

    void AddReceiver(const std::shared_ptr<IPackageDownloadReceiver>& receiver);
    void RemoveReceiver(const std::shared_ptr<IPackageDownloadReceiver>& receiver);

    DownloadState State() const { return state.load(); }
    const std::shared_ptr<PackageInfo>& Package() const { return package; }
    void Package(std::shared_ptr<PackageInfo> value) { package = std::move(value); }
    float Progress() const { return progress.load(std::memory_order_relaxed); }
    // The package's Size.
    int64_t TotalDonwloadLength() const;
    // Progress times Size in single precision, truncated.
    int64_t DownloadedLength() const;

    // IPackageDownloadReceiver: the handler's events, relayed to every receiver.
    void OnStart(PackageDownloadHandler& handler) override;
    void OnStop(PackageDownloadHandler& handler) override;
    void OnPause(PackageDownloadHandler& handler) override;
    void OnResume(PackageDownloadHandler& handler) override;
    void OnFailed(PackageDownloadHandler& handler, int32_t errorCode, const std::string& message) override;
    void OnSuccess(PackageDownloadHandler& handler) override;
    void OnProgressChanged(PackageDownloadHandler& handler) override;
    void OnReceiveData(PackageDownloadHandler& handler, uint64_t length) override;

    void OnSpwaned() override {}
    // Back to a fresh request: no receivers, package, state, progress, failure or load mark.
    void OnRecycled() override;

    // A request made to load a bundle; set by its creator.
    bool isLoadRequest = false;
    // Browser builds: the bundle a load request's transfer loaded.
    std::shared_ptr<Platform::Bundle> assetBundle;

private:
    friend class DownloadQueueManager;
    // Every receiver under the receivers' lock; a receiver's error is logged and the walk goes on.
    template <typename Event>
    void Relay(const Event& event);

    std::recursive_mutex locker;
    SafeOperateList<std::shared_ptr<IPackageDownloadReceiver>> receivers;
    // The receivers' lock: held for a whole relay and by AddReceiver/RemoveReceiver (re-entrant,
    // so a receiver may change the list from inside an event).
    std::recursive_mutex receiversLock;
    bool downloadFailed = false;
    std::shared_ptr<DownloadQueue> expectQueue;
    std::atomic<DownloadState> state{DownloadState::None};
    std::shared_ptr<PackageInfo> package;
    std::atomic<float> progress{0};
};

ORVANE_REFLECT(PackageDownloadHandlerProxy) {}

}  // namespace Remotepackage
