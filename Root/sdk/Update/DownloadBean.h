#pragma once
// One file of a multi-file download.
#include <cstdint>
#include <string>

namespace VornSpace {

class DownloadBean {
public:
    DownloadBean(std::string url, std::string localPath, std::string md5, std::string name, int64_t size,
                 int retryCount = 3);

    std::string localPath;  // full path the file is written to
    std::string url;
    std::string md5;   // hexadecimal, compared without regard to case
    std::string name;  // relative name as the list gives it; for callers
    int64_t size = 0;  // 0 or less: unknown, no byte range is asked
    int retryCount = 3;

    // DownloadBean{url='...', localPath='...', md5='...', name='...', size=N}
    std::string ToString() const;
};

}  // namespace VornSpace
