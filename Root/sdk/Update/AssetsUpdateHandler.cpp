/*
 * Connects the update modules to the result pipeline in both directions. Calls from the facade are
 * passed to the module singletons, and what these report comes back through four listener objects,
 * which turn it into a result code with a text or JSON payload and post it to VornListenerHandler.
 * The interceptor registered in the constructor then decides which codes are delivered, and uses
 * the init success to compare the app version with the stored one. A forced update is separate:
 * ForceUpdate acts on the force_update values, which must have been set before it is called.
 */
#include "Root/sdk/Update/AssetsUpdateHandler.h"

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Platform/IO/Settings.h"
#include "Platform/Net/Url.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/GamePatchCache.h"
#include "Root/sdk/Update/GamePatchSDK.h"
#include "Root/sdk/Update/GamePatchUtils.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {
namespace {

using Json = Platform::Json;
using C = VornSDKCode;

// Failure messages take this overload and travel as plain text. Objects take the one below, which
// serializes them and ends up here.
void Post(int code, const std::string& data) { VornListenerHandler::Instance().OnResult(code, data); }
// Invalid UTF-8, for instance in a path, is replaced instead of making dump throw, so the report
// still goes out.
void Post(int code, const Json& data) { Post(code, data.dump(-1, ' ', false, Json::error_handler_t::replace)); }

// A braced list made up of pairs that start with a string becomes a JSON object, so these are its
// keys. The hot-update, download and game-resource reports share them, so renaming one changes the
// payload of all three.
Json Progress(int64_t downloadSize, int64_t totalSize, int64_t downloadCount, int64_t totalCount, int64_t speed) {
    return Json{{"downloadSize", downloadSize},
                {"totalSize", totalSize},
                {"downloadCount", downloadCount},
                {"totalCount", totalCount},
                {"speed", speed}};
}

Json Info(const std::string& path, int64_t totalSize, int64_t totalCount) {
    return Json{{"path", path}, {"totalSize", totalSize}, {"totalCount", totalCount}};
}

// The six reports of either hot-update form.
struct PatchResults {
    static void InfoSuc(const std::string& hotVer, const std::string& path, int64_t totalSize, int64_t totalCount) {
        // The common fields come from Info, and hotVer is added on top. Download and game-resource
        // reports use Info as it is and so carry no hotVer.
        Json data = Info(path, totalSize, totalCount);
        data["hotVer"] = hotVer;
        Post(C::Get_Hot_Update_Info_Suc, data);
    }
    static void DownloadSuc(const std::string& hotVer, const std::string& path) {
        Post(C::Hot_Update_Suc, Json{{"path", path}, {"hotVer", hotVer}});
    }
    static void Downloading(const std::string& hotVer, int64_t downloadSize, int64_t totalSize, int64_t downloadCount,
                            int64_t totalCount, int64_t speed) {
        Json data = Progress(downloadSize, totalSize, downloadCount, totalCount, speed);
        data["hotVer"] = hotVer;
        Post(C::Hot_Update_Ing, data);
    }
};

// Only an absolute web address is handed to the desktop's opener.
bool IsWebPage(const std::string& url) {
    // The scheme is tested for presence before it is read. An address with another scheme, such as
    // ftp, gives false, and so does an http address in which no host is found.
    auto scheme = Platform::Url::Scheme(url);
    return scheme && (*scheme == "http" || *scheme == "https") && Platform::Url::Host(url);
}

}  // namespace

// ---- Listeners

void AssetsUpdateHandler::MyGamePatchListener::OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path,
                                                                     int64_t totalSize, int64_t totalCount) {
    PatchResults::InfoSuc(hotVer, path, totalSize, totalCount);
}
// A failure to get the download list has its own code, apart from the general info failure below,
// so the receiver can tell at which step the request stopped.
void AssetsUpdateHandler::MyGamePatchListener::OnGetGamePatchDownloadListFail(const std::string& msg) {
    Post(C::Get_Hot_Update_Download_List_Fail, msg);
}
void AssetsUpdateHandler::MyGamePatchListener::OnGetGamePatchInfoFail(const std::string& msg) {
    Post(C::Get_Hot_Update_Info_Fail, msg);
}
void AssetsUpdateHandler::MyGamePatchListener::OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) {
    PatchResults::DownloadSuc(hotVer, path);
}
void AssetsUpdateHandler::MyGamePatchListener::OnDownloadGamePatching(const std::string& hotVer, int64_t downloadSize,
                                                                      int64_t totalSize, int64_t downloadCount,
                                                                      int64_t totalCount, int64_t speed) {
    PatchResults::Downloading(hotVer, downloadSize, totalSize, downloadCount, totalCount, speed);
}
void AssetsUpdateHandler::MyGamePatchListener::OnDownloadGamePatchFail(const std::string& msg) {
    Post(C::Hot_Update_Fail, msg);
}

