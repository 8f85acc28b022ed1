#include "Root/sdk/Update/UpdateNetwork.h"

#include "Root/sdk/Update/UpdateLists.h"

namespace VornSpace {
namespace {

constexpr const char* kNoClient = "the SDK's HTTP client cannot be made";

// Holds what Install last set; a function-local static, so it exists before its first use.
UpdateNetwork& Installed() {
    static UpdateNetwork network;
    return network;
}

}  // namespace

UpdateNetwork UpdateNetwork::Get() {
    // Works on a copy: the defaults never enter the installed set, so a later Get still sees which
    // members were left empty.
    UpdateNetwork n = Installed();
    if (!n.DoGet)
        n.DoGet = [](const std::string& url, VornNetwork::OnSuc onSuc, VornNetwork::OnError onError, bool showLoading,
                     bool addCommon) {
            if (auto net = VornNetwork::Instance()) net->DoGet(url, std::move(onSuc), std::move(onError), showLoading, addCommon);
            else if (onError) onError(kNoClient);
        };
    if (!n.DoDownload)
        n.DoDownload = [](const std::string& url, const std::string& path, VornNetwork::OnProgress onProgress,
                          VornNetwork::OnSuc onSuc, VornNetwork::OnError onError) {
            if (auto net = VornNetwork::Instance())
                net->DoDownload(url, path, std::move(onProgress), std::move(onSuc), std::move(onError),
                                static_cast<uint64_t>(UpdateLists::MaxListBytes));
            else if (onError) onError(kNoClient);
        };
    if (!n.MultiDownload)
        n.MultiDownload = [](std::shared_ptr<DownloadTask> task) {
            auto net = VornNetwork::Instance();
            // Without a client the answer is false and the task is not passed on.
            return net && net->MultiDownload(std::move(task));
        };
    return n;
}

void UpdateNetwork::Install(UpdateNetwork network) { Installed() = std::move(network); }

}  // namespace VornSpace
