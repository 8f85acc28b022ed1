/*
 * Fills one download entry by moving its strings in, and renders it as text.
 */
#include "Root/sdk/Update/DownloadBean.h"

namespace VornSpace {

// The URL comes before the path, unlike the member order; both are strings, so swapped arguments
// still compile.
DownloadBean::DownloadBean(std::string url_, std::string localPath_, std::string md5_, std::string name_, int64_t size_,
                           int retryCount_)
    : localPath(std::move(localPath_)),
      url(std::move(url_)),
      md5(std::move(md5_)),
      name(std::move(name_)),
      size(size_),
      retryCount(retryCount_) {}

std::string DownloadBean::ToString() const {
    // retryCount is left out, so a bean prints the same after a spent retry.
    return "DownloadBean{url='" + url + "', localPath='" + localPath + "', md5='" + md5 + "', name='" + name +
           "', size=" + std::to_string(size) + "}";
}

}  // namespace VornSpace