// Posts the same codes and keys as the first listener. The code therefore does not tell the
// receiver which hot-update form answered; that has to be known from the call that was made.
void AssetsUpdateHandler::MyGamePatchListener2::OnGetGamePatchInfoSuc(const std::string& hotVer, const std::string& path,
                                                                      int64_t totalSize, int64_t totalCount) {
    PatchResults::InfoSuc(hotVer, path, totalSize, totalCount);
}
void AssetsUpdateHandler::MyGamePatchListener2::OnGetGamePatchDownloadListFail(const std::string& msg) {
    Post(C::Get_Hot_Update_Download_List_Fail, msg);
}
void AssetsUpdateHandler::MyGamePatchListener2::OnGetGamePatchInfoFail(const std::string& msg) {
    Post(C::Get_Hot_Update_Info_Fail, msg);
}
void AssetsUpdateHandler::MyGamePatchListener2::OnDownloadGamePatchSuc(const std::string& hotVer, const std::string& path) {
    PatchResults::DownloadSuc(hotVer, path);
}
void AssetsUpdateHandler::MyGamePatchListener2::OnDownloadgamePatching(const std::string& hotVer, int64_t downloadSize,
                                                                       int64_t totalSize, int64_t downloadCount,
                                                                       int64_t totalCount, int64_t speed) {
    PatchResults::Downloading(hotVer, downloadSize, totalSize, downloadCount, totalCount, speed);
}
void AssetsUpdateHandler::MyGamePatchListener2::OnDownloadGamePatchFail(const std::string& msg) {
    Post(C::Hot_Update_Fail, msg);
}

// Reports for the general download, with codes of their own. The info and progress payloads have
// the same shape as those of the other modules, and success carries the path alone.
void AssetsUpdateHandler::MyDownloadListener::OnGetDownloadInfoSuc(const std::string& path, int64_t totalSize,
                                                                   int64_t totalCount) {
    Post(C::Get_Download_Info_Suc, Info(path, totalSize, totalCount));
}
void AssetsUpdateHandler::MyDownloadListener::OnGetDownloadListFail(const std::string& msg) {
    Post(C::Get_Download_Info_List_Fail, msg);
}
void AssetsUpdateHandler::MyDownloadListener::OnGetDownloadInfoFail(const std::string& msg) {
    Post(C::Get_Download_Info_Fail, msg);
}
void AssetsUpdateHandler::MyDownloadListener::OnDownloadSuc(const std::string& path) {
    Post(C::Download_Suc, Json{{"path", path}});
}
void AssetsUpdateHandler::MyDownloadListener::OnDownloading(int64_t downloadSize, int64_t totalSize,
                                                            int64_t downloadCount, int64_t totalCount, int64_t speed) {
    Post(C::Download_Ing, Progress(downloadSize, totalSize, downloadCount, totalCount, speed));
}
void AssetsUpdateHandler::MyDownloadListener::OnDownloadFail(const std::string& msg) { Post(C::Download_Fail, msg); }

// Covers two phases, the download of the archive and its unpacking. The phases have separate
// codes, so Game_Res_Download_Suc does not yet mean that the files are unpacked;
// Game_Res_Unzip_Suc says that.
void AssetsUpdateHandler::MyGameResListener::OnGameZipGetInfoSuc(const std::string& path, int64_t totalSize,
                                                                 int64_t totalCount) {
    Post(C::Get_Game_Res_Info_Suc, Info(path, totalSize, totalCount));
}
void AssetsUpdateHandler::MyGameResListener::OnGameZipGetInfoFail(const std::string& msg) {
    Post(C::Get_Game_Res_Info_Fail, msg);
}
void AssetsUpdateHandler::MyGameResListener::OnGameZipDownloadListFail(const std::string& msg) {
    Post(C::Get_Game_Res_Download_List_Fail, msg);
}
void AssetsUpdateHandler::MyGameResListener::OnGameZipDownloadSuc(const std::string& path) {
    Post(C::Game_Res_Download_Suc, Json{{"path", path}});
}
void AssetsUpdateHandler::MyGameResListener::OnGameZipDownloading(int64_t downloadSize, int64_t totalSize,
                                                                  int64_t downloadCount, int64_t totalCount,
                                                                  int64_t speed) {
    Post(C::Game_Res_Downloading, Progress(downloadSize, totalSize, downloadCount, totalCount, speed));
}
void AssetsUpdateHandler::MyGameResListener::OnGameZipDownloadFail(const std::string& msg) {
    Post(C::Game_Res_Download_Fail, msg);
}
// The literal is wrapped in std::string because a bare one converts equally well to std::string
// and to Json, which would make the call to Post ambiguous.
void AssetsUpdateHandler::MyGameResListener::OnResStartDecompress() { Post(C::Game_Res_Unzip_Start, std::string("START_UNZIP")); }
void AssetsUpdateHandler::MyGameResListener::OnResDecompressIng(int64_t decomSize, int64_t totalSize) {
    // Unpacking reports sizes alone, under decompressedSize instead of downloadSize, so a receiver
    // cannot read it with the keys of the download progress.
    Post(C::Game_Res_Unzip_Ing, Json{{"decompressedSize", decomSize}, {"totalSize", totalSize}});
}
void AssetsUpdateHandler::MyGameResListener::OnResDecompressSuc(const std::string& path) {
    Post(C::Game_Res_Unzip_Suc, Json{{"path", path}});
}
void AssetsUpdateHandler::MyGameResListener::OnResDecompressFail(const std::string& msg) {
    Post(C::Game_Res_Unzip_Fail, msg);
}

