/*
 * Checks for a forced app update and for a hot version, then downloads the files that version
 * needs. GetGamePatchInfo leads to OnGetHotUpdateSuc, which stores servers and version in
 * GamePatchCache and fetches the file list; OnDownloadListSettingSuc turns that list into
 * requireDownloadBeans, and StartHotUpdate downloads those. A check must therefore complete before
 * a start. Network callbacks hold the module weakly, and outcomes leave through Report, while a
 * forced update goes to VornListenerHandler instead.
 */
#include "Root/sdk/Update/GamePatchSDK.h"

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/IO/Settings.h"
#include "Platform/Text/Strings.h"
#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/Update/AssetsUpdateHandler.h"
#include "Root/sdk/Update/DownloadTask.h"
#include "Root/sdk/Update/GamePatchCache.h"
#include "Root/sdk/Update/GamePatchUtils.h"
#include "Root/sdk/Update/UpdateNetwork.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;

std::shared_ptr<GamePatchSDK> gamePatchSDK;

// The text of a member that must be present and not null.
std::string TextOf(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end()) throw KeyNotFoundException(std::string("the key '") + key + "' is missing");
    if (it->is_null()) throw ArgumentNullException(key, std::string("the value of '") + key + "' is null");
    return VornUtils::ValueText(*it);
}

// Unlike TextOf this lets a null value through. The reference points into map, so map must outlive
// it and the member must not be erased meanwhile.
const Json& MemberOf(const Json& map, const char* key) {
    auto it = map.find(key);
    if (it == map.end()) throw KeyNotFoundException(std::string("the key '") + key + "' is missing");
    return *it;
}

// Two to four non-negative decimal components (major, minor, build, revision).
std::vector<int32_t> ParseVersion(const std::string& text) {
    std::vector<int32_t> parts;
    size_t start = 0;
    for (;;) {
        size_t dot = text.find('.', start);
        std::string_view part(text.data() + start, (dot == std::string::npos ? text.size() : dot) - start);
        // Digits only, so a sign or a blank is refused before the conversion, and so is the empty
        // part in "1..2".
        bool digits = !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
        auto value = digits ? Platform::Strings::ParseInteger<int32_t>(part) : std::nullopt;
        if (!value) break;
        parts.push_back(*value);
        if (dot == std::string::npos) {
            // "1.2.3" ends here with {1, 2, 3}. "7" has one part only, and "1.2." goes round once
            // more and meets an empty part; both end in the exception below.
            if (parts.size() >= 2 && parts.size() <= 4) return parts;
            break;
        }
        start = dot + 1;
    }
    throw FormatException("'" + Platform::SafePath::Printable(text) + "' is not a version of two to four numbers");
}

// Binds a member step to a weak pointer: a callback that arrives after the module is gone does
// nothing, and a pending request does not keep the module alive.
template <typename F>
auto Weak(std::weak_ptr<GamePatchSDK> self, F step) {
    return [self = std::move(self), step](const auto&... args) {
        if (auto sdk = self.lock()) ((*sdk).*step)(args...);
    };
}

}  // namespace

GamePatchSDK& GamePatchSDK::GetInstance() {
    // Owned by a shared_ptr because weak_from_this gives a usable pointer only for an object that
    // one owns.
    if (!gamePatchSDK) gamePatchSDK = std::make_shared<GamePatchSDK>();
    return *gamePatchSDK;
}

void GamePatchSDK::ResetForTests() {
    gamePatchSDK.reset();
    GamePatchCache::ResetForTests();
    LIST_FILE_MODIFY = false;
}

void GamePatchSDK::SetListener(std::shared_ptr<GamePatchListener> listener) { listeners_.Set(this, std::move(listener)); }

std::string GamePatchSDK::GetCacheDir() { return GamePatchUtils::GetCacheDir(); }

// ---- The fan-out

