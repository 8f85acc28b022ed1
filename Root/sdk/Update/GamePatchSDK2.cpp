/*
 * Runs a hot-update check and download in which the file list arrives as an archive. The check
 * picks servers through GamePatchCache2, fetches and unpacks the archive, and compares the new
 * list with the backup list, the list in the app package and the download marks; what remains
 * becomes needDownloadBeans. StartHotUpdate downloads that, and each finished file is marked in
 * DBUtl, so a later check skips it even after a broken-off download. Once all files are there the
 * list becomes the backup and its marks are dropped. Only one download runs at a time, guarded by
 * isDowning.
 */
#include "Root/sdk/Update/GamePatchSDK2.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <utility>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/IO/Settings.h"
#include "Platform/Threads/ThreadPool.h"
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

// Internal to this file, hence independent of the pointer with the same name in GamePatchSDK.cpp.
std::shared_ptr<GamePatchSDK2> gamePatchSDK;

std::string TextOf(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end()) throw KeyNotFoundException(std::string("the key '") + key + "' is missing");
    if (it->is_null()) throw ArgumentNullException(key, std::string("the value of '") + key + "' is null");
    return VornUtils::ValueText(*it);
}

}  // namespace

// ---- Servers

bool GamePatchCache2::Init(const Json* cdns, const std::string& hotVersion) {
    // False tells the caller that this answer chose nothing, even if servers of an earlier check
    // are still held.
    if (!UpdateServers::Append(cdns, baseCdns, requestCount)) {
        // A list whose every root was refused still names this hot version.
        if (cdns && cdns->is_array() && !cdns->empty()) hotVer = hotVersion;
        return false;
    }
    hotVer = hotVersion;
    return true;
}

bool GamePatchCache2::IsInit() { return !baseCdns.empty() && hotVer && !hotVer->empty(); }
std::string GamePatchCache2::GetHotVer() { return hotVer.value_or(""); }
std::string GamePatchCache2::GetBaseCdn() { return UpdateServers::Pick(baseCdns, requestCount); }

void GamePatchCache2::ResetForTests() {
    baseCdns.clear();
    hotVer.reset();
    requestCount = -1;
}

// ---- Marks

DBUtl& DBUtl::Instance() {
    static DBUtl instance;
    return instance;
}

namespace {
// The journal lies beside the settings file and takes its name from it, so another settings file
// has another journal.
std::filesystem::path JournalOf(const std::filesystem::path& settings) {
    return settings.string() + DBUtl::JOURNAL_SUFFIX;
}
}  // namespace

// An open journal file, shared between insert, which appends, and a pool thread, which flushes.
// Queued flushes hold the shared_ptr, so the object outlives a reset of journal_.
struct DBUtl::Journal {
    std::mutex lock;
    Platform::FileHandle file;  // under lock
    std::string path;
    bool flushQueued = false;  // under lock

    // One flush for every line appended before it starts; the disk wait holds no lock.
    static void Flush(const std::shared_ptr<Journal>& j) {
        int fd;
        {
            std::lock_guard hold(j->lock);
            // Cleared before the flush, not after: a line appended during the disk wait then
            // queues a flush of its own instead of relying on one that may have missed it.
            j->flushQueued = false;
            // The duplicate stays valid if Fold closes the file during the wait. A closed file
            // gives -1, with nothing left to flush, because Fold closes it only after the settings
            // were saved with its marks.
            fd = j->file ? ::dup(j->file.fd()) : -1;
        }
        if (fd < 0) return;
        if (::fdatasync(fd) != 0) Log::e("the download mark journal cannot be flushed: " + std::string(std::strerror(errno)));
        ::close(fd);
    }
};