// ---- The handler

const std::vector<int>& AssetsUpdateHandler::DeliveredCodes() {
    // The interceptor lets just these codes through, so a new result code of an update module has
    // to be added here to be delivered. The list is built once and shared by later calls.
    static const std::vector<int> codes = {1001, 1002, 1003, 1101, 1102, 1103, 1111, 1112, 1801, 1802, 1803, 1901,
                                           1902, 1903, 2101, 2102, 2103, 2104, 2701, 2702, 2703, 2801, 2802, 2803};
    return codes;
}

// The listeners are created in the initializer list and so exist before they are handed out below.
// Once the constructor has returned, a module started through this object has somewhere to report
// to.
AssetsUpdateHandler::AssetsUpdateHandler()
    : myGamePatchListener(std::make_shared<MyGamePatchListener>()),
      myGamePatchListener2(std::make_shared<MyGamePatchListener2>()),
      myDownloadListener(std::make_shared<MyDownloadListener>()),
      myGameResListener(std::make_shared<MyGameResListener>()) {
    // The code list is empty because the interceptor makes its own choice, and it also needs to
    // see Init_Suc, which is not an update result.
    VornListenerHandler::Instance().SetInterceptor({this, "Intercept", AssetsUpdateInterceptor()}, {});
    GamePatchSDK::GetInstance().SetListener(myGamePatchListener);
    GamePatchSDK2::GetInstance().SetListener(myGamePatchListener2);
    GameZipSDK::GetInstance().SetListener(myGameResListener);
    GameDownloadSDK::GetInstance().SetListener(myDownloadListener);
}

VornListenerHandler::InterceptFn AssetsUpdateHandler::AssetsUpdateInterceptor() {
    // The lambda holds the raw this pointer, so the handler has to live as long as the interceptor
    // can be called.
    return [this](int code, const std::string& data) {
        if (code == C::Init_Suc) {
            // The version check hangs on the init success and runs before the answer is returned.
            // The result itself is not delivered from here, as false is returned for it.
            CallForceUpdate();
            return VornListenerHandler::InterceptResult{false, code, data};
        }
        const auto& codes = DeliveredCodes();
        // A plain search with an exact match: 1801 is in the list and is delivered, 112 is not and
        // is held back. Code and data stay unchanged either way.
        bool deliver = std::find(codes.begin(), codes.end(), code) != codes.end();
        return VornListenerHandler::InterceptResult{deliver, code, data};
    };
}

// Detects that the app was replaced since the last run. With "1.0" stored and "1.1" running, the
// new version is stored and Force_Update_End is posted. With equal versions nothing is posted, and
// on a first run the version is just stored.
void AssetsUpdateHandler::CallForceUpdate() {
    const std::string app = Platform::Application::version();
    if (Platform::Settings::HasKey(CURRENT_PACK_VERSION)) {
        const std::string stored = Platform::Settings::GetString(CURRENT_PACK_VERSION);
        Log::i("有缓存，缓存版本号:" + stored + " 当前版本号：" + app);
        // Compares for difference, not for order, so a step back to an older version counts as a
        // change too.
        if (stored != app) {
            // Stored before the result is posted, so a receiver that reads the setting already
            // finds the new version. The post happens while Init_Suc is still being handled; its
            // different code keeps it from starting a second check.
            Platform::Settings::SetString(CURRENT_PACK_VERSION, app);
            VornListenerHandler::Instance().OnResult(C::Force_Update_End, "");
        }
    } else {
        Log::i("没有缓存，进行版本号缓存，" + app);
        Platform::Settings::SetString(CURRENT_PACK_VERSION, app);
    }
    Platform::Settings::Save();
}

