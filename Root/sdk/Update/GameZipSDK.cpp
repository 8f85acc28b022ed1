/*
 * Fetches the zip archives that a server list names and unpacks them into the patch folder. A
 * check runs from GetGameZipInfo through the server's answer to the downloaded list file, and ends
 * in a report of the bytes and files to fetch. StartDownloadZip then reads that list file again,
 * downloads what is needed and passes on to DoUnZip. The steps share the list file on disk and two
 * settings, the MD5 of the last list and the record of unpacked archives. A check has to come
 * first, since the download step refuses to run without servers and a version.
 */
#include "Root/sdk/Update/GameZipSDK.h"

#include <algorithm>
#include <cctype>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Settings.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Update/DownloadTask.h"
#include "Root/sdk/Update/GamePatchSDK.h"
#include "Root/sdk/Update/GamePatchUtils.h"
#include "Root/sdk/Update/UpdateNetwork.h"
#include "Root/sdk/Update/UpdateServers.h"
#include "Root/sdk/Update/VornZipHelper.h"
#include "Root/sdk/Update/WeakStep.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;

std::unique_ptr<GameZipCache> gameZipCache;
std::shared_ptr<GameZipSDK> gameZipSDK;

// Works on a lowered copy, so "A.ZIP" passes too. The length test comes first because size() - 4
// would wrap around for a shorter name, and the unsigned char parameter keeps tolower defined for
// bytes above 127.
bool IsZipName(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    return name.size() >= 4 && name.compare(name.size() - 4, 4, ".zip") == 0;
}

// A changed list: the archives the earlier list named (read before the download) that the new
// list does not name leave the folder. The record is no guide: the folder is shared, and the
// second update form records its own list archive there too.
void DropUnlistedArchives(const std::vector<std::string>& earlier) {
    auto& cache = GameZipCache::GetInstance();
    auto listed = cache.ListedArchives();
    // Without a readable new list nothing can be called unlisted, so nothing is deleted.
    if (!listed) return;
    const std::string dir = cache.GetCacheDir();
    for (const auto& name : earlier) {
        // With "a.zip" and "b.zip" in the earlier list and only "b.zip" in the new one, "a.zip" is
        // deleted.
        if (std::find(listed->begin(), listed->end(), name) != listed->end()) continue;
        try {
            if (Platform::Files::DeleteBeneath(dir, name)) Log::i("an archive the list no longer names is deleted: " + name);
        } catch (const std::exception& e) {
            // A failed deletion is only logged and the loop goes on. A leftover archive does no
            // harm to the unpacking, because DoUnZip takes its names from the current list.
            Log::e(std::string("an archive the list no longer names cannot be deleted: ") + e.what());
        }
    }
}

