#pragma once
// The first hot-update form: asks the back end whether the app must be replaced (1111) and which
// hot version applies to this app version, fetches that version's file list "list.settings"
// from a content server, reports what is missing or stale in the patch folder, and on request
// downloads exactly that with the SDK's multi-file downloader. One per process; main thread.
//
//   auto& sdk = GamePatchSDK::GetInstance();
//   sdk.SetListener(listener);          // reports reach listeners only once one is set
//   sdk.GetGamePatchInfo(url);          // 1111 posted, or OnGetGamePatchInfoSuc / ...Fail
//   sdk.StartHotUpdate();               // OnDownloadGamePatching ..., then ...Suc or ...Fail
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Update/DownloadBean.h"
#include "Root/sdk/Update/GamePatchListener.h"
#include "Root/sdk/Update/UpdateListeners.h"

namespace VornSpace {

class GamePatchSDK : public GamePatchListener, public std::enable_shared_from_this<GamePatchSDK> {
public:
    static inline const std::string LIST_FILE_MD5_TAG = "LIST_FILE_MD5_TAG";
    // Whether the last list's MD5 differed from the stored one (partial files are then not resumed).
    static inline bool LIST_FILE_MODIFY = false;
    static constexpr const char* INFO_FAILED = "GET_GAME_UPDATE_INFO_FAILED";
    static constexpr const char* START_TOO_EARLY = "开始热更新之前，请先调用获取热更新信息接口";
    static constexpr const char* TASK_REFUSED = "当前已有下载任务，本次下载无效!";

    static GamePatchSDK& GetInstance();

    // The need list of the last completed check; absent before one, and after a check whose
    // list could not be fetched or read.
    std::optional<std::vector<std::shared_ptr<DownloadBean>>> requireDownloadBeans;

    // The module becomes its own receiver; listener is appended unless already registered.
    void SetListener(std::shared_ptr<GamePatchListener> listener);
    // GET url (spinner, common fields); the outcome is a report or result 1111.
    void GetGamePatchInfo(const std::string& url);
    // Downloads the need list of the last check on 5 workers.
    void StartHotUpdate();
    std::string GetCacheDir();

    // The fan-out: each report to every registered listener, in order.
    void OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                               int64_t totalCount) override;
    void OnGetGamePatchDownloadListFail(const std::string& msg) override;
    // Writes msg as an SDK warning first.
    void OnGetGamePatchInfoFail(const std::string& msg) override;
    void OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) override;
    void OnDownloadGamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                int64_t downloadCount, int64_t totalCount, int64_t speed) override;
    void OnDownloadGamePatchFail(const std::string& msg) override;

    // The steps of the flow, as the network delivers them.
    void OnGetHotUpdateSuc(const std::string& text);
    void OnGetHotUpdateFail(const std::string& error);
    void OnDownloadListSettingSuc(const std::string& path);
    void OnDownloadListSettingFail(const std::string& error);
    void OnDownloadProgress(int64_t curSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount, int64_t speed);
    void OnDownloadSuc(const std::string& path);
    void OnDownloadFail(const std::string& msg);

    // The forced-update check of an information answer's data: stores the force fields in
    // AssetsUpdateHandler and, when the app version is below "force_update_version", posts 1111
    // with the data less "hot_update_list" and "hot_update_url" and answers true. Throws on a
    // missing or null key or a version that does not read (two to four decimal components).
    static bool ForceUpdate(Platform::Json& data);
    // -1, 0, 1 as a is below, equal to or above b; throws FormatException for a bad version.
    static int CompareVersions(const std::string& a, const std::string& b);

    // Drops the instance and the form's static state.
    static void ResetForTests();

private:
    template <typename... P, typename... A>
    void Report(void (GamePatchListener::*op)(P...), A&&... args) {
        listeners_.Report(op, std::forward<A>(args)...);
    }
    UpdateListeners<GamePatchListener> listeners_;
};

}  // namespace VornSpace
