/*
 * Builds the folder, URLs and lists of the first hot-update form, turning each usable list line
 * into a download bean. Both list parsers go through one reader, which looks in the patch folder
 * for the file it is asked for. GetNeedDownloadPatch joins them: the new list gives the
 * candidates, the backup list gives the earlier MD5s, and UpdateLists::NeedList decides what is
 * left to fetch. URLs take their server and hot version from GamePatchCache, so that has to be
 * filled before beans are built.
 */
#include "Root/sdk/Update/GamePatchUtils.h"

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Settings.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/GamePatchCache.h"
#include "Root/sdk/Update/GamePatchSDK.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

// The URL is built from the entry's name and the local file from its path, so the two fields must
// not be swapped.
std::shared_ptr<DownloadBean> ToBean(const ListEntry& e, const std::string& dir) {
    return std::make_shared<DownloadBean>(GamePatchUtils::GetPatchUrl(e.name),
                                          VornUtils::ToLocalPath(VornUtils::Join(dir, {e.path})), e.md5, e.name, e.size, 3);
}

std::optional<UpdateLists::FileRead> Read(const std::string& file, std::string* error) {
    return UpdateLists::ReadListOf(GamePatchUtils::GetCacheDir(), file, GamePatchUtils::Format(), GamePatchUtils::LIST_MISSING, error);
}

}  // namespace

const char* const GamePatchUtils::LIST_MISSING = "list.setting is not exist,so do not need download patch";

const ListFormat& GamePatchUtils::Format() {
    static const ListFormat format{1, 2, 3, false, "Line2Bean"};
    return format;
}

std::string GamePatchUtils::GetCacheDir() { return UpdateLists::CacheDir(CACHE_DIR); }

// The time in the query makes each request a different URL, so a cache on the way does not answer
// with an older list.
std::string GamePatchUtils::GetSettingUrl() {
    return VornUtils::ToUrl(VornUtils::Join(
        GamePatchCache::GetBaseCdn(), {Platform::Application::version(), GamePatchCache::GetHotVer(), "GameRes",
                                       "list.settings?time=" + std::to_string(VornUtils::GetTimestamp())}));
}

std::string GamePatchUtils::GetPatchUrl(const std::string& name) {
    return VornUtils::ToUrl(VornUtils::Join(
        GamePatchCache::GetBaseCdn(), {Platform::Application::version(), GamePatchCache::GetHotVer(), "GameRes", name}));
}

std::vector<std::shared_ptr<DownloadBean>> GamePatchUtils::GetNeedDownloadPatch() {
    std::string error;
    auto beans = ParseListSetting(&error);
    if (!beans) throw IOException(error);
    // A backup that does not exist is normal and is passed on as null. One that exists but cannot
    // be read throws instead, so a damaged backup is not mistaken for a first update.
    std::optional<std::unordered_map<std::string, std::string>> backup;
    if (Platform::Files::Exists(VornUtils::Join(GetCacheDir(), {LIST_SETTING_BACKUP}))) {
        backup = ParseOldListSettingAsDic(&error);
        if (!backup) throw IOException(error);
    }
    return UpdateLists::NeedList(*beans, GamePatchSDK::LIST_FILE_MODIFY, backup ? &*backup : nullptr);
}

std::optional<std::vector<std::shared_ptr<DownloadBean>>> GamePatchUtils::ParseListSetting(std::string* error) {
    auto read = Read(LIST_SETTING, error);
    if (!read) return std::nullopt;
    const std::string dir = GetCacheDir();
    std::vector<std::shared_ptr<DownloadBean>> beans;
    beans.reserve(read->entries.size());
    for (const auto& e : read->entries) beans.push_back(ToBean(e, dir));
    return beans;
}

std::optional<std::unordered_map<std::string, std::string>> GamePatchUtils::ParseOldListSettingAsDic(std::string* error) {
    auto read = Read(LIST_SETTING_BACKUP, error);
    if (!read) return std::nullopt;
    return UpdateLists::Md5ByName(read->entries, LIST_SETTING_BACKUP);
}

std::shared_ptr<DownloadBean> GamePatchUtils::Line2Bean(const std::string& line) {
    const std::string dir = GetCacheDir();
    auto entry = UpdateLists::ReadLine(line, Format(), dir);
    return entry ? ToBean(*entry, dir) : nullptr;
}

void GamePatchUtils::ClearCache() {
    Platform::Settings::DeleteKey(GamePatchSDK::LIST_FILE_MD5_TAG);
    Platform::Settings::DeleteKey(LOCAL_HOT_VERSION);
    Platform::Settings::Save();
    // The path is put together here because GetCacheDir would create the folder that is about to
    // be deleted.
    std::string dir = VornUtils::ToLocalPath(Platform::Application::persistentDataPath() + VornUtils::GetPathChar() +
                                             CACHE_DIR);
    Platform::Files::DeleteDirectory(dir);
}

}  // namespace VornSpace