void DBUtl::insert(const std::string& key, const std::string& value) {
    FoldOnce();
    const std::string k = PREFIX + key;
    Platform::Settings::DeleteKey(k);
    // Set in memory without a save. Until Fold moves the mark into the saved settings, the journal
    // line below is what lets it outlive the process.
    Platform::Settings::SetString(k, value);
    // One JSON line: any name survives the line split, and a torn last line does not parse.
    const std::string line = Json::array({key, value}).dump() + "\n";
    const auto path = JournalOf(Platform::Settings::File());
    try {
        // Opened again after Fold or an error has dropped the journal, and when the settings file
        // has changed. Append mode keeps the lines already in the file.
        if (!journal_ || journal_->path != path.string()) {
            journal_ = std::make_shared<Journal>();
            journal_->path = path.string();
            journal_->file =
                Platform::Files::OpenBeneath(path.parent_path(), path.filename().string(), Platform::OpenMode::Append);
        }
        bool queue = false;
        {
            std::lock_guard hold(journal_->lock);
            journal_->file.Write(line.data(), line.size());
            // The exchange returns the former flag. Of three quick marks the first sees false and
            // queues a flush; the second and third see true and are covered by it, as long as it
            // has not started.
            queue = !std::exchange(journal_->flushQueued, true);
        }
        // If the pool does not take the work, the flush runs on this thread. It must stay outside
        // the block above, because Flush takes the same lock and the mutex is not recursive.
        if (queue && !Platform::ThreadPool::Global().Queue([j = journal_] { Journal::Flush(j); })) Journal::Flush(journal_);
    } catch (const std::exception& e) {
        // The mark still lives in memory; a save keeps it the old way.
        journal_.reset();
        Log::e(std::string("a download mark cannot be journalled: ") + e.what());
        Platform::Settings::Save();
    }
}

std::string DBUtl::query(const std::string& key) {
    // Brings in the marks an earlier run left in the journal. The answer "" means no mark, so a
    // mark with an empty value counts as none.
    FoldOnce();
    return Platform::Settings::GetString(PREFIX + key, "");
}

void DBUtl::Delete(const std::string& key) {
    // Folding first matters here: a later fold of an old journal would bring the deleted mark
    // back. The deletion itself is not saved; that is left to the caller.
    FoldOnce();
    Platform::Settings::DeleteKey(PREFIX + key);
}

void DBUtl::FoldOnce() {
    // Remembers the settings path rather than a flag, so each change to another settings file
    // causes a fold of that file's journal.
    if (foldedFor_ != Platform::Settings::File().string()) Fold();
}

void DBUtl::Fold() {
    const auto settings = Platform::Settings::File();
    // Noted before the work, so a fold that fails is not tried again by every query; explicit
    // calls of Fold still try.
    foldedFor_ = settings.string();
    const auto journal = JournalOf(settings);
    auto text = Platform::Files::TryReadAllText(journal);
    if (!text) return;
    size_t start = 0;
    // Only lines closed by a newline are read, so the remainder of an interrupted write is
    // ignored. For a name marked twice the later line wins, as it is set last.
    for (size_t end; (end = text->find('\n', start)) != std::string::npos; start = end + 1) {
        // With exceptions switched off a bad line gives a discarded value. That is no array, so
        // the next line skips it and the remaining marks are still read.
        Json mark = Json::parse(text->substr(start, end - start), nullptr, false);
        if (!mark.is_array() || mark.size() != 2 || !mark[0].is_string() || !mark[1].is_string()) continue;
        Platform::Settings::SetString(PREFIX + mark[0].get<std::string>(), mark[1].get<std::string>());
    }
    // Removed only once the settings hold its marks; the next mark starts a new one.
    if (!Platform::Settings::Save()) return;
    if (journal_) {
        // Taken because a flush on a pool thread may be duplicating this handle at the same
        // moment.
        std::lock_guard hold(journal_->lock);
        journal_->file = Platform::FileHandle();
    }
    // Without the reset the next insert would keep using this object, whose handle is now closed.
    journal_.reset();
    try {
        Platform::Files::Delete(journal);
    } catch (const std::exception& e) {
        Log::e(std::string("the download mark journal cannot be removed: ") + e.what());
    }
}

// ---- Lists

