/*
 * Takes a file set from its list URL to a finished download. GetDownloadInfo checks the request,
 * records the base URL and folder in statics from which the helpers build their paths and
 * addresses, and fetches the list. OnDownloadListSettingsSuc turns the stored list into the need
 * list, and StartDownload hands that to a task whose callbacks come back as reports. StartDownload
 * therefore has to wait for the info report, and each accepted check replaces the current set.
 */
#include "Root/sdk/Update/GameDownloadSDK.h"

#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/IO/Settings.h"
#include "Platform/Net/Url.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/DownloadTask.h"
#include "Root/sdk/Update/GamePatchSDK.h"
#include "Root/sdk/Update/GamePatchUtils.h"
#include "Root/sdk/Update/UpdateNetwork.h"
#include "Root/sdk/Update/WeakStep.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

// Must be owned by a shared_ptr: weak_from_this yields an empty pointer for an object without one,
// and the callbacks would then never reach the module.
std::shared_ptr<GameDownloadSDK> gameDownloadSDK;

// The entry's name becomes the address and its path the place on disk. The folder is passed in so
// that a loop over a list works it out once.
std::shared_ptr<DownloadBean> ToBean(const ListEntry& e, const std::string& setDir) {
    return std::make_shared<DownloadBean>(VornUtils::ToUrl(GameDownloadUtils::GetDownloadUrl(e.name)),
                                          VornUtils::ToLocalPath(VornUtils::Join(setDir, {e.path})), e.md5, e.name,
                                          e.size, 3);
}

// A missing list and an unreadable one both give nullopt, with the reason in *error when the
// caller passed one. A list that reads well but holds no entries still gives a value, so callers
// can tell "nothing listed" from "not read".
std::optional<UpdateLists::FileRead> Read(const std::string& file, std::string* error) {
    const std::string setDir = GameDownloadUtils::GetSetDir();
    auto read = UpdateLists::ReadFile(VornUtils::Join(setDir, {file}), GameDownloadUtils::Format(), setDir);
    if (read.missing) {
        Log::i(GamePatchUtils::LIST_MISSING);
        if (error) *error = GamePatchUtils::LIST_MISSING;
        return std::nullopt;
    }
    if (!read.error.empty()) {
        Log::e(file + " cannot be read: " + read.error);
        if (error) *error = read.error;
        return std::nullopt;
    }
    return read;
}

// An address for which no scheme is found counts as refused, like one with another scheme.
bool IsWebUrl(const std::string& url) {
    auto scheme = Platform::Url::Scheme(url);
    return scheme && (*scheme == "http" || *scheme == "https");
}

}  // namespace

// ---- The lists

const ListFormat& GameDownloadUtils::Format() {
    static const ListFormat format{1, 2, 3, false, "Line2Bean"};
    return format;
}

std::string GameDownloadUtils::GetCacheDir() { return UpdateLists::CacheDir(CACHE_DIR); }

// Reads dir on each call, so the result moves to the new folder as soon as GetDownloadInfo accepts
// another set.
std::string GameDownloadUtils::GetSetDir() {
    return VornUtils::ToLocalPath(VornUtils::Join(GetCacheDir(), {GameDownloadSDK::dir}));
}

std::string GameDownloadUtils::GetDownloadUrl(const std::string& name) {
    return VornUtils::Join(GameDownloadSDK::baseCdn, {VornUtils::ToUrl(name)});
}

std::optional<std::vector<std::shared_ptr<DownloadBean>>> GameDownloadUtils::ParseListSetting(std::string* error) {
    auto read = Read(LIST_SETTING, error);
    if (!read) return std::nullopt;
    const std::string setDir = GetSetDir();
    std::vector<std::shared_ptr<DownloadBean>> beans;
    for (const auto& e : read->entries) beans.push_back(ToBean(e, setDir));
    return beans;
}

std::optional<std::unordered_map<std::string, std::string>> GameDownloadUtils::ParseOldListSettingAsDic(std::string* error) {
    auto read = Read(LIST_SETTING_BACKUP, error);
    if (!read) return std::nullopt;
    std::unordered_map<std::string, std::string> byName;
    // emplace keeps the first entry and reports the second as not inserted. Failing the whole read
    // avoids letting the line order decide which MD5 counts as the reference.
    for (const auto& e : read->entries)
        if (!byName.emplace(e.name, e.md5).second) {
            std::string why = std::string(LIST_SETTING_BACKUP) + " names " + Platform::SafePath::Printable(e.name) + " twice";
            Log::e(why);
            if (error) *error = why;
            return std::nullopt;
        }
    return byName;
}

// Gives null when the line yields no entry.
std::shared_ptr<DownloadBean> GameDownloadUtils::Line2Bean(const std::string& line) {
    const std::string setDir = GetSetDir();
    auto e = UpdateLists::ReadLine(line, Format(), setDir);
    return e ? ToBean(*e, setDir) : nullptr;
}

