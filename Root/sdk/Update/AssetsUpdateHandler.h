#pragma once
// The update module's one entry for the rest of the SDK (the facade's update slot): forwards each
// update operation to its module, turns every module report into a result code with a text or
// JSON payload, delivers exactly the update results to the SDK's listeners, checks at each init
// success (101) whether the app package changed since the last start (1112), and performs the
// forced app update. Main thread.
#include <optional>
#include <string>
#include <vector>

#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Services/VornServices.h"
#include "Root/sdk/Update/GamePatchListener.h"
#include "Root/sdk/Update/UpdateModules.h"

namespace VornSpace {

class AssetsUpdateHandler : public IAssetsUpdate {
public:
    // Each report becomes one result, posted with interception on: failures pass their message
    // unchanged, the others a JSON object (keys in the listed order, numbers as integers).
    class MyGamePatchListener : public GamePatchListener {
    public:
        void OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                                   int64_t totalCount) override;  // 1001 {"path","totalSize","totalCount","hotVer"}
        void OnGetGamePatchDownloadListFail(const std::string& msg) override;  // 1003
        void OnGetGamePatchInfoFail(const std::string& msg) override;          // 1002
        void OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) override;  // 1101 {"path","hotVer"}
        // 1102 {"downloadSize","totalSize","downloadCount","totalCount","speed","hotVer"}
        void OnDownloadGamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                    int64_t downloadCount, int64_t totalCount, int64_t speed) override;
        void OnDownloadGamePatchFail(const std::string& msg) override;  // 1103
    };
    // The same codes and payloads as the first form.
    class MyGamePatchListener2 : public GamePatchListener2 {
    public:
        void OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                                   int64_t totalCount) override;
        void OnGetGamePatchDownloadListFail(const std::string& msg) override;
        void OnGetGamePatchInfoFail(const std::string& msg) override;
        void OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) override;
        void OnDownloadgamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                    int64_t downloadCount, int64_t totalCount, int64_t speed) override;
        void OnDownloadGamePatchFail(const std::string& msg) override;
    };
    // 2701 {"path","totalSize","totalCount"}, 2703, 2702, 2801 {"path"}, 2802 (five keys), 2803.
    class MyDownloadListener : public GameDownloadListener {
    public:
        void OnGetDownloadInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) override;
        void OnGetDownloadListFail(const std::string& msg) override;
        void OnGetDownloadInfoFail(const std::string& msg) override;
        void OnDownloadSuc(const std::string& path) override;
        void OnDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                           int64_t speed) override;
        void OnDownloadFail(const std::string& msg) override;
    };
    // 1801, 1802, 1803, 1901, 1902, 1903, 2102 "START_UNZIP", 2104 {"decompressedSize","totalSize"},
    // 2101 {"path"}, 2103.
    class MyGameResListener : public GameZipListener {
    public:
        void OnGameZipGetInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) override;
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
    };

    // Written by the forced-update checks of the two hot-update forms; absent at start.
    static inline std::optional<std::string> force_update_version;  // also when empty
    static inline std::optional<std::string> force_update_url;      // of the last answer naming a version
    static inline std::optional<std::string> force_update_type;     // "download" or "web"
    // The app version seen at the last init success.
    static constexpr const char* CURRENT_PACK_VERSION = "current_pack_version";
    // The update results this handler delivers (1001 ... 2803).
    static const std::vector<int>& DeliveredCodes();

    // Makes the listeners, registers the interceptor (all codes), then the listeners with the
    // four modules in order.
    AssetsUpdateHandler();

    const std::shared_ptr<MyGamePatchListener> myGamePatchListener;
    const std::shared_ptr<MyGamePatchListener2> myGamePatchListener2;
    const std::shared_ptr<MyDownloadListener> myDownloadListener;
    const std::shared_ptr<MyGameResListener> myGameResListener;

    // Delivers the update results unchanged; runs CallForceUpdate for 101 and delivers nothing else.
    VornListenerHandler::InterceptFn AssetsUpdateInterceptor();
    // "current_pack_version" against the app version: 1112 "" when it changed (never when absent).
    void CallForceUpdate();

    void GetHotUpdateInfo(const std::string& url) override;
    void StartHotUpdate() override;
    void GetHotUpdateInfo2(const std::string& url) override;
    void StartHotUpdate2() override;
    void GetGameResUpdataInfo(const std::string& url, const std::string& version) override;
    void StartDownloadGameRes() override;
    // The patch caches: the form's keys and the patch folder, then the zip resources' keys.
    void ClearCache() override;
    void ClearCache2() override;
    void GetDownloadInfo(const std::string& cdn, const std::string& dir) override;
    void StartDownload(int threads) override;
    // Deletes a file set's folder below "VornGameDownload" and its list key (dir + "LIST_FILE_MD5_TAG");
    // an empty dir clears the whole root and "LIST_FILE_MD5_TAG". A dir that climbs out, is
    // rooted or holds NUL is refused with an SDK error; a missing folder only logs.
    void ClearDownloadCache(const std::string& dir) override;
    // "download": the device tools install the package (version, then URL); otherwise the URL is
    // opened (only an absolute http(s) URL with a host) and the app quits. Before any forced-update
    // information an SDK error and nothing else.
    void ForceUpdate() override;

    // The four modules and the static fields again as at process start (test isolation).
    static void ResetForTests();
};

}  // namespace VornSpace
