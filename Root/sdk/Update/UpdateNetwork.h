#pragma once
// The HTTP client as the update modules call it: the SDK's VornNetwork, unless a stand-in is
// installed for a member (tests and fuzzing drive the flows without a scene or a server).
#include <functional>
#include <memory>
#include <string>

#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Update/DownloadTask.h"

namespace VornSpace {

struct UpdateNetwork {
    std::function<void(const std::string& url, VornNetwork::OnSuc onSuc, VornNetwork::OnError onError, bool showLoading,
                       bool addCommon)>
        DoGet;
    std::function<void(const std::string& url, const std::string& path, VornNetwork::OnProgress onProgress,
                       VornNetwork::OnSuc onSuc, VornNetwork::OnError onError)>
        DoDownload;  // every download of the module is a list: capped at UpdateLists::MaxListBytes
    std::function<bool(std::shared_ptr<DownloadTask> task)> MultiDownload;

    // The installed members, VornNetwork's operations for the others. When the client's object
    // cannot be made, a request ends in its onError and a task is refused.
    static UpdateNetwork Get();
    // Installs stand-ins; empty members (or a default UpdateNetwork) fall back to VornNetwork.
    static void Install(UpdateNetwork network);
};

}  // namespace VornSpace