void GamePatchSDK::OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize,
                                         int64_t totalCount) {
    // FanOut goes to the registered listeners. Report is for the steps of the flow and enters
    // through the receiver, which SetListener makes this module.
    listeners_.FanOut(&GamePatchListener::OnGetGamePatchInfoSuc, hotVer, path, totalSize, totalCount);
}
void GamePatchSDK::OnGetGamePatchDownloadListFail(const std::string& msg) {
    listeners_.FanOut(&GamePatchListener::OnGetGamePatchDownloadListFail, msg);
}
void GamePatchSDK::OnGetGamePatchInfoFail(const std::string& msg) {
    Log::w(msg);
    listeners_.FanOut(&GamePatchListener::OnGetGamePatchInfoFail, msg);
}
void GamePatchSDK::OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) {
    listeners_.FanOut(&GamePatchListener::OnDownloadGamePatchSuc, hotVer, path);
}
void GamePatchSDK::OnDownloadGamePatching(const std::string& hotVer, int64_t downloadSize, int64_t totalSize,
                                          int64_t downloadCount, int64_t totalCount, int64_t speed) {
    listeners_.FanOut(&GamePatchListener::OnDownloadGamePatching, hotVer, downloadSize, totalSize, downloadCount,
                      totalCount, speed);
}
void GamePatchSDK::OnDownloadGamePatchFail(const std::string& msg) {
    listeners_.FanOut(&GamePatchListener::OnDownloadGamePatchFail, msg);
}

// ---- The check

void GamePatchSDK::GetGamePatchInfo(const std::string& url) {
    auto self = weak_from_this();
    UpdateNetwork::Get().DoGet(url, Weak(self, &GamePatchSDK::OnGetHotUpdateSuc),
                               Weak(self, &GamePatchSDK::OnGetHotUpdateFail), true, true);
}

void GamePatchSDK::OnGetHotUpdateFail(const std::string& error) {
    Log::w("OnGetHotUpdateFail" + error);
    Report(&GamePatchListener::OnGetGamePatchInfoFail, error);
}

void GamePatchSDK::OnGetHotUpdateSuc(const std::string& text) {
    try {
        VornNetworkBean bean = VornNetworkBean::Parse(text);
        // Status 1 is the one success; for another status the server's own message goes to the
        // listeners.
        if (bean.GetStatus() != 1) {
            Report(&GamePatchListener::OnGetGamePatchInfoFail, bean.GetMsg());
            return;
        }
        Json data = bean.GetData();
        if (!data.is_object()) throw InvalidCastException("the answer has no data map");
        // On true the result has been posted and both hot-update keys are gone from data, so the
        // look-ups below must not run.
        if (ForceUpdate(data)) return;
        const Json& urls = MemberOf(data, "hot_update_url");
        const Json& list = MemberOf(data, "hot_update_list");
        if (!list.is_array()) throw InvalidCastException("hot_update_list is not a list");
        const std::string app = Platform::Application::version();
        for (const auto& item : list) {
            if (!item.is_object()) throw InvalidCastException("an element of hot_update_list is not a map");
            const std::string main = TextOf(item, "main");
            if (main != app) continue;
            const std::string sub = TextOf(item, "sub");
            Log::i("find cur version hot update   main:" + main + " sub:" + sub);
            // Called once per element matching the app version: a later match replaces the hot
            // version of an earlier one and moves the server counter again. A "hot_update_url"
            // that is not a list is passed as null, which leaves no servers.
            GamePatchCache::Init(urls.is_array() ? &urls : nullptr, sub);
        }
        const std::string dir = GetCacheDir();
        if (!GamePatchCache::IsInit()) {
            Log::w("cur version is not have hot update");
            // Having no hot update is a successful check with nothing to fetch, hence zero size
            // and zero count rather than a failure.
            Report(&GamePatchListener::OnGetGamePatchInfoSuc, GamePatchCache::GetHotVer(), dir, int64_t{0}, int64_t{0});
            return;
        }
        Log::w("download list.setting");
        auto self = weak_from_this();
        // The list is saved in the patch folder under the name that OnDownloadSuc later copies to
        // the backup.
        UpdateNetwork::Get().DoDownload(GamePatchUtils::GetSettingUrl(),
                                        VornUtils::Join(dir, {GamePatchUtils::LIST_SETTING}), nullptr,
                                        Weak(self, &GamePatchSDK::OnDownloadListSettingSuc),
                                        Weak(self, &GamePatchSDK::OnDownloadListSettingFail));
    } catch (const std::exception& e) {
        // Exceptions from the whole step end here. Listeners get one fixed code, while the detail,
        // which can quote the answer, goes redacted to the log.
        Log::e(std::string("hot update information unusable: ") + Log::RedactText(e.what()));
        Report(&GamePatchListener::OnGetGamePatchInfoFail, std::string(INFO_FAILED));
    }
}

