#pragma once
// A whole answer loaded straight into a bundle in memory; the saver is given nothing.
#include "Platform/IO/Bundle.h"
#include "Remotepackage/Download/WebRequestDownloader.h"

namespace Remotepackage {

class BundleWebDownloader : public WebRequestDownloader {
public:
    // As DownloadHandler's.
    BundleWebDownloader(const std::string& url, std::shared_ptr<DownloadFileSaver> saver);

    // The bundle the current request loaded; none before its end, without a request, or when
    // the answer was no bundle.
    std::shared_ptr<Platform::Bundle> DownloadedDatas() const;

protected:
    std::shared_ptr<Platform::WebRequest> NewRequest() override;
    void TakeAnswer(Platform::WebRequest&) override {}
};


}  // namespace Remotepackage