std::vector<std::shared_ptr<DownloadBean>> GameDownloadUtils::GetNeedDownloadPatch() {
    // Whether a reference list exists decides how a missing new list is taken: without one the
    // need list is empty, with one the check throws, carrying the text that Read stored in error.
    const bool hasBackup = Platform::Files::Exists(VornUtils::Join(GetSetDir(), {LIST_SETTING_BACKUP}));
    std::string error;
    auto beans = ParseListSetting(&error);
    if (!beans) {
        // A list that is missing leaves nothing to fetch only when there is no reference list;
        // an unreadable one is a failed check, never "nothing to fetch".
        const bool missing = !Platform::Files::Exists(VornUtils::Join(GetSetDir(), {LIST_SETTING}));
        if (missing && !hasBackup) return {};
        throw IOException(error);
    }
    std::optional<std::unordered_map<std::string, std::string>> backup;
    if (hasBackup) {
        backup = ParseOldListSettingAsDic(&error);
        if (!backup) throw IOException(error);
    }
    // Relies on LIST_FILE_MODIFY having been set for this list beforehand. Without a reference
    // list a null pointer is passed, which keeps that case apart from a reference list with no
    // entries.
    return UpdateLists::NeedList(*beans, GameDownloadSDK::LIST_FILE_MODIFY, backup ? &*backup : nullptr);
}

// ---- The module

GameDownloadSDK& GameDownloadSDK::GetInstance() {
    if (!gameDownloadSDK) gameDownloadSDK = std::make_shared<GameDownloadSDK>();
    return *gameDownloadSDK;
}

// The flag, base URL and folder are statics and outlive the instance, so dropping the module alone
// would leave the last set's values for the next one.
void GameDownloadSDK::ResetForTests() {
    gameDownloadSDK.reset();
    LIST_FILE_MODIFY = false;
    baseCdn.clear();
    dir.clear();
}

// Base URL and folder are already set while the list is still being fetched; the need list is what
// shows that the check has finished. An empty need list counts as ready, since it holds a value.
bool GameDownloadSDK::IsInit() const { return !baseCdn.empty() && !dir.empty() && requireDownloadBeans.has_value(); }

void GameDownloadSDK::OnGetDownloadInfoSuc(const std::string& path, int64_t totalSize, int64_t totalCount) {
    listeners_.FanOut(&GameDownloadListener::OnGetDownloadInfoSuc, path, totalSize, totalCount);
}
void GameDownloadSDK::OnGetDownloadListFail(const std::string& msg) {
    listeners_.FanOut(&GameDownloadListener::OnGetDownloadListFail, msg);
}
void GameDownloadSDK::OnGetDownloadInfoFail(const std::string& msg) {
    listeners_.FanOut(&GameDownloadListener::OnGetDownloadInfoFail, msg);
}
// The reference list moves forward only here, after a completed download, so an interrupted one is
// still compared with the previous state. The copy comes before the listeners are told, so one
// that starts a new check from its callback already finds the new reference.
void GameDownloadSDK::OnDownloadSuc(const std::string& path) {
    try {
        const std::string setDir = GameDownloadUtils::GetSetDir();
        const std::string list = VornUtils::Join(setDir, {GameDownloadUtils::LIST_SETTING});
        if (Platform::Files::FileExists(list))
            Platform::Files::CopyAtomic(list, VornUtils::Join(setDir, {GameDownloadUtils::LIST_SETTING_BACKUP}));
    } catch (const std::exception& e) {
        OnDownloadFail(std::string("list-setting-backup.txt cannot be written: ") + e.what());
        return;
    }
    listeners_.FanOut(&GameDownloadListener::OnDownloadSuc, path);
}
void GameDownloadSDK::OnDownloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                                    int64_t speed) {
    listeners_.FanOut(&GameDownloadListener::OnDownloading, downloadSize, totalSize, downloadCount, totalCount, speed);
}
void GameDownloadSDK::OnDownloadFail(const std::string& msg) {
    listeners_.FanOut(&GameDownloadListener::OnDownloadFail, msg);
}

