#pragma once
// Writes through a side file (the final path + ".cache") that takes the final name on success. A
// kept partial download leaves the side file for the next attempt, also across restarts.
#include <memory>
#include <string>

#include "Platform/IO/FileStream.h"
#include "Remotepackage/Saver/DownloadFileSaver.h"

namespace Remotepackage {

class DiskFileSaver : public DownloadFileSaver {
public:
    // An empty path: ArgumentException "finalFilePath".
    explicit DiskFileSaver(const std::string& finalFilePath);

    const std::string& FinalFilePath() const { return finalFilePath; }
    void FinalFilePath(const std::string& path) { finalFilePath = path; }
    const std::string& TempFilePath() const { return tempFilePath; }
    void TempFilePath(const std::string& path) { tempFilePath = path; }

    // Creates the side file's folder when missing. With `readCache` continues the side file (a
    // stream already open on it, or the file opened, created when missing) from its end;
    // without, starts it anew.
    void Initialize(bool readCache, int64_t& cacheLength) override;
    void Release() override;
    // Success: the side file is flushed to disk, closed and renamed over the final name (its
    // folder made when missing, then flushed), so the final file is whole before anything that
    // follows is saved. Otherwise the side file is closed and deleted; the final file stays.
    void DownloadCompleted(bool isSuccess) override;
    void SetCacheLength(int64_t) override {}
    // Nothing when no side file is open.
    void Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) override;

private:
    std::unique_ptr<Platform::FileStream> fileStream;
    std::string finalFilePath;
    std::string tempFilePath;
};

}  // namespace Remotepackage
