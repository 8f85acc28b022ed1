#pragma once
// Writes through a side file (the final path + ".cache") that takes the final name on success. A
// kept partial download leaves the side file for the next attempt, also across restarts.
//
// The catalogue's path is outside input: the saver walks it beneath the cache root one folder at
// a time without following links (Files::OpenFolderOf), then opens, renames and removes the side
// file through that folder's descriptor, so a link planted in the cache never takes a download
// elsewhere.
#include <memory>
#include <string>

#include "Platform/IO/FileStream.h"
#include "Remotepackage/Saver/DownloadFileSaver.h"

namespace Remotepackage {

class DiskFileSaver : public DownloadFileSaver {
public:
    // `relative` beneath the trusted folder `root`. An empty relative path: ArgumentException
    // "finalFilePath".
    DiskFileSaver(const std::string& root, const std::string& relative);
    // A path the caller trusts whole: its folder is the root. Empty: ArgumentException "finalFilePath".
    explicit DiskFileSaver(const std::string& finalFilePath);

    const std::string& FinalFilePath() const { return final_.path; }
    void FinalFilePath(const std::string& path) { final_ = Place::Of(path); }
    const std::string& TempFilePath() const { return temp_.path; }
    void TempFilePath(const std::string& path) { temp_ = Place::Of(path); }

    // Creates the side file's folder when missing. With `readCache` continues the side file (a
    // stream already open on it, or the file opened, created when missing) from its end;
    // without, starts it anew. A link on the way: Platform::UnsafePathError.
    void Initialize(bool readCache, int64_t& cacheLength) override;
    void Release() override;
    // Success: the side file is flushed to disk, closed and renamed over the final name (its
    // folder made when missing, then flushed), so the final file is whole before anything that
    // follows is saved. Otherwise the side file is closed and deleted; the final file stays.
    void DownloadCompleted(bool isSuccess) override;
    // Off: a success renames the side file without flushing it first, for a download that is
    // only a step (a container unpacked at once, whose bundles get their own flush).
    void FlushOnSuccess(bool flush) { flushOnSuccess_ = flush; }
    void SetCacheLength(int64_t) override {}
    // Nothing when no side file is open.
    void Write(const std::vector<uint8_t>& buffer, int32_t position, int32_t length) override;

private:
    struct Place {
        std::string root, relative, path;
        static Place Of(const std::string& path);
    };
    std::unique_ptr<Platform::FileStream> fileStream;
    Platform::FileHandle tempDir_;  // the side file's folder while its stream is open
    Place final_, temp_;
    bool flushOnSuccess_ = true;
};

}  // namespace Remotepackage