void BeanMap::Put(std::shared_ptr<DownloadBean> bean) {
    // A repeated name keeps its first place but takes the later bean: lines a, b, a give the order
    // a, b with the second bean of a. Thus order holds each name once and matches byName. The
    // emplace gets a copy of the pointer, so the move in the other branch still has a bean to
    // give.
    auto [it, added] = byName.emplace(bean->name, bean);
    if (added) order.push_back(bean->name);
    else it->second = std::move(bean);
}

const ListFormat& GamePatchUtils2::Format() {
    static const ListFormat format{0, 1, 2, true, "parseListSetting"};
    return format;
}

std::string GamePatchUtils2::GetCacheDir() { return GamePatchUtils::GetCacheDir(); }

std::string GamePatchUtils2::GetSettingUrl() {
    // Joins server, list name, hot version and archive name, so a choice must exist;
    // OnGetHotUpdateSuc checks that before it calls.
    return VornUtils::ToUrl(
        VornUtils::Join(GamePatchCache2::GetBaseCdn(), {LIST_SETTING, GamePatchCache2::GetHotVer(), LIST_ARCHIVE}));
}

std::string GamePatchUtils2::GetPatchUrl(const std::string& name) {
    return VornUtils::ToUrl(GamePatchCache2::GetBaseCdn() + VornUtils::GetPathChar() + name);
}

std::string GamePatchUtils2::GetPackageListPath() {
    return VornUtils::ToLocalPath(Platform::Application::streamingAssetsPath() + VornUtils::GetPathChar() + LIST_SETTING);
}

std::shared_ptr<DownloadBean> GamePatchUtils2::Line2Bean(const std::string& line, bool iscdn, bool ispath) {
    const std::string dir = GetCacheDir();
    auto e = UpdateLists::ReadLine(line, Format(), dir);
    // A null result stands for a line that gives no entry, and the parsers leave it out. The flags
    // fill only what the caller needs: the new list gets URL and local path, the backup list the
    // path alone, the package list neither.
    if (!e) return nullptr;
    return std::make_shared<DownloadBean>(iscdn ? GetPatchUrl(e->name) : "",
                                          ispath ? VornUtils::ToLocalPath(dir + e->path) : "", e->md5, e->name, e->size, 3);
}

std::vector<std::shared_ptr<DownloadBean>> GamePatchUtils2::ParseListSetting(const std::string& path, bool iscdn,
                                                                             bool ispath) {
    std::vector<std::shared_ptr<DownloadBean>> beans;
    // A missing list is a normal state, as before the first completed update when no backup
    // exists, and reads as empty.
    if (!Platform::Files::Exists(path)) {
        Log::i(path + " is not exist,so do not need download patch");
        return beans;
    }
    try {
        for (const auto& line : UpdateLists::ReadListLines(path))
            if (auto bean = Line2Bean(line, iscdn, ispath)) beans.push_back(std::move(bean));
    } catch (const std::exception& e) {
        Log::e(std::string("parseListSetting:") + e.what());
    }
    return beans;
}

BeanMap GamePatchUtils2::ParseListSettingToDic(const std::string& path, bool iscdn, bool ispath) {
    BeanMap map;
    // Put settles names that occur twice in the list, with the last line winning.
    for (auto& bean : ParseListSetting(path, iscdn, ispath)) map.Put(std::move(bean));
    return map;
}

BeanMap GamePatchUtils2::ParseText(const std::string& text, bool iscdn, bool ispath) {
    BeanMap map;
    // Same rules as for a list file, for text already in memory: the package list comes through
    // DoGet.
    for (const auto& line : Platform::Files::SplitLines(text))
        if (auto bean = Line2Bean(line, iscdn, ispath)) map.Put(std::move(bean));
    return map;
}

