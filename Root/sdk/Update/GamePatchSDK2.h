#pragma once
// The second hot-update form: the same information answer as the first form, the hot version's
// list fetched as "listsetting.zip" (server / "listsetting" / hot version) and unpacked to
// "listsetting" in the patch folder, and a need list decided by names alone: a name is skipped
// when a per-file mark of an unfinished download, the list of the last completed update
// ("list-setting-backup") or the list packed with the app names it. One per process; main thread.
//
//   auto& sdk = GamePatchSDK2::GetInstance();
//   sdk.SetListener(listener);
//   sdk.GetGamePatchInfo(url);   // OnGetGamePatchInfoSuc(hotVer, folder, bytes, files) or a failure
//   sdk.StartHotUpdate();        // OnDownloadgamePatching ..., OnDownloadGamePatchSuc or ...Fail
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Update/DownloadBean.h"
#include "Root/sdk/Update/UpdateListeners.h"
#include "Root/sdk/Update/UpdateLists.h"

namespace VornSpace {

// The six reports of the first form, in the same order (the fifth spelled as the form has it).
class GamePatchListener2 {
public:
    virtual ~GamePatchListener2() = default;
    virtual void OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                                       int64_t totalCount) = 0;
    virtual void OnGetGamePatchDownloadListFail(const std::string& msg) = 0;
    virtual void OnGetGamePatchInfoFail(const std::string& msg) = 0;
    virtual void OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) = 0;
    virtual void OnDownloadgamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                        int64_t downloadCount, int64_t totalCount, int64_t speed) = 0;
    virtual void OnDownloadGamePatchFail(const std::string& msg) = 0;
};

struct GamePatchUpdateType2 {
    static constexpr const char* Download = "download";
    static constexpr const char* Web = "web";
};

// Servers and hot version of this form, held apart from the first form's.
class GamePatchCache2 {
public:
    static inline std::vector<std::string> baseCdns;  // only ever appended to
    static inline std::optional<std::string> hotVer;
    static inline int32_t requestCount = -1;

    // Appends the servers (UpdateServers) and takes the hot version; answers whether servers
    // were taken from this list.
    static bool Init(const Platform::Json* cdns, const std::string& hotVersion);
    static bool IsInit();
    static std::string GetHotVer();
    static std::string GetBaseCdn();
    static void ResetForTests();
};

// The per-file marks of an unfinished download, in the persistent settings. A server-named
// name never becomes a key of its own: every mark is stored under "vorn_patch_mark:" + name,
// so a list cannot touch any other key of the app.
//
// A mark costs one line appended to a journal beside the settings file (its name +
// JOURNAL_SUFFIX), not a save of the whole settings file; a pool thread flushes the journal to
// disk after each batch of lines, so the main thread never waits on the disk and a mark reaches
// it after the file it vouches for. The journal is folded into the settings (saved, then
// removed) by Fold, at the end of a download and on the first use after a start, so a cut loses
// at most the marks of the last flush and the settings file keeps its form.
class DBUtl {
public:
    static constexpr const char* PREFIX = "vorn_patch_mark:";
    static constexpr const char* JOURNAL_SUFFIX = ".marks";
    static DBUtl& Instance();
    void insert(const std::string& key, const std::string& value);  // journalled
    std::string query(const std::string& key);                      // "" when absent
    // The original "delete" (a C++ keyword).
    void Delete(const std::string& key);  // no save
    // The journalled marks into the settings, saved; the journal then goes. A torn last line
    // (a cut mid-append) is dropped.
    void Fold();
    // The next use folds again, as the first use after a start does.
    void ResetForTests() { foldedFor_.clear(); }

private:
    void FoldOnce();
    std::string foldedFor_;  // the settings file whose journal this process folded
    struct Journal;
    std::shared_ptr<Journal> journal_;  // the open journal, shared with its flushes
};

// Beans of a list by name, with the order in which names first appear.
struct BeanMap {
    std::vector<std::string> order;
    std::unordered_map<std::string, std::shared_ptr<DownloadBean>> byName;
    void Put(std::shared_ptr<DownloadBean> bean);
    bool Has(const std::string& name) const { return byName.count(name) != 0; }
    size_t size() const { return order.size(); }
};