bool GamePatchSDK::ForceUpdate(Json& data) {
    Log::i("check version force update");
    const std::string version = TextOf(data, "force_update_version");
    // Stored before the emptiness test, so an empty version also replaces the one an earlier check
    // left. The URL and type are read only after that test and may be missing when no version is
    // forced.
    AssetsUpdateHandler::force_update_version = version;
    if (version.empty()) {
        Log::i("force version is empty, not need force update");
        return false;
    }
    AssetsUpdateHandler::force_update_url = TextOf(data, "force_update_url");
    AssetsUpdateHandler::force_update_type = TextOf(data, "force_update_type");
    const std::string app = Platform::Application::version();
    const int order = CompareVersions(app, version);
    Log::i("cur version:" + app);
    Log::i("force update version:" + version);
    // An equal version needs no update. App "1.2.0" against forced "1.2" gives 1 and passes; app
    // "1.2" against forced "1.2.0" gives -1 and is forced.
    if (order >= 0) {
        Log::i("app not need force update");
        return false;
    }
    Log::i("app need force update");
    data.erase("hot_update_list");
    data.erase("hot_update_url");
    // With the replace handler, text that is not valid UTF-8 is written with substitute
    // characters; the default handler would throw and turn the forced update into a failed check.
    VornListenerHandler::Instance().OnResult(VornSDKCode::Force_Update_Find,
                                             data.dump(-1, ' ', false, Json::error_handler_t::replace));
    return true;
}

int GamePatchSDK::CompareVersions(const std::string& a, const std::string& b) {
    const auto x = ParseVersion(a), y = ParseVersion(b);
    for (size_t i = 0; i < 4; ++i) {
        // A component that is not given ranks below every given one.
        const int64_t p = i < x.size() ? x[i] : -1, q = i < y.size() ? y[i] : -1;
        // The first difference decides. For "1.2" and "1.2.0" the third round compares -1 with 0
        // and answers -1.
        if (p != q) return p < q ? -1 : 1;
    }
    return 0;
}

void GamePatchSDK::OnDownloadListSettingFail(const std::string& error) {
    Log::w("OnDownloadListSettingFail: 下载补丁配置文件失败");
    // Without the reset StartHotUpdate would still accept the need list of an earlier check.
    requireDownloadBeans.reset();
    Report(&GamePatchListener::OnGetGamePatchDownloadListFail, error);
}

void GamePatchSDK::OnDownloadListSettingSuc(const std::string& path) {
    std::string dir;
    try {
        Log::w(path);
        Platform::Settings::SetString(GamePatchUtils::Local_Version, Platform::Application::version());
        Platform::Settings::Save();
        // Cleared and set again before the need list is built, so the flag describes this list.
        // The new MD5 is stored at once: on a first run "" differs and the flag is set, while a
        // second check with the same list leaves it false.
        LIST_FILE_MODIFY = false;
        const std::string stored = Platform::Settings::GetString(LIST_FILE_MD5_TAG, "");
        const std::string md5 = VornUtils::GetMD5HashFromFile(path, false);
        if (stored != md5) {
            LIST_FILE_MODIFY = true;
            Platform::Settings::SetString(LIST_FILE_MD5_TAG, md5);
            Platform::Settings::Save();
        }
        dir = GetCacheDir();
        // An empty list means that nothing is to be fetched; an absent one means that no check has
        // completed. StartHotUpdate treats the two differently.
        requireDownloadBeans = GamePatchUtils::GetNeedDownloadPatch();
    } catch (const std::exception& e) {
        // An unreadable list is no "nothing to fetch": the check failed.
        requireDownloadBeans.reset();
        Log::e(std::string("list-setting.txt cannot be used: ") + e.what());
        Report(&GamePatchListener::OnGetGamePatchDownloadListFail, std::string(e.what()));
        return;
    }
    // Outside the try block, so an exception thrown by a listener is not reported as an unusable
    // list.
    Report(&GamePatchListener::OnGetGamePatchInfoSuc, GamePatchCache::GetHotVer(), dir,
           UpdateLists::TotalSize(*requireDownloadBeans), static_cast<int64_t>(requireDownloadBeans->size()));
}