// Removes one slash at most, and leaves a path that is just "/" as it is.
std::string WithoutTrailingSlash(std::string path) {
    if (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

// ---- The cache

const char* const GameZipCache::LINE_ERROR = "list.settings 解析出错";

GameZipCache& GameZipCache::GetInstance() {
    if (!gameZipCache) gameZipCache = std::make_unique<GameZipCache>();
    return *gameZipCache;
}

const ListFormat& GameZipCache::Format() {
    static const ListFormat format{1, 2, 3, false, LINE_ERROR};
    return format;
}

bool GameZipCache::Init(const Json* cdns, const std::string& sub) {
    // With no usable list the method stops here: the version of an earlier answer stays and the
    // folder is not touched.
    if (!cdns || !cdns->is_array() || cdns->empty()) {
        UpdateServers::Append(cdns, baseCdns, requestCount);  // the error line
        return false;
    }
    const bool taken = UpdateServers::Append(cdns, baseCdns, requestCount);
    zipVersion = sub;
    const std::string stored = Platform::Settings::GetString(GamePatchUtils::Local_Version, "");
    const std::string app = Platform::Application::version();
    Log::i("cache version:" + stored);
    Log::i("Application.version:" + app);
    // The stored version is the one under which a list was last downloaded. It is not updated here
    // but in OnDownloadListSettingSuc, so until a list arrives each further call with servers
    // finds the difference again and clears again.
    if (app != stored) {
        Log::i("GameZipCache version not same，delete all patch file ");
        ClearCache();
    }
    return taken;
}

// Servers from an earlier answer can keep this true, which is why OnInnerGetGameZipInfoSuc also
// looks at what Init returned.
bool GameZipCache::IsInit() const { return !baseCdns.empty() && !zipVersion.empty(); }

std::string GameZipCache::GetCacheDir() const { return UpdateLists::CacheDir(CACHE_DIR); }

std::string GameZipCache::GetBaseCdn() const { return UpdateServers::Pick(baseCdns, requestCount); }

// As with the first form's list, the time in the query keeps a cached copy from being served.
std::string GameZipCache::GetSettingsUrl() const {
    return VornUtils::ToUrl(VornUtils::Join(GetBaseCdn(), {Platform::Application::version(), zipVersion, "GameRes",
                                                           "list.settings?time=" + std::to_string(VornUtils::GetTimestamp())}));
}

std::string GameZipCache::GetZipUrl(const std::string& name) const {
    return VornUtils::ToUrl(
        VornUtils::Join(GetBaseCdn(), {Platform::Application::version(), zipVersion, "GameRes", VornUtils::ToUrl(name)}));
}

std::optional<std::vector<std::shared_ptr<DownloadBean>>> GameZipCache::ParseListSetting() const {
    const std::string dir = GetCacheDir();
    // The file name is appended directly, so this relies on the folder path ending in a separator.
    auto read = UpdateLists::ReadFile(dir + LIST_SETTING, Format(), dir);
    // A missing list and an unreadable one both give none and differ only in the log line. A
    // readable list without entries gives an empty vector, which callers treat as nothing to
    // fetch.
    if (read.missing) {
        Log::i(GamePatchUtils::LIST_MISSING);
        return std::nullopt;
    }
    if (!read.error.empty()) {
        Log::e(std::string(LIST_SETTING) + " cannot be read: " + read.error);
        return std::nullopt;
    }
    std::vector<std::shared_ptr<DownloadBean>> beans;
    for (const auto& e : read.entries)
        beans.push_back(std::make_shared<DownloadBean>(GetZipUrl(e.name), VornUtils::ToLocalPath(VornUtils::Join(dir, {e.path})),
                                                       e.md5, e.name, e.size, 3));
    return beans;
}

std::shared_ptr<DownloadBean> GameZipCache::Line2Bean(const std::string& line) const {
    const std::string dir = GetCacheDir();
    auto e = UpdateLists::ReadLine(line, Format(), dir);
    if (!e) return nullptr;
    return std::make_shared<DownloadBean>(GetZipUrl(e->name), VornUtils::ToLocalPath(VornUtils::Join(dir, {e->path})),
                                          e->md5, e->name, e->size, 3);
}

// Names the archives lying directly in the patch folder, in list order and without repeats.
// Entries "a.zip", "sub/b.zip", "c.txt" and "a.zip" give just "a.zip". None means the list could
// not be read, which DropUnlistedArchives must tell apart from a list without archives.
std::optional<std::vector<std::string>> GameZipCache::ListedArchives() const {
    const std::string dir = GetCacheDir();
    auto read = UpdateLists::ReadFile(dir + LIST_SETTING, Format(), dir);
    if (!read.ok()) return std::nullopt;
    std::vector<std::string> names;
    for (const auto& e : read.entries)
        if (e.path.find('/') == std::string::npos && IsZipName(e.path) &&
            std::find(names.begin(), names.end(), e.path) == names.end())
            names.push_back(e.path);
    return names;
}

std::optional<std::vector<std::shared_ptr<DownloadBean>>> GameZipCache::GetNeedDownloadZip() const {
    auto beans = ParseListSetting();
    if (!beans) return std::nullopt;
    // No backup MD5s are passed, since this form keeps no second list to compare with.
    return UpdateLists::NeedList(*beans, GameZipSDK::LIST_FILE_MODIFY, nullptr);
}

// Splits at each bar and keeps empty items: "h|a.zip|" gives "h", "a.zip" and "". The first item
// need not be an archive, because OnDownloadListSettingSuc starts the record with the list's MD5.
// Callers search for whole names, so such items match no archive.
std::optional<std::vector<std::string>> GameZipCache::GetDecompressedFiles(const std::string& listStr) {
    if (listStr.empty()) return std::nullopt;
    std::vector<std::string> items;
    for (size_t start = 0;;) {
        const size_t bar = listStr.find('|', start);
        items.push_back(listStr.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
        if (bar == std::string::npos) break;
        start = bar + 1;
    }
    return items;
}

void GameZipCache::ClearCache() {
    // The folder goes together with the MD5 and the unpack record because both describe its
    // contents. A record that outlived the files would make DoUnZip skip archives that had been
    // downloaded again.
    Platform::Files::DeleteDirectory(VornUtils::ToLocalPath(Platform::Application::persistentDataPath() +
                                                            VornUtils::GetPathChar() + CACHE_DIR));
    Platform::Settings::SetString(GameZipSDK::LIST_FILE_MD5_TAG, "");
    Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, "");
    Platform::Settings::Save();
}

void GameZipCache::ResetForTests() {
    gameZipCache.reset();
    // The count is static and outlives the instance, so it has to be reset by itself.
    requestCount = -1;
}

// ---- The module

GameZipSDK& GameZipSDK::GetInstance() {
    // The module must be owned by a shared_ptr: the callbacks below hold weak_from_this(), which
    // would be empty for an object made any other way, and their answers would then be dropped.
    if (!gameZipSDK) gameZipSDK = std::make_shared<GameZipSDK>();
    return *gameZipSDK;
}

void GameZipSDK::ResetForTests() {
    gameZipSDK.reset();
    GameZipCache::ResetForTests();
    // The flag is static too, so a new instance would otherwise inherit the changed-list state of
    // the last one.
    LIST_FILE_MODIFY = false;
}

void GameZipSDK::OnGameZipGetInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) {
    // This and the methods that follow pass a report on unchanged. The failures of the information
    // and of the download are also logged, before the listeners hear of them.
    listeners_.FanOut(&GameZipListener::OnGameZipGetInfoSuc, path, totalSize, totalCount);
}
void GameZipSDK::OnGameZipGetInfoFail(const std::string& msg) {
    Log::i("get GameRes info failed " + msg);
    listeners_.FanOut(&GameZipListener::OnGameZipGetInfoFail, msg);
}
void GameZipSDK::OnGameZipDownloadListFail(const std::string& msg) {
    listeners_.FanOut(&GameZipListener::OnGameZipDownloadListFail, msg);
}
void GameZipSDK::OnGameZipDownloadSuc(const std::string& path) {
    listeners_.FanOut(&GameZipListener::OnGameZipDownloadSuc, path);
}
void GameZipSDK::OnGameZipDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount,
                                      int64_t totalCount, int64_t speed) {
    listeners_.FanOut(&GameZipListener::OnGameZipDownloading, downloadSize, totalSize, downloadCount, totalCount, speed);
}
void GameZipSDK::OnGameZipDownloadFail(const std::string& msg) {
    Log::i("download GameRes zip failed " + msg);
    listeners_.FanOut(&GameZipListener::OnGameZipDownloadFail, msg);
}
void GameZipSDK::OnResStartDecompress() { listeners_.FanOut(&GameZipListener::OnResStartDecompress); }
void GameZipSDK::OnResDecompressIng(int64_t decomSize, int64_t totalSize) {
    listeners_.FanOut(&GameZipListener::OnResDecompressIng, decomSize, totalSize);
}
void GameZipSDK::OnResDecompressSuc(const std::string& path) {
    listeners_.FanOut(&GameZipListener::OnResDecompressSuc, path);
}
void GameZipSDK::OnResDecompressFail(const std::string& msg) {
    listeners_.FanOut(&GameZipListener::OnResDecompressFail, msg);
}