class GamePatchUtils2 {
public:
    static constexpr const char* LOCAL_HOT_VERSION = "vorn-local-hot-version";
    static constexpr const char* CACHE_DIR = "VornGamePatch";
    static constexpr const char* LIST_SETTING = "listsetting";
    static constexpr const char* LIST_SETTING_BACKUP = "list-setting-backup";
    static constexpr const char* LIST_ARCHIVE = "listsetting.zip";
    using PatchCallBack = std::function<void(std::vector<std::shared_ptr<DownloadBean>> needbeans)>;

    // "md5|name|size": fields 0 to 2; a line with fewer than three fields is skipped silently.
    static const ListFormat& Format();

    static std::string GetCacheDir();
    // Server / "listsetting" / hot version / "listsetting.zip".
    static std::string GetSettingUrl();
    // Server / name.
    static std::string GetPatchUrl(const std::string& name);
    // The streaming-assets folder + "/listsetting".
    static std::string GetPackageListPath();

    static std::shared_ptr<DownloadBean> Line2Bean(const std::string& line, bool iscdn, bool ispath);
    static std::vector<std::shared_ptr<DownloadBean>> ParseListSetting(const std::string& path, bool iscdn, bool ispath);
    static BeanMap ParseListSettingToDic(const std::string& path, bool iscdn, bool ispath);
    static BeanMap ParseText(const std::string& text, bool iscdn, bool ispath);
    // Reads the lists, asks for the app-packed one (a local path) and calls getFinish.
    static void GetNeedDownloadPatch(PatchCallBack getFinish);
    static void GetDownloadBeans(const BeanMap& web, const BeanMap& backup, const BeanMap& local, PatchCallBack getFinish);
    // The first form's clearing: both keys and the patch folder; marks stay.
    static void ClearCache();
};

class GamePatchSDK2 : public GamePatchListener2, public std::enable_shared_from_this<GamePatchSDK2> {
public:
    static inline const std::string LIST_FILE_MD5_TAG = "LIST_FILE_MD5_TAG";
    static inline bool isDowning = false;
    static constexpr const char* DOWNING = "正在下载！";
    static constexpr const char* UNZIP_FAILED = "listsetting.zip unzip failed";

    static GamePatchSDK2& GetInstance();

    // Replaced by each check; absent after a completed download.
    std::optional<std::vector<std::shared_ptr<DownloadBean>>> needDownloadBeans =
        std::vector<std::shared_ptr<DownloadBean>>{};

    void SetListener(std::shared_ptr<GamePatchListener2> listener) { listeners_.Set(this, std::move(listener)); }
    void GetGamePatchInfo(const std::string& url);
    void StartHotUpdate();
    std::string GetCacheDir() const { return GamePatchUtils2::GetCacheDir(); }

    void OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                               int64_t totalCount) override;
    void OnGetGamePatchDownloadListFail(const std::string& msg) override;
    // Writes msg as an SDK warning first.
    void OnGetGamePatchInfoFail(const std::string& msg) override;
    void OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) override;
    void OnDownloadgamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize, int64_t downloadCount,
                                int64_t totalCount, int64_t speed) override;
    void OnDownloadGamePatchFail(const std::string& msg) override;

    // The steps of the flow, as the network and the downloader deliver them.
    void OnGetHotUpdateSuc(const std::string& text);
    void OnGetHotUpdateFail(const std::string& error);
    void OnDownloadListSettingSuc(const std::string& path);
    void OnDownloadListSettingFail(const std::string& error);
    void onDownloadFileSuc(std::shared_ptr<DownloadBean> bean);
    void OnDownloadProgress(int64_t curSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount, int64_t speed);
    void OnDownloadSuc(const std::string& path);
    void OnDownloadFail(const std::string& msg);

    static void ResetForTests();

private:
    template <typename... P, typename... A>
    void Report(void (GamePatchListener2::*op)(P...), A&&... args) {
        listeners_.Report(op, std::forward<A>(args)...);
    }
    UpdateListeners<GamePatchListener2> listeners_;
};

}  // namespace VornSpace