void GamePatchUtils2::GetNeedDownloadPatch(PatchCallBack getFinish) {
    const std::string dir = GetCacheDir();
    Log::i("webAllBeans:START ");
    // The folder and the file name are joined directly, so the folder has to end with a separator.
    // The maps are held by shared_ptr because both callbacks below need them after this method has
    // returned.
    auto web = std::make_shared<BeanMap>(ParseListSettingToDic(dir + LIST_SETTING, true, true));
    Log::i("webAllBeans:" + std::to_string(web->size()));
    auto backup = std::make_shared<BeanMap>(ParseListSettingToDic(dir + LIST_SETTING_BACKUP, false, true));
    Log::i("backupAllBeans:" + std::to_string(backup->size()));
    UpdateNetwork::Get().DoGet(
        GetPackageListPath(),
        [web, backup, getFinish](const std::string& text) {
            BeanMap local = ParseText(text, false, false);
            Log::i("localAllBeans:" + std::to_string(local.size()));
            GetDownloadBeans(*web, *backup, local, getFinish);
        },
        [web, backup, getFinish](const std::string& error) {
            Log::i("downloadBeans err");
            // Without a package list the comparison goes on with an empty one, so files shipped in
            // the app count as missing unless the backup list or a mark names them.
            GetDownloadBeans(*web, *backup, BeanMap{}, getFinish);
            Log::e(error);
        },
        false, false);
}

void GamePatchUtils2::GetDownloadBeans(const BeanMap& web, const BeanMap& backup, const BeanMap& local,
                                       PatchCallBack getFinish) {
    const std::string dir = GetCacheDir();
    // Names are what is compared. With backup {a, b} and new list {b, c}, a is deleted, b is kept,
    // and c is needed unless it is marked or in the package.
    for (const auto& name : backup.order) {
        if (web.Has(name)) continue;
        // Files dropped from the list leave the folder; the walk never follows a link.
        try {
            Platform::Files::DeleteBeneath(dir, VornUtils::ToLocalPath(name));
        } catch (const std::exception& e) {
            // One file that cannot be deleted is logged and does not stop the check.
            Log::e("a file dropped from the list cannot be deleted: " + std::string(e.what()));
        }
    }
    std::vector<std::shared_ptr<DownloadBean>> need;
    for (const auto& name : web.order) {
        // A mark means the file arrived during a download that never reached its backup step, so
        // it is not fetched a second time.
        if (!DBUtl::Instance().query(name).empty() || backup.Has(name) || local.Has(name)) continue;
        need.push_back(web.byName.at(name));
    }
    Log::i("downloadBeans:" + std::to_string(need.size()));
    if (getFinish) getFinish(std::move(need));
}

void GamePatchUtils2::ClearCache() { GamePatchUtils::ClearCache(); }

// ---- The module

GamePatchSDK2& GamePatchSDK2::GetInstance() {
    if (!gamePatchSDK) gamePatchSDK = std::make_shared<GamePatchSDK2>();
    return *gamePatchSDK;
}

void GamePatchSDK2::ResetForTests() {
    gamePatchSDK.reset();
    GamePatchCache2::ResetForTests();
    DBUtl::Instance().ResetForTests();
    isDowning = false;
}

void GamePatchSDK2::OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                                          int64_t totalCount) {
    listeners_.FanOut(&GamePatchListener2::OnGetGamePatchInfoSuc, hotVer, path, totalSize, totalCount);
}
void GamePatchSDK2::OnGetGamePatchDownloadListFail(const std::string& msg) {
    listeners_.FanOut(&GamePatchListener2::OnGetGamePatchDownloadListFail, msg);
}
void GamePatchSDK2::OnGetGamePatchInfoFail(const std::string& msg) {
    Log::w(msg);
    listeners_.FanOut(&GamePatchListener2::OnGetGamePatchInfoFail, msg);
}
void GamePatchSDK2::OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) {
    listeners_.FanOut(&GamePatchListener2::OnDownloadGamePatchSuc, hotVer, path);
}
void GamePatchSDK2::OnDownloadgamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                           int64_t downloadCount, int64_t totalCount, int64_t speed) {
    listeners_.FanOut(&GamePatchListener2::OnDownloadgamePatching, hotVer, downloadSize, totalSize, downloadCount,
                      totalCount, speed);
}
void GamePatchSDK2::OnDownloadGamePatchFail(const std::string& msg) {
    listeners_.FanOut(&GamePatchListener2::OnDownloadGamePatchFail, msg);
}