// ---- The information

void GameZipSDK::GetGameZipInfo(const std::string& url, const std::string& version_) {
    GameResUpdateUrl = VornUtils::ToLocalPath(url);
    // Kept in a member because it is needed only when the answer arrives, where Init takes it as
    // the zip version and so as a part of every URL.
    version = version_;
    // The request holds no ownership: an answer that comes after the module is gone fails to lock
    // and is dropped without a report.
    auto self = weak_from_this();
    UpdateNetwork::Get().DoGet(
        GameResUpdateUrl, WeakStep(self, &GameZipSDK::OnInnerGetGameZipInfoSuc),
        [self](const std::string& error) {
            if (auto sdk = self.lock()) sdk->Report(&GameZipListener::OnGameZipGetInfoFail, error);
        },
        true, true);
}

void GameZipSDK::OnInnerGetGameZipInfoSuc(const std::string& result) {
    try {
        Log::i("OnInnerGetGameZipInfoSuc " + Log::RedactText(result));
        VornNetworkBean bean = VornNetworkBean::Parse(result);
        // Only status 1 goes on. Any other status ends the check with the server's own message,
        // while the exceptions thrown below reach the listener as the general INFO_FAILED text,
        // with the details in the log.
        if (bean.GetStatus() != 1) {
            Report(&GameZipListener::OnGameZipGetInfoFail, bean.GetMsg());
            return;
        }
        Json data = bean.GetData();
        if (!data.is_object()) throw InvalidCastException("the answer has no data map");
        auto urls = data.find("hot_update_url");
        if (urls == data.end()) throw KeyNotFoundException("the key 'hot_update_url' is missing");
        auto& cache = GameZipCache::GetInstance();
        // Only this answer's servers: an answer without any fetches nothing, whatever an
        // earlier answer chose.
        const bool taken = cache.Init(urls->is_array() ? &*urls : nullptr, version);
        // The order matters. Init may have deleted the folder, so it is asked for, and thereby
        // created, only afterwards. The archive names must be read before the download below
        // writes the new list over the old one, as they could not be recovered later.
        const std::string dir = GetCacheDir();
        earlierArchives_ = cache.ListedArchives().value_or(std::vector<std::string>{});
        // Having nothing to fetch from is reported as a success with zero bytes and zero files,
        // not as a failure.
        if (!taken || !cache.IsInit()) {
            Report(&GameZipListener::OnGameZipGetInfoSuc, dir, int64_t{0}, int64_t{0});
            return;
        }
        auto self = weak_from_this();
        UpdateNetwork::Get().DoDownload(cache.GetSettingsUrl(), dir + GameZipCache::LIST_SETTING, nullptr,
                                        WeakStep(self, &GameZipSDK::OnDownloadListSettingSuc),
                                        [self](const std::string& error) {
                                            if (auto sdk = self.lock())
                                                sdk->Report(&GameZipListener::OnGameZipDownloadListFail, error);
                                        });
    } catch (const std::exception& e) {
        Log::e(std::string("zip resource information unusable: ") + Log::RedactText(e.what()));
        Report(&GameZipListener::OnGameZipGetInfoFail, std::string(INFO_FAILED));
    }
}

