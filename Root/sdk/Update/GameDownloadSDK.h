#pragma once
// File sets: a group of files the game wants beside the hot update, named by a list on a
// content server (MD5, relative name, size per line) and kept in a folder of its own below
// "VornGameDownload". The check fetches the list and works out what is missing, of another size
// or changed since the last completed download (its reference list); the download fetches that
// on as many workers as the caller asks. The set of the last check is the current one. One per
// process; main thread.
//
//   auto& sets = GameDownloadSDK::GetInstance();
//   sets.SetListener(listener);
//   sets.GetDownloadInfo("https://cdn/sets/maps/list.txt", "maps");  // OnGetDownloadInfoSuc or a failure
//   sets.StartDownload(3);                                            // OnDownloading ..., OnDownloadSuc(set folder)
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Root/sdk/Update/DownloadBean.h"
#include "Root/sdk/Update/UpdateListeners.h"
#include "Root/sdk/Update/UpdateLists.h"

namespace VornSpace {

class GameDownloadListener {
public:
    virtual ~GameDownloadListener() = default;
    virtual void OnGetDownloadInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) = 0;
    virtual void OnGetDownloadListFail(const std::string& msg) = 0;
    virtual void OnGetDownloadInfoFail(const std::string& msg) = 0;
    virtual void OnDownloadSuc(const std::string& path) = 0;
    virtual void OnDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                               int64_t speed) = 0;
    virtual void OnDownloadFail(const std::string& msg) = 0;
};

// The folder, URLs and lists of the current set.
struct GameDownloadUtils {
    static constexpr const char* CACHE_DIR = "VornGameDownload";
    static constexpr const char* LIST_SETTING = "list-setting.txt";
    static constexpr const char* LIST_SETTING_BACKUP = "list-setting-backup.txt";

    // Persistent data folder + "/" + "VornGameDownload" + "/", created when missing, "\" as "/".
    static std::string GetCacheDir();
    // The current set's folder (the root joined with dir).
    static std::string GetSetDir();
    // Beans of the set's "list-setting.txt" in file order; none when missing (info line) or
    // unreadable (error line, the failure in *error).
    static std::optional<std::vector<std::shared_ptr<DownloadBean>>> ParseListSetting(std::string* error = nullptr);
    // Name -> MD5 of "list-setting-backup.txt"; a name listed twice fails the read.
    static std::optional<std::unordered_map<std::string, std::string>> ParseOldListSettingAsDic(std::string* error = nullptr);
    static std::shared_ptr<DownloadBean> Line2Bean(const std::string& line);
    // What to fetch; throws IOException when the new list cannot be read while a reference list
    // exists, when it is unreadable, or when the reference list is unreadable.
    static std::vector<std::shared_ptr<DownloadBean>> GetNeedDownloadPatch();
    // baseCdn joined with name.
    static std::string GetDownloadUrl(const std::string& name);
    static const ListFormat& Format();
};

class GameDownloadSDK : public GameDownloadListener, public std::enable_shared_from_this<GameDownloadSDK> {
public:
    static inline const std::string LIST_FILE_MD5_TAG = "LIST_FILE_MD5_TAG";
    static inline bool LIST_FILE_MODIFY = false;
    static inline std::string baseCdn;
    static inline std::string dir;
    static constexpr const char* START_TOO_EARLY = "开始下载之前，请先调用GetDownloadInfo接口";

    static GameDownloadSDK& GetInstance();

    std::optional<std::vector<std::shared_ptr<DownloadBean>>> requireDownloadBeans;
    std::string downloadUrl;

    void SetListener(std::shared_ptr<GameDownloadListener> listener) { listeners_.Set(this, std::move(listener)); }
    // cdn: the list's full URL (http or https); inputDir: the set's folder below "VornGameDownload"
    // (not empty, not climbing out). A refused input reports 2702 and clears the need list.
    void GetDownloadInfo(const std::string& cdn, const std::string& inputDir);
    void StartDownload(int threads);
    bool IsInit() const;

    // The fan-out; OnDownloadSuc first copies the list over the reference list (whole or not at
    // all; a failed copy becomes OnDownloadFail).
    void OnGetDownloadInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) override;
    void OnGetDownloadListFail(const std::string& msg) override;
    void OnGetDownloadInfoFail(const std::string& msg) override;
    void OnDownloadSuc(const std::string& path) override;
    void OnDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                       int64_t speed) override;
    void OnDownloadFail(const std::string& msg) override;

    void OnDownloadListSettingsSuc(const std::string& path);
    // The task's progress and failure, passed on as reports.
    void Downloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount, int64_t speed);
    void Failed(const std::string& msg);

    static void ResetForTests();

private:
    template <typename... P, typename... A>
    void Report(void (GameDownloadListener::*op)(P...), A&&... args) {
        listeners_.Report(op, std::forward<A>(args)...);
    }
    UpdateListeners<GameDownloadListener> listeners_;
};

}  // namespace VornSpace
