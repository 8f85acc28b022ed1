#pragma once
// A whole answer received into memory and written through the saver at the end.
#include "Remotepackage/Download/WebRequestDownloader.h"

namespace Remotepackage {

class BufferedWebDownloader : public WebRequestDownloader {
public:
    // As DownloadHandler's.
    BufferedWebDownloader(const std::string& url, std::shared_ptr<DownloadFileSaver> saver);

protected:
    // A plain GET; with ExpectTotalLength set, a longer body ends the request (failure 10), so
    // a server cannot grow the process without bound.
    std::shared_ptr<Platform::WebRequest> NewRequest() override;
    // An answer of another length than ExpectTotalLength fails 10; else it goes to the saver.
    void TakeAnswer(Platform::WebRequest& request) override;
};


}  // namespace Remotepackage
