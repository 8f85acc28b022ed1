/*
 * Serves several requests for one package with a single shared transfer and passes its events on
 * to them. Start either completes at once from disk or builds the transfer and joins it as a
 * receiver; the transfer's OnStop then leads, through CheckPackage when the package needs
 * checking, to HandleEndInvoke, which reports the end on the main thread. The isStopping flag
 * covers the time from the transfer's end to that report and makes Start, Stop, Pause and Resume
 * do nothing meanwhile. Transfer events are matched against the current transfer where a stale one
 * could change the outcome.
 */
#include "Remotepackage/Download/PackageDownloadHandler.h"

#include <algorithm>

#include "Platform/App/Application.h"
#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/Guarded.h"
#include "Remotepackage/Base/TextFormat.h"
#include "Remotepackage/Debug/DebugInfoCollector.h"
#include "Remotepackage/Download/BufferedWebDownloader.h"
#include "Remotepackage/Download/BundleWebDownloader.h"
#include "Remotepackage/Download/HttpFileDownloader.h"
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"
#include "Remotepackage/Queue/DownloadQueue.h"
#include "Remotepackage/Saver/DiskFileSaver.h"
#include "Remotepackage/Saver/EmptySaver.h"

namespace Remotepackage {

namespace {
// -1 undecided, else 0 or 1.
std::atomic<int> webGL{-1};
}  // namespace

bool PackageDownloadHandler::isWebGL() {
    int known = webGL.load();
    // Two threads may both find -1 and ask the platform, but they store the same answer, so the
    // race does no harm.
    if (known < 0) {
        known = Platform::Application::platform() == Platform::RuntimePlatform::WebGLPlayer ? 1 : 0;
        webGL = known;
    }
    return known == 1;
}

void PackageDownloadHandler::ResetIsWebGL() { webGL = -1; }

PackageDownloadHandler::PackageDownloadHandler(PackageHost* host) : packageManager(host) {}

PackageHost* PackageDownloadHandler::Host() const {
    // A handler made without a host looks up the shared instance on each call, so it follows a
    // replaced instance; with neither, it throws instead of returning null.
    PackageHost* host = packageManager ? packageManager : PackageHost::Instance();
    if (!host) throw InvalidOperationException("no package host");
    return host;
}

void PackageDownloadHandler::Package(const std::shared_ptr<PackageInfo>& value) {
    package = value;
    // The host is needed only for a real package, so clearing with null works even when no host
    // exists.
    if (package) {
        id = package->Id;
        url = Host()->GetPackageRequestUrl(package->Path);
    } else {
        id = 0;
        url.clear();
    }
}

std::vector<PackageDownloadHandler::Proxy> PackageDownloadHandler::Proxys() const {
    std::vector<Proxy> out;
    for (const auto& proxy : proxys) out.push_back(proxy);
    return out;
}

DownloadState PackageDownloadHandler::ExpectState() const {
    DownloadState expect = DownloadState::Stoped;
    bool any = false;
    for (const auto& proxy : proxys) {
        DownloadState s = proxy->State();
        // The first request's state replaces the Stoped seed whatever its value. A lone request in
        // None (0) therefore gives None, though 0 is below Stoped (1); Completed (2) beside Paused
        // (5) gives Paused.
        if (!any || static_cast<int>(s) > static_cast<int>(expect)) expect = s;
        any = true;
    }
    return expect;
}

void PackageDownloadHandler::AddProxy(const Proxy& proxy) {
    if (!proxys.Contains(proxy)) proxys.Add(proxy);
}

void PackageDownloadHandler::RemoveProxy(const Proxy& proxy) { proxys.Remove(proxy); }

void PackageDownloadHandler::SpeedLimit(const std::shared_ptr<SpeedLimiter>& limiter) {
    speedLimt = limiter;
    if (downloadHandler) downloadHandler->SpeedLimit(limiter);
}

void PackageDownloadHandler::Start() {
    if (isStopping) return;
    // Checked on each start, so a package that reached the disk by other means since the last one
    // is not fetched again.
    if (Host()->SaveToLocalDisk && Host()->IsDownloaded(package)) {
        SimulatedCompletion();
        return;
    }
    if (!downloadHandler) BuildTransfer();
    // Repeated on each start because Stop removes this receiver while the transfer itself is kept
    // for reuse.
    downloadHandler->TryAddReceiver(shared_from_this());
    downloadHandler->Start();
}

// Needs the package and its URL to be set. The saver is chosen by whether packages are kept on
// disk, the downloader by platform and host setting; both follow the host's settings at the first
// start, and later changes do not reach a transfer already built.
void PackageDownloadHandler::BuildTransfer() {
    std::shared_ptr<DownloadFileSaver> saver;
    if (Host()->SaveToLocalDisk) {
        auto disk = std::make_shared<DiskFileSaver>(Host()->CacheRoot(), package->Path);
        // A container is unpacked right after its download and its bundles are flushed then;
        // until the downloaded flag is set a cut container is simply fetched again.
        disk->FlushOnSuccess(!package->Packed());
        saver = std::move(disk);
    } else
        saver = std::make_shared<EmptySaver>();
    std::shared_ptr<DownloadHandler> transfer;
    if (isWebGL() || Host()->UseWWWRequest) {
        // The web path also splits on disk storage: the buffered downloader goes with the disk
        // saver, the bundle downloader with the empty one, and OnSuccess takes its bundle from the
        // latter.
        if (Host()->SaveToLocalDisk) transfer = std::make_shared<BufferedWebDownloader>(url, saver);
        else transfer = std::make_shared<BundleWebDownloader>(url, saver);
    } else {
        transfer = std::make_shared<HttpFileDownloader>(url, saver);
    }
    transfer->UserData = package;
    transfer->InterruptRecovery(Host()->InterruptRecovery);  // the setter keeps what the transfer supports
    transfer->ExpectTotalLength = package->Size;
    transfer->RetryTimes = Host()->RetryTimes;
    transfer->AsyncDownloadTimeout = Host()->AsyncDownloadTimeout;
    // A limiter assigned before the transfer existed was only remembered, and is applied here.
    transfer->SpeedLimit(speedLimt);
    downloadHandler = std::move(transfer);
}

// Plays the events of a finished download without a transfer. Progress and length are set first,
// so receivers reading them during the events see a complete package.
void PackageDownloadHandler::SimulatedCompletion() {
    progress = 1.0f;
    downloadedLength = package->Size;
    for (const auto& proxy : proxys) {
        // A request a receiver stopped during this walk has left the package; the others still
        // hear the whole completion.
        switch (proxy->State()) {
            // Requests not yet running hear a start and paused ones a resume, so the success that
            // follows reaches them in the usual order. Stopped and completed ones get neither.
            case DownloadState::None:
            case DownloadState::Downloading: Guarded([&] { proxy->OnStart(*this); }); break;
            case DownloadState::Paused: Guarded([&] { proxy->OnResume(*this); }); break;
            default: break;
        }
    }
    // The queue is left before success is told, so receivers find the handler already out of it.
    LeaveQueue();
    NotifySuccess();
    NotifyStop();
}

void PackageDownloadHandler::LeaveQueue() {
    if (currentDownloadQueue) currentDownloadQueue->OnDownloadCompleted(shared_from_this());
}

void PackageDownloadHandler::Stop() {
    if (isStopping) return;
    if (downloadHandler) {
        // The receiver is removed before the transfer stops; in the other order OnStop would take
        // the stop for an ended download and report a failure to the requests.
        downloadHandler->RemoveReceiver(shared_from_this());
        downloadHandler->Stop();
    } else {
        LeaveQueue();
    }
}

void PackageDownloadHandler::Pause() {
    if (isStopping) return;
    // Recorded even before a transfer exists, since Resume does nothing unless this mark is set.
    IsPuased = true;
    if (downloadHandler) downloadHandler->Pause();
}

void PackageDownloadHandler::Resume() {
    if (isStopping || !IsPuased) return;
    if (downloadHandler) downloadHandler->Resume();
}

// Decides what the transfer's end means. A failed transfer is reported with its own error; a
// successful one goes through the package check first if it is packed or CRC validation is on,
// provided it was saved to disk; otherwise it is reported directly.
void PackageDownloadHandler::OnStop(DownloadHandler& transfer) {
    if (&transfer != downloadHandler.get() || isStopping) return;
    // Set before any work is queued, so a second end or a Start in between cannot begin a
    // competing run.
    isStopping = true;
    // This copy keeps the transfer alive for the later steps even if recycling drops the handler's
    // own pointer.
    std::shared_ptr<DownloadHandler> own = downloadHandler;
    if (transfer.IsSuccessed()) {
        if (Host()->SaveToLocalDisk && (package->Packed() || Host()->CRCValidate)) {
            auto self = shared_from_this();
            Platform::ThreadPool::Global().Queue([self, own] { self->CheckPackage(own); });
            return;
        }
        HandleEndInvoke(own, true, 0, {});
        return;
    }
    HandleEndInvoke(own, false, transfer.ErrorCode(), transfer.ErrorMessage().value_or(""));
}

void PackageDownloadHandler::CheckPackage(std::shared_ptr<DownloadHandler> transfer) {
    int32_t errorCode = 0;
    std::string errorMessage;
    bool good = false;
    try {
        good = Host()->HandleSeparatPackage(package, errorCode, errorMessage);
    } catch (const std::exception& e) {
        // An escaping error would leave the handler stopping for good: it ends as a failed check.
        Platform::Log::Exception(e);
        errorCode = -1;
        errorMessage = e.what();
    }
    // A good check uses up no attempt, because the counter is touched only on failure. Starting
    // from 4, the first three failed checks leave 3, 2 and 1 and fetch again; the fourth leaves 0
    // and is reported as the failure.
    if (!good && --retryTimes > 0) {
        auto self = shared_from_this();
        Host()->MainThreadInvoke([self, transfer] {
            // The handler may have been recycled while this call waited in the queue; its transfer
            // pointer then differs and the retry is dropped.
            if (self->downloadHandler != transfer) return;
            // Cleared before restarting, otherwise OnStop would ignore the end of the new run and
            // the requests would wait for good.
            self->isStopping = false;
            transfer->Start();
        });
        return;
    }
    HandleEndInvoke(std::move(transfer), good, errorCode, std::move(errorMessage));
}

// The values are copied into the closure because it runs later, after the caller's transfer event
// or pool task has returned.
void PackageDownloadHandler::HandleEndInvoke(std::shared_ptr<DownloadHandler> transfer, bool isSeparatOK,
                                             int32_t errorCode, std::string errorMessage) {
    auto self = shared_from_this();
    Host()->MainThreadDelayInvoke([self, transfer, isSeparatOK, errorCode, errorMessage] {
        self->LeaveQueue();
        // Both conditions count: a transfer that succeeded but failed its package check is
        // reported as failed, with the check's code and message.
        if (transfer->IsSuccessed() && isSeparatOK) {
            self->Host()->OnDownloadSuccess(self->package);
            self->NotifySuccess();
        } else {
            self->NotifyAll([&](PackageDownloadHandlerProxy& p) { p.OnFailed(*self, errorCode, errorMessage); });
        }
        // Cleared after the result but before the stop event, so a receiver that starts the
        // package again from OnStop is heard, while one that tries it from OnSuccess or OnFailed
        // is ignored.
        self->isStopping = false;
        self->NotifyStop();
    });
}

template <typename Event>
void PackageDownloadHandler::NotifyAll(const Event& event) {
    for (const auto& proxy : proxys)
        if (proxy) Guarded([&] { event(*proxy); });
}

void PackageDownloadHandler::NotifySuccess() {
    NotifyAll([this](PackageDownloadHandlerProxy& p) { p.OnSuccess(*this); });
}

void PackageDownloadHandler::NotifyStop() {
    NotifyAll([this](PackageDownloadHandlerProxy& p) { p.OnStop(*this); });
}

void PackageDownloadHandler::CopyProgress(const DownloadHandler& transfer) {
    // The two values are stored separately, so a reader on another thread may briefly see a new
    // progress beside an old length.
    progress = transfer.Progress();
    downloadedLength = transfer.DownloadedLength();
}

void PackageDownloadHandler::OnStart(DownloadHandler& transfer) {
    CopyProgress(transfer);
    NotifyAll([this](PackageDownloadHandlerProxy& p) { p.OnStart(*this); });
}

void PackageDownloadHandler::OnPause(DownloadHandler& transfer) {
    if (&transfer != downloadHandler.get()) return;
    NotifyAll([this](PackageDownloadHandlerProxy& p) { p.OnPause(*this); });
}

void PackageDownloadHandler::OnResume(DownloadHandler& transfer) {
    if (&transfer != downloadHandler.get()) return;
    CopyProgress(transfer);
    NotifyAll([this](PackageDownloadHandlerProxy& p) { p.OnResume(*this); });
}

// Empty because OnStop follows a failure and reads the error from the transfer; reporting here as
// well would tell the requests twice.
void PackageDownloadHandler::OnFailed(DownloadHandler&, int32_t, const std::string&) {}

// Hands over the bundle in a browser build; the requests hear their success later, through OnStop.
// The cast filters out the other downloader types, which leave the requests' bundles untouched.
void PackageDownloadHandler::OnSuccess(DownloadHandler& transfer) {
    if (!isWebGL()) return;
    auto* web = dynamic_cast<BundleWebDownloader*>(&transfer);
    if (!web) return;
    std::shared_ptr<Platform::Bundle> bundle = web->DownloadedDatas();
    // Requests that merely download get no bundle; those that load share the same one.
    for (const auto& proxy : proxys)
        if (proxy && proxy->isLoadRequest) proxy->assetBundle = bundle;
}

void PackageDownloadHandler::OnProgressChanged(DownloadHandler& transfer) {
    CopyProgress(transfer);
    NotifyAll([this](PackageDownloadHandlerProxy& p) { p.OnProgressChanged(*this); });
}

void PackageDownloadHandler::OnReceiveData(DownloadHandler&, uint64_t length) {
    // Added once per event, outside the walk over the requests, so several requests for one
    // package do not multiply the host's byte count.
    Host()->downloadedLengthCache.fetch_add(static_cast<int64_t>(length));
    NotifyAll([this, length](PackageDownloadHandlerProxy& p) { p.OnReceiveData(*this, length); });
}

void PackageDownloadHandler::WriteDebugInfo(DebugInfoCollector& collector) {
    if (!downloadHandler) {
        collector.Write("null");
        return;
    }
    bool hasLoadRequest = false;
    for (const auto& proxy : proxys) hasLoadRequest = hasLoadRequest || (proxy && proxy->isLoadRequest);
    auto flag = [](bool b) { return b ? "True" : "False"; };
    collector.WriteLine(FormatText("IsPuased:{0},isStopping:{1},proxys:{2},hasLoadRequest:{3}",
                                   {flag(IsPuased), flag(isStopping), std::to_string(ProxyCount()), flag(hasLoadRequest)}));
    collector.WriteLine("");
    downloadHandler->WriteDebugInfo(collector);
}

// Refills the attempts when the handler leaves the pool; retries within one use draw the same
// counter down, and a new Start does not refill it.
void PackageDownloadHandler::OnSpwaned() { retryTimes = 4; }

void PackageDownloadHandler::OnRecycled() {
    proxys.Clear();
    // Dropping the transfer also disarms its late events and queued retries, which compare against
    // this pointer.
    downloadHandler = nullptr;
    IsPuased = false;
    isStopping = false;
    Package(nullptr);
    currentDownloadQueue = nullptr;
    id = 0;
}

}  // namespace Remotepackage