// The operations from here to StartDownload return no outcome. It arrives later or during the call
// as a posted result, through the listener that the constructor gave to the module concerned.
void AssetsUpdateHandler::GetHotUpdateInfo(const std::string& url) { GamePatchSDK::GetInstance().GetGamePatchInfo(url); }
void AssetsUpdateHandler::StartHotUpdate() { GamePatchSDK::GetInstance().StartHotUpdate(); }
void AssetsUpdateHandler::GetHotUpdateInfo2(const std::string& url) { GamePatchSDK2::GetInstance().GetGamePatchInfo(url); }
void AssetsUpdateHandler::StartHotUpdate2() { GamePatchSDK2::GetInstance().StartHotUpdate(); }
// Answers come through MyGameResListener, as do those of StartDownloadGameRes, including the
// unpacking reports.
void AssetsUpdateHandler::GetGameResUpdataInfo(const std::string& url, const std::string& version) {
    GameZipSDK::GetInstance().GetGameZipInfo(url, version);
}
void AssetsUpdateHandler::StartDownloadGameRes() { GameZipSDK::GetInstance().StartDownloadZip(); }
void AssetsUpdateHandler::GetDownloadInfo(const std::string& cdn, const std::string& dir) {
    GameDownloadSDK::GetInstance().GetDownloadInfo(cdn, dir);
}
void AssetsUpdateHandler::StartDownload(int threads) { GameDownloadSDK::GetInstance().StartDownload(threads); }

// Clears the cache of the first hot-update form and the game-resource cache. ClearCache2 does the
// same for the second form, and since the resource cache is shared, either call clears it.
void AssetsUpdateHandler::ClearCache() {
    GamePatchUtils::ClearCache();
    GameZipCache::GetInstance().ClearCache();
}

void AssetsUpdateHandler::ClearCache2() {
    GamePatchUtils2::ClearCache();
    GameZipCache::GetInstance().ClearCache();
}

void AssetsUpdateHandler::ClearDownloadCache(const std::string& dir) {
    std::string folder = GameDownloadUtils::GetCacheDir();
    // An empty dir skips this block, so folder stays the cache root and the whole download cache
    // is removed.
    if (!dir.empty()) {
        const std::string relative = VornUtils::ToLocalPath(dir);
        std::string why;
        // Join serves as a check here, and the path is built separately below. A refused dir ends
        // the call before a setting or a file is touched.
        if (!Platform::SafePath::Join(folder, relative, &why)) {
            Log::e("ClearDownloadCache: refused dir=" + Platform::SafePath::Printable(dir) + " (" + why + ")");
            return;
        }
        folder = VornUtils::Join(folder, {relative});
    }
    // For a missing folder the call stops here, and the setting stored for dir is left as it is.
    if (!Platform::Files::DirectoryExists(folder)) {
        EngineLog::Info("传入了不存在的目录，dir=" + dir);
        return;
    }
    // The key uses dir as the caller gave it, not the converted path, so the text must match the
    // one the entry was stored under. The entry is removed and saved before the files: if the
    // program stops in between, files may remain without an entry, but no entry remains for files
    // that are gone.
    Platform::Settings::DeleteKey(dir + GamePatchSDK::LIST_FILE_MD5_TAG);
    Platform::Settings::Save();
    Platform::Files::DeleteDirectory(folder);
}

void AssetsUpdateHandler::ForceUpdate() {
    Log::i("ForceUpdate");
    // Without a known type the call does nothing but log, and the app keeps running.
    if (!force_update_type) {
        Log::e("ForceUpdate: no forced update is known; it follows result 1111 of GetHotUpdateInfo");
        return;
    }
    const std::string url = force_update_url.value_or("");
    // This branch hands version and address to the tools object, with "" for a missing one, and
    // returns without closing the app. A type other than Download falls through to the web branch,
    // which does close it.
    if (*force_update_type == GamePatchUpdateType::Download) {
        Log::i("type is download, start android download and install apk");
        VornServices::ToolSDK()->DownloadAndInstallApk(force_update_version.value_or(""), url);
        return;
    }
    Log::i("type is web, close app and skip download url");
    // An address that fails the test is logged in redacted form and not opened. The app exits in
    // both cases, since the Exit call below stands outside the condition.
    if (IsWebPage(url)) Platform::Url::OpenUrl(url);
    else Log::e("ForceUpdate: not opened, no absolute http(s) URL with a host: " + Platform::SafePath::Printable(Log::RedactText(url)));
    VornUtils::Exit();
}

// Resets the four modules and the shared forced-update values, so that ForceUpdate refuses again
// until a type is set. VornServices::ResetForTests calls this with its mutex held, so code added
// here must not call VornServices.
void AssetsUpdateHandler::ResetForTests() {
    GamePatchSDK::ResetForTests();
    GamePatchSDK2::ResetForTests();
    GameZipSDK::ResetForTests();
    GameDownloadSDK::ResetForTests();
    force_update_version.reset();
    force_update_url.reset();
    force_update_type.reset();
}

}  // namespace VornSpace