// ---- The check

void GamePatchSDK2::GetGamePatchInfo(const std::string& url) {
    auto self = weak_from_this();
    UpdateNetwork::Get().DoGet(VornUtils::ToLocalPath(url), WeakStep(self, &GamePatchSDK2::OnGetHotUpdateSuc),
                               WeakStep(self, &GamePatchSDK2::OnGetHotUpdateFail), true, true);
}

void GamePatchSDK2::OnGetHotUpdateFail(const std::string& error) {
    Log::w("OnGetHotUpdateFail" + error);
    Report(&GamePatchListener2::OnGetGamePatchInfoFail, error);
}

void GamePatchSDK2::OnGetHotUpdateSuc(const std::string& text) {
    try {
        VornNetworkBean bean = VornNetworkBean::Parse(text);
        if (bean.GetStatus() != 1) {
            Report(&GamePatchListener2::OnGetGamePatchInfoFail, bean.GetMsg());
            return;
        }
        Json data = bean.GetData();
        if (!data.is_object()) throw InvalidCastException("the answer has no data map");
        // On true the forced update has already been posted and data has lost its hot-update keys,
        // so the check ends here without a report to the listeners.
        if (GamePatchSDK::ForceUpdate(data)) return;
        auto urls = data.find("hot_update_url");
        // A missing or unsuitable server entry becomes null, so Init refuses it and the check ends
        // with nothing to fetch. A missing "hot_update_list", in contrast, fails the check.
        const Json* cdns = urls != data.end() && urls->is_array() ? &*urls : nullptr;
        auto list = data.find("hot_update_list");
        if (list == data.end() || !list->is_array()) throw InvalidCastException("hot_update_list is not a list");
        // Only this answer's choice: an answer naming no hot version or no servers fetches
        // nothing, whatever an earlier check chose.
        bool chosen = false;
        for (const auto& item : *list) {
            if (!item.is_object()) throw InvalidCastException("an element of hot_update_list is not a map");
            const std::string main = TextOf(item, "main");
            const std::string sub = TextOf(item, "sub");
            Log::i("find cur version hot update   main:" + main + " sub:" + sub);
            // The first element with a non-empty "sub" decides and the rest are not read: for "",
            // "5", "6" Init gets "5".
            if (sub.empty()) continue;
            chosen = GamePatchCache2::Init(cdns, sub);
            break;
        }
        const std::string dir = GetCacheDir();
        if (!chosen || !GamePatchCache2::IsInit()) {
            Log::w("cur version is not have hot update");
            Report(&GamePatchListener2::OnGetGamePatchInfoSuc, GamePatchCache2::GetHotVer(), dir, int64_t{0}, int64_t{0});
            return;
        }
        Log::w("download list.setting");
        const std::string url = GamePatchUtils2::GetSettingUrl();
        Log::w(url);
        auto self = weak_from_this();
        // The archive goes into the patch folder, and its path comes back as the argument of
        // OnDownloadListSettingSuc.
        UpdateNetwork::Get().DoDownload(url, dir + GamePatchUtils2::LIST_ARCHIVE, nullptr,
                                        WeakStep(self, &GamePatchSDK2::OnDownloadListSettingSuc),
                                        WeakStep(self, &GamePatchSDK2::OnDownloadListSettingFail));
    } catch (const std::exception& e) {
        Log::e(std::string("hot update information unusable: ") + Log::RedactText(e.what()));
        Report(&GamePatchListener2::OnGetGamePatchInfoFail, std::string(GamePatchSDK::INFO_FAILED));
    }
}

void GamePatchSDK2::OnDownloadListSettingFail(const std::string& error) {
    Log::w("OnDownloadListSettingFail: 下载补丁配置文件失败");
    Report(&GamePatchListener2::OnGetGamePatchDownloadListFail, error);
}