// ---- The download

void GamePatchSDK::StartHotUpdate() {
    // Both are needed: the reports below carry the hot version from the cache, and the need list
    // is dereferenced.
    if (!GamePatchCache::IsInit() || !requireDownloadBeans) {
        Report(&GamePatchListener::OnGetGamePatchInfoFail, std::string(START_TOO_EARLY));
        return;
    }
    std::shared_ptr<DownloadTask> task;
    std::string dir;
    try {
        dir = GetCacheDir();
        // With an empty need list task stays null, and the start is answered as a finished
        // download without using the network.
        if (!requireDownloadBeans->empty()) {
            auto self = weak_from_this();
            task = std::make_shared<DownloadTask>("", dir, *requireDownloadBeans, Weak(self, &GamePatchSDK::OnDownloadSuc),
                                                  Weak(self, &GamePatchSDK::OnDownloadProgress),
                                                  Weak(self, &GamePatchSDK::OnDownloadFail), nullptr, 5);
        }
    } catch (const std::exception& e) {
        OnDownloadFail(e.what());
        return;
    }
    if (!task) {
        Log::w("all patch file is download!!!");
        Report(&GamePatchListener::OnDownloadGamePatchSuc, GamePatchCache::GetHotVer(), dir);
        return;
    }
    // False means the downloader did not take the task, so the failure is reported here.
    if (!UpdateNetwork::Get().MultiDownload(task)) Report(&GamePatchListener::OnDownloadGamePatchFail, std::string(TASK_REFUSED));
}

void GamePatchSDK::OnDownloadProgress(int64_t curSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount,
                                      int64_t speed) {
    Report(&GamePatchListener::OnDownloadGamePatching, GamePatchCache::GetHotVer(), curSize, totalSize, downloadCount,
           totalCount, speed);
}

void GamePatchSDK::OnDownloadSuc(const std::string& path) {
    std::string dir;
    try {
        dir = GetCacheDir();
        // Whole or not at all: a half backup would hide the names it lost from later MD5 checks.
        Platform::Files::CopyAtomic(VornUtils::Join(dir, {GamePatchUtils::LIST_SETTING}),
                                    VornUtils::Join(dir, {GamePatchUtils::LIST_SETTING_BACKUP}));
    } catch (const std::exception& e) {
        // A backup that cannot be written makes the whole download a failure, although the files
        // have arrived.
        OnDownloadFail(std::string("list-setting-backup.txt cannot be written: ") + e.what());
        return;
    }
    Log::w("download patch suc,path=" + path);
    // Stored only after the backup is in place, so a failed copy leaves the previous hot version
    // in the settings.
    Platform::Settings::SetString(GamePatchUtils::LOCAL_HOT_VERSION, GamePatchCache::GetHotVer());
    Platform::Settings::Save();
    Report(&GamePatchListener::OnDownloadGamePatchSuc, GamePatchCache::GetHotVer(), dir);
}

void GamePatchSDK::OnDownloadFail(const std::string& msg) {
    Log::w("download patch failed " + msg);
    Report(&GamePatchListener::OnDownloadGamePatchFail, msg);
}

}  // namespace VornSpace