void GameZipSDK::OnDownloadListSettingSuc(const std::string& path) {
    std::string dir;
    std::vector<std::shared_ptr<DownloadBean>> need;
    int64_t totalSize = 0;
    try {
        Log::i("OnDownloadListSettingSuc " + path);
        // From here on the folder counts as belonging to this app version, so the next Init does
        // not clear it.
        Platform::Settings::SetString(GamePatchUtils::Local_Version, Platform::Application::version());
        Platform::Settings::Save();
        const std::string md5 = VornUtils::GetMD5HashFromFile(path, false);
        if (md5 != Platform::Settings::GetString(LIST_FILE_MD5_TAG, "")) {
            // Set before the need list is made further down, because GetNeedDownloadZip hands this
            // flag to NeedList.
            LIST_FILE_MODIFY = true;
            DropUnlistedArchives(earlierArchives_);
            // The MD5 and the record are saved together. A new MD5 kept beside the old record
            // would let DoUnZip skip archives whose content changed under the same name.
            Platform::Settings::SetString(LIST_FILE_MD5_TAG, md5);
            // An item that names no archive: every archive counts as not unpacked.
            Platform::Settings::SetString(VornZipHelper::DECOMPRESSED_FILES_TAG, md5);
            Platform::Settings::Save();
        }
        auto& cache = GameZipCache::GetInstance();
        auto found = cache.GetNeedDownloadZip();
        // None stands for a missing or unreadable list, which ends the check as a failure. An
        // empty need list goes on.
        if (!found) {
            Report(&GameZipListener::OnGameZipGetInfoFail, std::string(LIST_BAD));
            return;
        }
        need = std::move(*found);
        dir = GetCacheDir();
        totalSize = UpdateLists::TotalSize(need);
        Log::i("需下载zip包大小=" + std::to_string(totalSize) + "  存储路径：" + dir);
        if (totalSize <= 0) {
            // Nothing to fetch, but archives may still wait to be unpacked: then the size of
            // the whole list, so the caller goes on to the download step.
            auto record = GameZipCache::GetDecompressedFiles(
                Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG, ""));
            // An archive waits when it is listed, lies in the folder and is absent from the
            // record. With "a.zip" of 100 bytes and "b.zip" of 200 both on disk and a record of
            // "h|a.zip", "b.zip" waits.
            bool waiting = false;
            if (record)
                for (const auto& name : cache.ListedArchives().value_or(std::vector<std::string>{}))
                    if (Platform::Files::FileExists(dir + name) &&
                        std::find(record->begin(), record->end(), name) == record->end())
                        waiting = true;
            // In that example the size becomes 300, the whole list and not just the waiting
            // archive. The need list stays empty, so the file count is still reported as 0.
            if (waiting)
                if (auto all = cache.ParseListSetting()) totalSize = UpdateLists::TotalSize(*all);
        }
    } catch (const std::exception& e) {
        Log::e(std::string("zip_list_setting.txt cannot be used: ") + e.what());
        Report(&GameZipListener::OnGameZipGetInfoFail, std::string(e.what()));
        return;
    }
    // Sent outside the try block, so an exception from this report is not turned into a second,
    // failing one.
    Report(&GameZipListener::OnGameZipGetInfoSuc, VornUtils::ToLocalPath(dir), totalSize,
           static_cast<int64_t>(need.size()));
}

