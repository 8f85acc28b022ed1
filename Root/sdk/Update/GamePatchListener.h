#pragma once
// What the first hot-update form reports, and the values of "force_update_type".
#include <cstdint>
#include <string>

namespace VornSpace {

class GamePatchListener {
public:
    virtual ~GamePatchListener() = default;
    // The check is done: totalCount files of totalSize bytes are to be fetched into path.
    virtual void OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                                       int64_t totalCount) = 0;
    virtual void OnGetGamePatchDownloadListFail(const std::string& msg) = 0;
    // Getting the information failed, or a start came too early.
    virtual void OnGetGamePatchInfoFail(const std::string& msg) = 0;
    // Every needed file is in path.
    virtual void OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) = 0;
    virtual void OnDownloadGamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                        int64_t downloadCount, int64_t totalCount, int64_t speed) = 0;
    virtual void OnDownloadGamePatchFail(const std::string& msg) = 0;
};

struct GamePatchUpdateType {
    static constexpr const char* Download = "download";
    static constexpr const char* Web = "web";
};

}  // namespace VornSpace
