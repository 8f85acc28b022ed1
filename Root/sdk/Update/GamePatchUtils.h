#pragma once
// The first hot-update form's folder, URLs and lists. The patch folder "VornGamePatch" under the
// persistent data folder mirrors the hot version's "GameRes" folder on the content server.
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "Root/sdk/Update/DownloadBean.h"
#include "Root/sdk/Update/UpdateLists.h"

namespace VornSpace {

class GamePatchUtils {
public:
    static constexpr const char* Local_Version = "vorn-local-version";
    static constexpr const char* LOCAL_HOT_VERSION = "vorn-local-hot-version";
    static constexpr const char* CACHE_DIR = "VornGamePatch";
    static constexpr const char* LIST_SETTING = "list-setting.txt";
    static constexpr const char* LIST_SETTING_BACKUP = "list-setting-backup.txt";
    // "list.setting is not exist,so do not need download patch"
    static const char* const LIST_MISSING;

    // "x|md5|name|size": MD5 in field 1, name in 2, size in 3; a short line is an error line.
    static const ListFormat& Format();

    // Persistent data folder + "/VornGamePatch/", created when missing.
    static std::string GetCacheDir();
    // Server / app version / hot version / "GameRes" / "list.settings?time=" + Unix milliseconds.
    static std::string GetSettingUrl();
    // Server / app version / hot version / "GameRes" / name.
    static std::string GetPatchUrl(const std::string& name);

    // The need list of "list-setting.txt" (UpdateLists::NeedList with the backup list's MD5s).
    // Throws IOException with the reader's failure when either list cannot be read, or the
    // new one is missing.
    static std::vector<std::shared_ptr<DownloadBean>> GetNeedDownloadPatch();
    // Beans of "list-setting.txt" in file order; none when missing (info line) or unreadable
    // (error line; the failure in *error).
    static std::optional<std::vector<std::shared_ptr<DownloadBean>>> ParseListSetting(std::string* error = nullptr);
    // Name -> MD5 of "list-setting-backup.txt", the same way.
    static std::optional<std::unordered_map<std::string, std::string>> ParseOldListSettingAsDic(
        std::string* error = nullptr);
    // One line of "list-setting.txt" as a bean (retry count 3), or none.
    static std::shared_ptr<DownloadBean> Line2Bean(const std::string& line);
    // Removes "LIST_FILE_MD5_TAG" and "vorn-local-hot-version" and deletes the patch folder.
    static void ClearCache();
};

}  // namespace VornSpace