void GameDownloadSDK::GetDownloadInfo(const std::string& cdn, const std::string& inputDir) {
    // The caller names a URL and a folder: only a web list, and only a folder of its own below
    // the root (an empty name would share the hot update's key "LIST_FILE_MD5_TAG").
    std::string why;
    // The converted form is both checked here and stored in dir below, so the folder that passed
    // the check is the one used.
    const std::string relative = VornUtils::ToLocalPath(inputDir);
    if (!IsWebUrl(cdn)) why = "the list URL is not http or https";
    else if (relative.empty()) why = "the set folder name is empty";
    else if (!Platform::SafePath::Join(GameDownloadUtils::GetCacheDir(), relative, &why))
        why = "the set folder is refused (" + why + ")";
    // A refusal leaves baseCdn and dir as they were, but clearing the need list makes IsInit
    // false, so StartDownload cannot go on with the earlier set. The URL is redacted before it is
    // logged.
    if (!why.empty()) {
        Log::e("GetDownloadInfo: " + why + ": " + Platform::SafePath::Printable(Log::RedactText(cdn)) + " " +
               Platform::SafePath::Printable(inputDir));
        requireDownloadBeans.reset();
        Report(&GameDownloadListener::OnGetDownloadInfoFail, why);
        return;
    }
    std::string url = cdn;
    if (!url.empty() && url.back() == '/') url.pop_back();
    const size_t slash = url.rfind('/');
    baseCdn = slash == std::string::npos ? url : url.substr(0, slash);
    dir = relative;
    // Cleared before the request goes out, so a start made while the list is under way is refused
    // instead of using the previous set's files.
    requireDownloadBeans.reset();
    // The changing query keeps an HTTP cache from answering with an older copy of the list.
    downloadUrl = VornUtils::ToLocalPath(url + "?" + std::to_string(VornUtils::GetTimestamp()));
    auto self = weak_from_this();
    // The list is stored where ParseListSetting looks for it. The callbacks hold the module
    // weakly, so a failure that arrives after the module is gone is dropped.
    UpdateNetwork::Get().DoDownload(
        downloadUrl, VornUtils::ToLocalPath(VornUtils::Join(GameDownloadUtils::GetCacheDir(), {dir, GameDownloadUtils::LIST_SETTING})),
        nullptr, WeakStep(self, &GameDownloadSDK::OnDownloadListSettingsSuc), [self](const std::string& error) {
            if (auto sdk = self.lock()) sdk->Report(&GameDownloadListener::OnGetDownloadListFail, error);
        });
}

void GameDownloadSDK::OnDownloadListSettingsSuc(const std::string& path) {
    try {
        Log::w(path);
        LIST_FILE_MODIFY = false;
        const std::string md5 = VornUtils::GetMD5HashFromFile(path, false);
        // The folder name is part of the key, so each set remembers its own MD5: "maps" uses
        // "mapsLIST_FILE_MD5_TAG". With nothing stored yet the value is empty and the list counts
        // as modified.
        const std::string key = dir + LIST_FILE_MD5_TAG;
        if (md5 != Platform::Settings::GetString(key, "")) {
            LIST_FILE_MODIFY = true;
            Platform::Settings::SetString(key, md5);
            Platform::Settings::Save();
        }
        // Has to follow the MD5 comparison, because the need list is worked out with
        // LIST_FILE_MODIFY.
        requireDownloadBeans = GameDownloadUtils::GetNeedDownloadPatch();
    } catch (const std::exception& e) {
        Log::e(std::string("the file set's list cannot be used: ") + e.what());
        // Without a need list StartDownload refuses to run until a later check succeeds.
        requireDownloadBeans.reset();
        Report(&GameDownloadListener::OnGetDownloadInfoFail, std::string(e.what()));
        return;
    }
    // Also sent when nothing is needed, with size and count 0. The path given here is the root
    // folder of the sets, while the success of a download names the set's own folder.
    Report(&GameDownloadListener::OnGetDownloadInfoSuc, GameDownloadUtils::GetCacheDir(),
           UpdateLists::TotalSize(*requireDownloadBeans), static_cast<int64_t>(requireDownloadBeans->size()));
}

void GameDownloadSDK::StartDownload(int threads) {
    if (!IsInit()) {
        Report(&GameDownloadListener::OnGetDownloadInfoFail, std::string(START_TOO_EARLY));
        return;
    }
    const std::string setDir = GameDownloadUtils::GetSetDir();
    // Nothing to fetch is reported as a success at once, without building a task.
    if (requireDownloadBeans->empty()) {
        Log::w("all file is download!!!");
        Report(&GameDownloadListener::OnDownloadSuc, setDir);
        return;
    }
    std::shared_ptr<DownloadTask> task;
    try {
        auto self = weak_from_this();
        // The task gets its own copy of the bean pointers, and the success callback its own copy
        // of the folder, so a later check that changes dir or the need list alters neither. The
        // path the task passes to the callback is ignored in favour of that folder.
        task = std::make_shared<DownloadTask>(
            "", setDir, *requireDownloadBeans,
            [self, setDir](const std::string&) {
                if (auto sdk = self.lock()) sdk->Report(&GameDownloadListener::OnDownloadSuc, setDir);
            },
            WeakStep(self, &GameDownloadSDK::Downloading), WeakStep(self, &GameDownloadSDK::Failed), nullptr, threads);
    } catch (const std::exception& e) {
        // The task's constructor can throw; the caller learns of it through the listener, not
        // through an exception.
        Report(&GameDownloadListener::OnDownloadFail, std::string(e.what()));
        return;
    }
    // A refusal shows only in the return value, so it is turned into a failure report here.
    if (!UpdateNetwork::Get().MultiDownload(task))
        Report(&GameDownloadListener::OnDownloadFail, std::string(GamePatchSDK::TASK_REFUSED));
}

// Shares the parameters of the task's progress callback, so WeakStep can bind it directly; Failed
// does the same for the error callback.
void GameDownloadSDK::Downloading(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                                  int64_t speed) {
    Report(&GameDownloadListener::OnDownloading, downloadSize, totalSize, downloadCount, totalCount, speed);
}

void GameDownloadSDK::Failed(const std::string& msg) { Report(&GameDownloadListener::OnDownloadFail, msg); }

}  // namespace VornSpace