void GamePatchSDK2::OnDownloadListSettingSuc(const std::string& path) {
    Log::w("OnDownloadListSettingSuc:" + path);
    try {
        // Hashing also shows whether the archive can be read at all, before the unpacking starts.
        // The comparison only saves a needless write of the settings; the flow continues the same
        // way for a changed and an unchanged archive.
        const std::string md5 = VornUtils::GetMD5HashFromFile(path, false);
        if (md5 != Platform::Settings::GetString(LIST_FILE_MD5_TAG, "")) {
            Platform::Settings::SetString(LIST_FILE_MD5_TAG, md5);
            Platform::Settings::Save();
        }
    } catch (const std::exception& e) {
        Log::e(std::string("listsetting.zip cannot be read: ") + e.what());
        Report(&GamePatchListener2::OnGetGamePatchDownloadListFail, std::string(UNZIP_FAILED));
        return;
    }
    Log::i("GetNeedDownloadPatch");
    auto zipHelper = VornZipHelper::Instance();
    auto self = weak_from_this();
    // Shared by three cases: no zip helper, an unpacking error and a list that is too long. It
    // drops the reason it is given, since listeners get the fixed text UNZIP_FAILED.
    auto failed = [self](const std::string&) {
        // A damaged list archive is a failed check (1003), never "nothing to fetch".
        Log::w(UNZIP_FAILED);
        if (auto sdk = self.lock()) sdk->Report(&GamePatchListener2::OnGetGamePatchDownloadListFail, std::string(UNZIP_FAILED));
    };
    if (!zipHelper) {
        failed("");
        return;
    }
    zipHelper->UnZipFiles({path}, false, nullptr,
                          [self, failed](const std::string&) {
                              Log::i("GetNeedDownloadPatch unzip success");
                              // Too long a list fails the check rather than reading as none, which
                              // would drop every file of the last update.
                              const std::string list = GamePatchUtils2::GetCacheDir() + GamePatchUtils2::LIST_SETTING;
                              if (Platform::Files::Size(list) > UpdateLists::MaxListBytes) {
                                  Log::e(std::string(GamePatchUtils2::LIST_SETTING) + " is longer than " +
                                         std::to_string(UpdateLists::MaxListBytes) + " bytes");
                                  failed("");
                                  return;
                              }
                              GamePatchUtils2::GetNeedDownloadPatch([self](std::vector<std::shared_ptr<DownloadBean>> need) {
                                  // The package list is read through the network layer, so the
                                  // module may be gone by the time the need list arrives; the
                                  // result is then dropped.
                                  auto sdk = self.lock();
                                  if (!sdk) return;
                                  // Size and count are taken before the move below, which hands
                                  // the contents over to the module.
                                  const auto total = UpdateLists::TotalSize(need);
                                  const auto count = static_cast<int64_t>(need.size());
                                  // Stored before the report, so a listener that calls
                                  // StartHotUpdate from within it finds the new list.
                                  sdk->needDownloadBeans = std::move(need);
                                  sdk->Report(&GamePatchListener2::OnGetGamePatchInfoSuc, GamePatchCache2::GetHotVer(),
                                              GamePatchUtils2::GetCacheDir(), total, count);
                              });
                          },
                          failed);
}

// ---- The download