// ---- The download

void GameZipSDK::StartDownloadZip() {
    auto& cache = GameZipCache::GetInstance();
    // The servers and version live only in memory, so after a restart a check is needed again even
    // when the list file is still on disk.
    if (!cache.IsInit()) {
        Report(&GameZipListener::OnGameZipDownloadFail, std::string(NOT_INIT));
        return;
    }
    std::shared_ptr<DownloadTask> task;
    std::string dir;
    try {
        // The need list is worked out again from the file instead of being kept from the check, so
        // files that changed in between are taken into account.
        auto need = cache.GetNeedDownloadZip();
        if (!need) {
            Report(&GameZipListener::OnGameZipDownloadFail, std::string(PARSE_FAILED));
            return;
        }
        needDownloadBeans = std::move(*need);
        dir = GetCacheDir();
        // The task is only built here and is started after the try block. An empty need list
        // leaves it null, which is the sign that nothing has to be downloaded.
        if (!needDownloadBeans.empty()) {
            auto self = weak_from_this();
            task = std::make_shared<DownloadTask>(
                "", VornUtils::ToLocalPath(dir), needDownloadBeans, WeakStep(self, &GameZipSDK::OnDownloadSuc),
                [self](int64_t cur, int64_t total, int64_t count, int64_t totalCount, int64_t speed) {
                    if (auto sdk = self.lock())
                        sdk->Report(&GameZipListener::OnGameZipDownloading, cur, total, count, totalCount, speed);
                },
                [self](const std::string& msg) {
                    if (auto sdk = self.lock()) sdk->Report(&GameZipListener::OnGameZipDownloadFail, msg);
                },
                nullptr, 5);
        }
    } catch (const std::exception& e) {
        Report(&GameZipListener::OnGameZipDownloadFail, std::string(e.what()));
        return;
    }
    // With nothing to fetch, the download is reported as done without any progress report, and
    // unpacking starts at once, since archives from an earlier run may still be packed.
    if (!task) {
        Report(&GameZipListener::OnGameZipDownloadSuc, dir);
        DoUnZip(dir);
        return;
    }
    // A refused task would never call its callbacks, so the failure is reported here to give the
    // caller an end.
    if (!UpdateNetwork::Get().MultiDownload(task))
        Report(&GameZipListener::OnGameZipDownloadFail, std::string(GamePatchSDK::TASK_REFUSED));
}

