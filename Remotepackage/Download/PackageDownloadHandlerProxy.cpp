/*
 * Turns client calls into state changes with a matching request to the package host, and passes
 * download events on to the receivers. Start, Stop, Pause and Resume check and set the state under
 * one lock and call the host while still holding it; events go through Relay under the receivers'
 * own lock. The event methods leave the state alone: a failure is a flag beside it, which Start
 * reads to allow another run.
 */
#include "Remotepackage/Download/PackageDownloadHandlerProxy.h"

#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Base/Guarded.h"
#include "Remotepackage/Download/PackageDownloadHandler.h"
#include "Remotepackage/Package/PackageHost.h"
#include "Remotepackage/Package/PackageInfo.h"

namespace Remotepackage {

namespace {
template <typename Send>
void SendToHost(const Send& send) {
    // With no host instance the request is skipped and the caller's new state stands.
    if (PackageHost* host = PackageHost::Instance()) send(*host);
}
}  // namespace

PackageDownloadHandlerProxy::PackageDownloadHandlerProxy(std::shared_ptr<PackageInfo> value) {
    if (!value) throw ArgumentNullException("package");
    package = std::move(value);
}

void PackageDownloadHandlerProxy::Start() {
    std::lock_guard<std::recursive_mutex> l(locker);
    DownloadState now = state.load();
    // After a failure the state may still read Downloading, because OnFailed does not change it;
    // the flag lets Start through all the same. Without a failure, a second Start while
    // downloading or paused ends here and sends nothing.
    if (!downloadFailed && now != DownloadState::None && now != DownloadState::Stoped) return;
    downloadFailed = false;
    state = DownloadState::Downloading;
    // shared_from_this needs this object to be owned by a shared_ptr already; on a stack object it
    // would throw std::bad_weak_ptr.
    SendToHost([this](PackageHost& host) { host.StartRequest(shared_from_this()); });
}

void PackageDownloadHandlerProxy::Stop() {
    std::lock_guard<std::recursive_mutex> l(locker);
    if (state.load() == DownloadState::Stoped) return;
    state = DownloadState::Stoped;
    SendToHost([this](PackageHost& host) { host.StopRequest(shared_from_this()); });
}

void PackageDownloadHandlerProxy::Pause() {
    std::lock_guard<std::recursive_mutex> l(locker);
    if (state.load() != DownloadState::Downloading) return;
    state = DownloadState::Paused;
    SendToHost([this](PackageHost& host) { host.PauseRequest(shared_from_this()); });
}

void PackageDownloadHandlerProxy::Resume() {
    std::lock_guard<std::recursive_mutex> l(locker);
    if (state.load() != DownloadState::Paused) return;
    state = DownloadState::Downloading;
    SendToHost([this](PackageHost& host) { host.ResumeRequest(shared_from_this()); });
}

void PackageDownloadHandlerProxy::ExpectQueue(const std::shared_ptr<DownloadQueue>& queue) {
    if (expectQueue == queue) return;
    expectQueue = queue;
    // In other states the queue is just stored, since there is no running request to move.
    if (state.load() == DownloadState::Downloading)
        SendToHost([this](PackageHost& host) { host.ChangeResquest(shared_from_this()); });
}

void PackageDownloadHandlerProxy::AddReceiver(const std::shared_ptr<IPackageDownloadReceiver>& receiver) {
    std::lock_guard<std::recursive_mutex> l(receiversLock);
    receivers.Add(receiver);
}

void PackageDownloadHandlerProxy::RemoveReceiver(const std::shared_ptr<IPackageDownloadReceiver>& receiver) {
    std::lock_guard<std::recursive_mutex> l(receiversLock);
    receivers.Remove(receiver);
}

int64_t PackageDownloadHandlerProxy::TotalDonwloadLength() const {
    return package ? static_cast<int64_t>(package->Size) : 0;
}

int64_t PackageDownloadHandlerProxy::DownloadedLength() const {
    if (!package) return 0;
    // A Size of 10 at progress 0.25 gives 2.5, returned as 2. A float has 24 significant bits, so
    // for sizes above 16,777,216 the result can be some bytes off.
    return static_cast<int64_t>(Progress() * static_cast<float>(package->Size));
}

template <typename Event>
void PackageDownloadHandlerProxy::Relay(const Event& event) {
    std::lock_guard<std::recursive_mutex> l(receiversLock);
    for (const auto& receiver : receivers) {
        // A slow receiver delays those after it, and also a thread waiting in AddReceiver or
        // RemoveReceiver.
        if (receiver) Guarded([&] { event(*receiver); });
    }
}

void PackageDownloadHandlerProxy::OnStart(PackageDownloadHandler& h) {
    Relay([&](IPackageDownloadReceiver& r) { r.OnStart(h); });
}
void PackageDownloadHandlerProxy::OnStop(PackageDownloadHandler& h) {
    Relay([&](IPackageDownloadReceiver& r) { r.OnStop(h); });
}
void PackageDownloadHandlerProxy::OnPause(PackageDownloadHandler& h) {
    Relay([&](IPackageDownloadReceiver& r) { r.OnPause(h); });
}
void PackageDownloadHandlerProxy::OnResume(PackageDownloadHandler& h) {
    Relay([&](IPackageDownloadReceiver& r) { r.OnResume(h); });
}
void PackageDownloadHandlerProxy::OnFailed(PackageDownloadHandler& h, int32_t errorCode, const std::string& message) {
    // Set before the relay, so that a receiver calling Start from inside its OnFailed gets past
    // Start's state check.
    downloadFailed = true;
    Relay([&](IPackageDownloadReceiver& r) { r.OnFailed(h, errorCode, message); });
}
void PackageDownloadHandlerProxy::OnSuccess(PackageDownloadHandler& h) {
    // Set before the relay, so that receivers asking for Progress in OnSuccess read 1 whatever the
    // last progress event said.
    progress = 1.0f;
    Relay([&](IPackageDownloadReceiver& r) { r.OnSuccess(h); });
}
void PackageDownloadHandlerProxy::OnProgressChanged(PackageDownloadHandler& h) {
    progress = h.Progress();
    Relay([&](IPackageDownloadReceiver& r) { r.OnProgressChanged(h); });
}
void PackageDownloadHandlerProxy::OnReceiveData(PackageDownloadHandler& h, uint64_t length) {
    Relay([&](IPackageDownloadReceiver& r) { r.OnReceiveData(h, length); });
}

void PackageDownloadHandlerProxy::OnRecycled() {
    {
        std::lock_guard<std::recursive_mutex> l(receiversLock);
        receivers.Clear();
    }
    package = nullptr;
    // Written directly and not through Stop, so recycling sends the host no request.
    state = DownloadState::None;
    progress = 0;
    downloadFailed = false;
    isLoadRequest = false;
}

}  // namespace Remotepackage