void GamePatchSDK2::StartHotUpdate() {
    if (!GamePatchCache2::IsInit()) {
        Report(&GamePatchListener2::OnGetGamePatchInfoFail, std::string(GamePatchSDK::START_TOO_EARLY));
        return;
    }
    const std::string dir = GetCacheDir();
    // Released by a completed download: nothing left to fetch until the next check.
    if (!needDownloadBeans || needDownloadBeans->empty()) {
        Log::w("all patch file is download!!!");
        Report(&GamePatchListener2::OnDownloadGamePatchSuc, GamePatchCache2::GetHotVer(), dir);
        return;
    }
    if (isDowning) {
        Log::w("file isdowning");
        // A second start leaves the running download alone. Its refusal arrives as
        // OnGetGamePatchInfoFail, not as a failed download.
        Report(&GamePatchListener2::OnGetGamePatchInfoFail, std::string(DOWNING));
        return;
    }
    std::shared_ptr<DownloadTask> task;
    try {
        auto self = weak_from_this();
        // Besides the steps for the whole task, onDownloadFileSuc is passed to be told of single
        // files; the marks depend on it.
        task = std::make_shared<DownloadTask>("", dir, *needDownloadBeans, WeakStep(self, &GamePatchSDK2::OnDownloadSuc),
                                              WeakStep(self, &GamePatchSDK2::OnDownloadProgress),
                                              WeakStep(self, &GamePatchSDK2::OnDownloadFail),
                                              WeakStep(self, &GamePatchSDK2::onDownloadFileSuc), 5);
    } catch (const std::exception& e) {
        OnDownloadFail(e.what());
        return;
    }
    // Set before the task is handed over: a download that ended during the call would clear the
    // flag first, and setting it afterwards would block later starts.
    isDowning = true;
    if (!UpdateNetwork::Get().MultiDownload(task)) {
        // A refused task is not running, so the flag is taken back here.
        isDowning = false;
        Report(&GamePatchListener2::OnDownloadGamePatchFail, std::string(GamePatchSDK::TASK_REFUSED));
    }
}

void GamePatchSDK2::onDownloadFileSuc(std::shared_ptr<DownloadBean> bean) {
    // Keyed by name, which is what GetDownloadBeans asks for. A null bean is ignored.
    if (bean) DBUtl::Instance().insert(bean->name, bean->md5);
}

void GamePatchSDK2::OnDownloadProgress(int64_t curSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                                       int64_t speed) {
    Report(&GamePatchListener2::OnDownloadgamePatching, GamePatchCache2::GetHotVer(), curSize, totalSize, downloadCount,
           totalCount, speed);
}

void GamePatchSDK2::OnDownloadSuc(const std::string& path) {
    // Cleared first, so that a new start is possible even when the copy below fails.
    isDowning = false;
    const std::string dir = GetCacheDir();
    try {
        // The backup has to be in place before any mark is deleted. In the other order a stop in
        // between would leave finished files without a record, and they would be fetched again.
        Platform::Files::CopyAtomic(dir + GamePatchUtils2::LIST_SETTING, dir + GamePatchUtils2::LIST_SETTING_BACKUP);
    } catch (const std::exception& e) {
        OnDownloadFail(std::string("list-setting-backup cannot be written: ") + e.what());
        return;
    }
    Platform::Settings::SetString(GamePatchUtils2::LOCAL_HOT_VERSION, GamePatchCache2::GetHotVer());
    Platform::Settings::Save();
    Log::w("download patch suc,path=" + path);
    Report(&GamePatchListener2::OnDownloadGamePatchSuc, GamePatchCache2::GetHotVer(), dir);
    // The backup list covers these names from now on.
    DBUtl::Instance().Fold();
    // Deleted after the fold above, which empties the journal into the settings; a journal still
    // holding these names would restore their marks in the next run. Names alone are needed here,
    // so neither URLs nor paths are built.
    for (const auto& bean : GamePatchUtils2::ParseListSetting(dir + GamePatchUtils2::LIST_SETTING_BACKUP, false, false))
        DBUtl::Instance().Delete(bean->name);
    // One save covers all the deletions, as Delete changes the settings without saving.
    Platform::Settings::Save();
    needDownloadBeans.reset();
}

void GamePatchSDK2::OnDownloadFail(const std::string& msg) {
    isDowning = false;
    // Moves the marks of the files that did arrive into the saved settings, so the next check
    // leaves them out. The need list is kept, and StartHotUpdate can be called again without a new
    // check.
    DBUtl::Instance().Fold();
    Log::w("download patch failed " + msg);
    Report(&GamePatchListener2::OnDownloadGamePatchFail, msg);
}

}  // namespace VornSpace