void GameZipSDK::OnDownloadSuc(const std::string& filePath) {
    const std::string dir = GetCacheDir();
    // The download counts as finished before unpacking begins, so a listener can still get
    // OnResDecompressFail after this success.
    Report(&GameZipListener::OnGameZipDownloadSuc, dir);
    // An empty path from the downloader falls back to the patch folder.
    DoUnZip(WithoutTrailingSlash(VornUtils::ToLocalPath(filePath.empty() ? dir : filePath)));
}

// ---- The unpacking

void GameZipSDK::DoUnZip(const std::string& resDir) {
    // Reported even if nothing turns out to need unpacking, so each start is followed by a success
    // or a failure.
    Report(&GameZipListener::OnResStartDecompress);
    std::vector<std::string> archives;
    try {
        auto record =
            GameZipCache::GetDecompressedFiles(Platform::Settings::GetString(VornZipHelper::DECOMPRESSED_FILES_TAG, ""));
        // Only what the current list names, in its order: an archive left from an earlier list
        // would put old content over new.
        auto listed = GameZipCache::GetInstance().ListedArchives();
        for (const auto& name : listed.value_or(std::vector<std::string>{})) {
            const std::string path = VornUtils::Join(resDir, {name});
            // A listed archive that is not on disk is passed over. With "a.zip", "b.zip" and
            // "c.zip" listed, "c.zip" absent and a record of "h|a.zip", only "b.zip" is unpacked.
            // Without a record, every listed archive that is present is taken.
            if (!Platform::Files::FileExists(path)) continue;
            if (record && std::find(record->begin(), record->end(), name) != record->end()) continue;
            archives.push_back(path);
        }
    } catch (const std::exception& e) {
        Log::e(std::string("the archives of the patch folder cannot be listed: ") + e.what());
        Report(&GameZipListener::OnResDecompressFail, std::string(VornZipHelper::UNZIP_FAILED));
        return;
    }
    // Nothing left to unpack is a success, and the folder is reported as the place of the content.
    if (archives.empty()) {
        Log::i("没有文件需要解压");
        Report(&GameZipListener::OnResDecompressSuc, resDir);
        return;
    }
    auto helper = VornZipHelper::Instance();
    if (!helper) {
        Log::e("unzip failed: the zip helper cannot be made");
        Report(&GameZipListener::OnResDecompressFail, std::string(VornZipHelper::UNZIP_FAILED));
        return;
    }
    // As with the requests, the helper's callbacks hold the module weakly, so unpacking does not
    // keep it alive and late reports are dropped once it is gone.
    auto self = weak_from_this();
    helper->UnZipFiles(
        std::move(archives), false,
        [self](int64_t decomSize, int64_t totalSize) {
            if (auto sdk = self.lock()) sdk->Report(&GameZipListener::OnResDecompressIng, decomSize, totalSize);
        },
        [self](const std::string& path) {
            if (auto sdk = self.lock()) sdk->Report(&GameZipListener::OnResDecompressSuc, path);
        },
        [self](const std::string& msg) {
            if (auto sdk = self.lock()) sdk->Report(&GameZipListener::OnResDecompressFail, msg);
        });
}

}  // namespace VornSpace
