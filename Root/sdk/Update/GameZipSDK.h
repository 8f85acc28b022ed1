#pragma once
// Zip resources: a resource version's archives, listed in "list.settings" on a content server,
// fetched into the patch folder "VornGamePatch" and unpacked there by the zip helper. Three
// steps: the information (servers from the hot-update information answer, the list, what is
// missing), the download (5 workers), then the unpacking of every top-level archive the current
// list names and "decompressed_files" does not record, in list order. Archives an earlier list
// named and the new one does not are deleted when the list changes, so stale content never
// comes back over new. One per process; main thread.
//
//   auto& zip = GameZipSDK::GetInstance();
//   zip.SetListener(listener);
//   zip.GetGameZipInfo(url, "r1");   // OnGameZipGetInfoSuc(folder, bytes, archives) or a failure
//   zip.StartDownloadZip();          // OnGameZipDownloading ..., OnGameZipDownloadSuc, then the unpacking reports
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Update/DownloadBean.h"
#include "Root/sdk/Update/UpdateListeners.h"
#include "Root/sdk/Update/UpdateLists.h"

namespace VornSpace {

class GameZipListener {
public:
    virtual ~GameZipListener() = default;
    virtual void OnGameZipGetInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) = 0;
    virtual void OnGameZipGetInfoFail(const std::string& msg) = 0;
    virtual void OnGameZipDownloadListFail(const std::string& msg) = 0;
    virtual void OnGameZipDownloadSuc(const std::string& path) = 0;
    virtual void OnGameZipDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                                      int64_t speed) = 0;
    virtual void OnGameZipDownloadFail(const std::string& msg) = 0;
    virtual void OnResStartDecompress() = 0;
    virtual void OnResDecompressIng(int64_t decomSize, int64_t totalSize) = 0;
    virtual void OnResDecompressSuc(const std::string& path) = 0;
    virtual void OnResDecompressFail(const std::string& msg) = 0;
};

// Servers, resource version, folder, URLs and the list of the zip resources.
class GameZipCache {
public:
    static constexpr const char* CACHE_DIR = "VornGamePatch";
    static constexpr const char* LIST_SETTING = "zip_list_setting.txt";
    // "list.settings 解析出错"
    static const char* const LINE_ERROR;
    // Raised by each Init that receives servers; selects the server.
    static inline int32_t requestCount = -1;

    static GameZipCache& GetInstance();

    // Content-server roots, each without a trailing "/"; only ever appended to.
    std::vector<std::string> baseCdns;
    std::string zipVersion;

    // Appends the servers (UpdateServers) and takes the version; then, when the stored
    // "vorn-local-version" is not the app version, clears the cache. Answers whether servers
    // were taken from this list.
    bool Init(const Platform::Json* cdns, const std::string& sub);
    bool IsInit() const;
    std::string GetCacheDir() const;
    std::string GetBaseCdn() const;
    // Server / app version / zipVersion / "GameRes" / "list.settings?time=" + Unix milliseconds.
    std::string GetSettingsUrl() const;
    // Server / app version / zipVersion / "GameRes" / name.
    std::string GetZipUrl(const std::string& name) const;
    // Beans of "zip_list_setting.txt" in file order; none when missing (info line) or unreadable.
    std::optional<std::vector<std::shared_ptr<DownloadBean>>> ParseListSetting() const;
    std::shared_ptr<DownloadBean> Line2Bean(const std::string& line) const;
    // The names of the list's top-level archives (".zip", no folder part), in list order;
    // none when the list is missing or unreadable.
    std::optional<std::vector<std::string>> ListedArchives() const;
    // What to fetch (missing or of another size; partial archives of a changed list deleted).
    std::optional<std::vector<std::shared_ptr<DownloadBean>>> GetNeedDownloadZip() const;
    // The record split at every "|", empty items kept; none for "".
    static std::optional<std::vector<std::string>> GetDecompressedFiles(const std::string& listStr);
    // Deletes the patch folder and empties "zip_list_md5" and "decompressed_files".
    void ClearCache();

    static const ListFormat& Format();
    static void ResetForTests();
};

class GameZipSDK : public GameZipListener, public std::enable_shared_from_this<GameZipSDK> {
public:
    static constexpr const char* LIST_FILE_MD5_TAG = "zip_list_md5";
    static constexpr const char* INFO_FAILED = "GET_GAME_ZIP_UPDATE_INFO_FAILED";
    static constexpr const char* LIST_BAD = "list.setting 文件错误";
    static constexpr const char* NOT_INIT = "未获取大小包信息";
    static constexpr const char* PARSE_FAILED = "解析文件异常";
    // Set when a downloaded list's MD5 differs from the stored one; never set back in the process.
    static inline bool LIST_FILE_MODIFY = false;

    static GameZipSDK& GetInstance();

    std::string GameResUpdateUrl;
    std::string version;
    std::vector<std::shared_ptr<DownloadBean>> needDownloadBeans;

    void SetListener(std::shared_ptr<GameZipListener> listener) { listeners_.Set(this, std::move(listener)); }
    void GetGameZipInfo(const std::string& url, const std::string& version);
    void StartDownloadZip();
    std::string GetCacheDir() const { return GameZipCache::GetInstance().GetCacheDir(); }
    // Unpacks the top-level archives of resDir that the list names and the record does not hold,
    // in list order.
    void DoUnZip(const std::string& resDir);

    // The fan-out: each report to every registered listener, in order.
    void OnGameZipGetInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) override;
    // These two write "get GameRes info failed " / "download GameRes zip failed " + msg (info) first.
    void OnGameZipGetInfoFail(const std::string& msg) override;
    void OnGameZipDownloadListFail(const std::string& msg) override;
    void OnGameZipDownloadSuc(const std::string& path) override;
    void OnGameZipDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                              int64_t speed) override;
    void OnGameZipDownloadFail(const std::string& msg) override;
    void OnResStartDecompress() override;
    void OnResDecompressIng(int64_t decomSize, int64_t totalSize) override;
    void OnResDecompressSuc(const std::string& path) override;
    void OnResDecompressFail(const std::string& msg) override;

    // The steps of the flow, as the network delivers them.
    void OnInnerGetGameZipInfoSuc(const std::string& result);
    void OnDownloadListSettingSuc(const std::string& path);
    void OnDownloadSuc(const std::string& filePath);

    static void ResetForTests();

private:
    template <typename... P, typename... A>
    void Report(void (GameZipListener::*op)(P...), A&&... args) {
        listeners_.Report(op, std::forward<A>(args)...);
    }
    UpdateListeners<GameZipListener> listeners_;
    // The archives the list on disk named before a new one was fetched over it.
    std::vector<std::string> earlierArchives_;
};

}  // namespace VornSpace
