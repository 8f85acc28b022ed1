// The update slot's coordination: module reports as result codes, which results reach the SDK's
// listeners, the app package check at init success, the forced app update and cache clearing.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Settings.h"
#include "Platform/Net/Url.h"
#include "Root/sdk/Core/VornSDK.h"
#include "Root/sdk/Update/AssetsUpdateHandler.h"
#include "Root/sdk/Update/GamePatchSDK.h"
#include "Root/sdk/tests/HotUpdateSupport.h"

using namespace VornSpace;
using namespace VornTest;

namespace {

// Drives the update handler inside a full SDK scene and watches what reaches the game's listener.
// A module report goes in through one of the handler's listeners, becomes a result code with its
// data, passes the pipeline and arrives on a later frame, where During collects it. Other tests
// call the interceptor or the handler's commands directly and look at settings, files, the log and
// the quit count. The forced-update fields are static and URL opening is global, so the scene must
// exist before the handler is fetched, and the opener is cleared at the end.
struct Coordination {
    HotUpdateScene scene;
    // Declared after scene because members are built in order and the handler comes from the
    // running SDK. The cast to a reference throws if the update slot holds another type.
    AssetsUpdateHandler& handler = dynamic_cast<AssetsUpdateHandler&>(HotUpdateScene::Update());

    // Opening a URL only reports success, so no test starts a real browser.
    Coordination() { Platform::Url::SetOpener([](const std::string&) { return true; }); }
    ~Coordination() { Platform::Url::SetOpener(nullptr); }
    // What the listener heard from `act` (the pipeline hands results over on a later frame).
    std::vector<Received> During(const std::function<void()>& act) {
        // Remembers a count rather than an iterator, since new calls may reallocate the vector.
        size_t from = scene.listener->calls.size();
        act();
        // Without these frames the results would still be waiting in the pipeline and the returned
        // list could be empty.
        Frames(5);
        return {scene.listener->calls.begin() + static_cast<long>(from), scene.listener->calls.end()};
    }
    // Writes the static fields directly, in place of a server answer that demands an update.
    void Forced(const char* version, const char* url, const char* type) {
        AssetsUpdateHandler::force_update_version = version;
        AssetsUpdateHandler::force_update_url = url;
        AssetsUpdateHandler::force_update_type = type;
    }
};

}  // namespace

TEST(SdkUpdateCoordination, EveryReportBecomesItsCodeWithKeysInOrder) {
    Coordination c;
    auto& h = c.handler;
    const int64_t big = 5000000000;  // beyond 32 bits, still a JSON integer
    // The report is kept as a function so that it runs inside During, one row at a time, and not
    // while the table is built.
    struct Row {
        std::function<void()> report;
        int code;
        std::string data;
    };
    // Success and progress reports become JSON with a fixed key order, and hotVer comes last
    // although it is the first argument. Failure reports pass their text on unchanged, not wrapped
    // in JSON. The two patch listeners share codes 1001 to 1103, so the receiver can't tell the
    // two forms apart by code.
    const std::vector<Row> rows = {
        {[&] { h.myGamePatchListener->OnGetGamePatchInfoSuc("h1", "/p/", big, 3); }, 1001,
         R"({"path":"/p/","totalSize":5000000000,"totalCount":3,"hotVer":"h1"})"},
        {[&] { h.myGamePatchListener->OnGetGamePatchInfoFail("坏了 x"); }, 1002, "坏了 x"},
        {[&] { h.myGamePatchListener->OnGetGamePatchDownloadListFail("HTTP/1.1 404 Not Found"); }, 1003, "HTTP/1.1 404 Not Found"},
        {[&] { h.myGamePatchListener->OnDownloadGamePatchSuc("h1", "/p/"); }, 1101, R"({"path":"/p/","hotVer":"h1"})"},
        {[&] { h.myGamePatchListener->OnDownloadGamePatching("h1", 1, 2, 3, 4, 5); }, 1102,
         R"({"downloadSize":1,"totalSize":2,"downloadCount":3,"totalCount":4,"speed":5,"hotVer":"h1"})"},
        {[&] { h.myGamePatchListener->OnDownloadGamePatchFail("a.bin MD5不正确"); }, 1103, "a.bin MD5不正确"},
        {[&] { h.myGamePatchListener2->OnGetGamePatchInfoSuc("h2", "/q/", 0, 0); }, 1001,
         R"({"path":"/q/","totalSize":0,"totalCount":0,"hotVer":"h2"})"},
        {[&] { h.myGamePatchListener2->OnGetGamePatchDownloadListFail("l"); }, 1003, "l"},
        {[&] { h.myGamePatchListener2->OnGetGamePatchInfoFail("i"); }, 1002, "i"},
        {[&] { h.myGamePatchListener2->OnDownloadGamePatchSuc("h2", "/q/"); }, 1101, R"({"path":"/q/","hotVer":"h2"})"},
        {[&] { h.myGamePatchListener2->OnDownloadgamePatching("h2", 6, 7, 8, 9, 10); }, 1102,
         R"({"downloadSize":6,"totalSize":7,"downloadCount":8,"totalCount":9,"speed":10,"hotVer":"h2"})"},
        {[&] { h.myGamePatchListener2->OnDownloadGamePatchFail("f"); }, 1103, "f"},
        {[&] { h.myDownloadListener->OnGetDownloadInfoSuc("/d/", 10, 2); }, 2701, R"({"path":"/d/","totalSize":10,"totalCount":2})"},
        {[&] { h.myDownloadListener->OnGetDownloadListFail("l"); }, 2703, "l"},
        {[&] { h.myDownloadListener->OnGetDownloadInfoFail("i"); }, 2702, "i"},
        {[&] { h.myDownloadListener->OnDownloadSuc("/d/"); }, 2801, R"({"path":"/d/"})"},
        {[&] { h.myDownloadListener->OnDownloading(1, 2, 3, 4, 5); }, 2802,
         R"({"downloadSize":1,"totalSize":2,"downloadCount":3,"totalCount":4,"speed":5})"},
        {[&] { h.myDownloadListener->OnDownloadFail("f"); }, 2803, "f"},
        {[&] { h.myGameResListener->OnGameZipGetInfoSuc("/z/", big, 1); }, 1801, R"({"path":"/z/","totalSize":5000000000,"totalCount":1})"},
        {[&] { h.myGameResListener->OnGameZipGetInfoFail("i"); }, 1802, "i"},
        {[&] { h.myGameResListener->OnGameZipDownloadListFail("l"); }, 1803, "l"},
        {[&] { h.myGameResListener->OnGameZipDownloadSuc("/z/"); }, 1901, R"({"path":"/z/"})"},
        {[&] { h.myGameResListener->OnGameZipDownloading(1, 2, 3, 4, 5); }, 1902,
         R"({"downloadSize":1,"totalSize":2,"downloadCount":3,"totalCount":4,"speed":5})"},
        {[&] { h.myGameResListener->OnGameZipDownloadFail("f"); }, 1903, "f"},
        {[&] { h.myGameResListener->OnResStartDecompress(); }, 2102, SdkScene::Text("START_UNZIP")},  // a localisation key
        {[&] { h.myGameResListener->OnResDecompressIng(3, 9); }, 2104, R"({"decompressedSize":3,"totalSize":9})"},
        {[&] { h.myGameResListener->OnResDecompressSuc("/z/"); }, 2101, R"({"path":"/z/"})"},
        {[&] { h.myGameResListener->OnResDecompressFail("f"); }, 2103, "f"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.code);
        // Collects only this row's results; a late result from one row would be counted in the
        // next and break the size check.
        auto heard = c.During(row.report);
        ASSERT_EQ(heard.size(), 1u) << "delivered once";
        // The final true means the call arrived on the thread that created the listener, the main
        // thread.
        EXPECT_EQ(heard[0], (Received{row.code, row.data, true}));
    }
}

TEST(SdkUpdateCoordination, OnlyTheUpdateResultsAreDelivered) {
    Coordination c;
    // Calls the interceptor by hand, so its decision is seen without the pipeline around it.
    auto intercept = c.handler.AssetsUpdateInterceptor();
    for (int code : AssetsUpdateHandler::DeliveredCodes()) {
        auto r = intercept(code, "d");
        EXPECT_TRUE(r.deliver) << code;
        EXPECT_EQ(r.code, code);
        EXPECT_EQ(r.data, "d");
    }
    // The report table above uses 22 different codes, so this list is longer than that table. A
    // code added to the list must change this number too.
    EXPECT_EQ(AssetsUpdateHandler::DeliveredCodes().size(), 24u);
    // Codes held back from the listener. 101 is init success: it isn't delivered from here, yet it
    // sets off the package check tested below. 2804 lies just past the download codes 2801 to
    // 2803.
    for (int code : {101, 102, 1701, 111, 1000, 2804})
        EXPECT_FALSE(intercept(code, "").deliver) << code;
}

// The package check at init success: nothing on a fresh install, 1112 once after a version change.
TEST(SdkUpdateCoordination, PackageChangeGives1112OnceAndNeverOnAFreshInstall) {
    Coordination c;
    // Passing 101 to this interceptor stands for a successful init, without a login server round
    // trip.
    auto intercept = c.handler.AssetsUpdateInterceptor();
    const char* key = AssetsUpdateHandler::CURRENT_PACK_VERSION;
    Platform::Application::version("1.0.0");
    auto heard = c.During([&] { intercept(101, ""); });
    EXPECT_TRUE(heard.empty()) << "fresh install";
    EXPECT_EQ(Platform::Settings::GetString(key), "1.0.0");
    // Reads the file itself: the version must be on storage, not just in memory, or the next start
    // would look like a fresh install.
    EXPECT_NE(c.scene.world.scope.SavedSettings().find("\"current_pack_version\":\"1.0.0\""), std::string::npos);

    // The check is for a different version, not a higher one, so going from 1.1.0 back to 0.9.0
    // also counts as a change.
    for (const char* next : {"1.1.0", "0.9.0"}) {  // a newer package, then an older one
        SCOPED_TRACE(next);
        Platform::Application::version(next);
        // Two init successes in a row must give a single 1112.
        heard = c.During([&] {
            intercept(101, "");
            intercept(101, "");
        });
        EXPECT_EQ(heard, (std::vector<Received>{{1112, "", true}})) << "once per change in a run";
        // The new version replaces the stored one, which makes it the base for the next round.
        EXPECT_EQ(Platform::Settings::GetString(key), next);
    }
}

TEST(SdkUpdateCoordination, TheForcedUpdateOpensOrInstallsAndQuits) {
    Coordination c;
    std::vector<std::string> opened;
    // Replaces the opener set by Coordination with one that records. It refers to the local list,
    // and the destructor of c drops it without calling it.
    Platform::Url::SetOpener([&](const std::string& url) {
        opened.push_back(url);
        return true;
    });
    VornTest::LogCapture log;
    // Before any answer: an SDK error, nothing opened, no quit.
    c.handler.ForceUpdate();
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(Platform::Application::quitCount(), 0);
    EXPECT_TRUE(log.Contains("ForceUpdate: no forced update is known"));

    // The web type opens the page and then quits the app; the device tools are not involved.
    c.Forced("2.0.0", "https://store.example/app?id=1", "web");
    c.handler.ForceUpdate();
    EXPECT_EQ(opened, (std::vector<std::string>{"https://store.example/app?id=1"}));
    EXPECT_EQ(Platform::Application::quitCount(), 1);
    EXPECT_TRUE(c.scene.tools->installs.empty());

    // Not a web page: logged, not opened, and the app still quits.
    int quits = 1;
    // In order: an empty address, a local file, a script, something that reads as a command
    // option, a scheme without a host, and a host without a scheme. None may reach the opener, so
    // its list stays at the one page opened before.
    for (const char* url : {"", "file:///etc/passwd", "javascript:alert(1)", "-h", "https://", "store.example/app"}) {
        SCOPED_TRACE(url);
        c.Forced("2.0.0", url, "web");
        c.handler.ForceUpdate();
        EXPECT_EQ(opened.size(), 1u);
        // The quit count still rises by one each time: it starts at 1 and is 7 after the six
        // addresses.
        EXPECT_EQ(Platform::Application::quitCount(), ++quits);
    }
    // The capture has run since the start of the test, so this also shows that the valid web
    // address logged no refusal.
    EXPECT_EQ(log.Count("ForceUpdate: not opened"), 6u);

    // The download type hands version and address to the device tools, which here only record
    // them.
    c.Forced("2.0.0", "https://cdn.example/app.apk", "download");
    c.handler.ForceUpdate();
    EXPECT_EQ(c.scene.tools->installs,
              (std::vector<std::pair<std::string, std::string>>{{"2.0.0", "https://cdn.example/app.apk"}}));
    EXPECT_EQ(opened.size(), 1u);
    EXPECT_EQ(Platform::Application::quitCount(), quits) << "the installer takes over; no quit";
}

TEST(SdkUpdateCoordination, ClearDownloadCacheStaysInsideItsFolder) {
    Coordination c;
    VornTest::LogCapture log;
    // Two folders inside the cache root and one beside it, so that both a wrong deletion and a
    // missing one show up.
    const fs::path root = GameDownloadUtils::GetCacheDir();
    const fs::path outside = c.scene.persistent / "precious";
    DownloadTest::WriteFile(outside / "keep.bin", "k");
    DownloadTest::WriteFile(root / "set" / "a.bin", "a");
    DownloadTest::WriteFile(root / "other" / "b.bin", "b");
    // A set's key is its folder name followed by LIST_FILE_MD5_TAG, so the unnamed set has the
    // bare tag. The last key belongs to a refused name and shows whether a refusal still removes
    // settings.
    for (const char* k : {"setLIST_FILE_MD5_TAG", "otherLIST_FILE_MD5_TAG", "LIST_FILE_MD5_TAG", "../preciousLIST_FILE_MD5_TAG"})
        Platform::Settings::SetString(k, "m");

    // A name without a folder is only reported, with a message other than the refusal below.
    c.handler.ClearDownloadCache("none");
    EXPECT_TRUE(log.Contains("传入了不存在的目录，dir=none"));
    // A climb to the parent, an absolute path, a path that enters the root and climbs out again,
    // and a name with a zero byte. The last needs its length of 4 given, or the string would end
    // at the zero and become se.
    for (const std::string& dir : std::vector<std::string>{"../precious", "/etc", "set/../../precious", std::string("se\0t", 4)}) {
        SCOPED_TRACE(dir);
        c.handler.ClearDownloadCache(dir);
    }
    EXPECT_EQ(log.Count("ClearDownloadCache: refused dir="), 4u);
    // A refusal must leave everything as it was: the files outside and inside the root and all
    // four keys.
    EXPECT_TRUE(fs::exists(outside / "keep.bin"));
    EXPECT_TRUE(fs::exists(root / "set" / "a.bin"));
    for (const char* k : {"setLIST_FILE_MD5_TAG", "otherLIST_FILE_MD5_TAG", "LIST_FILE_MD5_TAG", "../preciousLIST_FILE_MD5_TAG"})
        EXPECT_TRUE(Platform::Settings::HasKey(k)) << k;

    // Folder and key go together: a key left behind would describe files that no longer exist. The
    // neighbouring set keeps both.
    c.handler.ClearDownloadCache("set");
    EXPECT_FALSE(fs::exists(root / "set"));
    EXPECT_TRUE(fs::exists(root / "other" / "b.bin"));
    EXPECT_FALSE(Platform::Settings::HasKey("setLIST_FILE_MD5_TAG"));
    EXPECT_TRUE(Platform::Settings::HasKey("otherLIST_FILE_MD5_TAG"));

    c.handler.ClearDownloadCache("");  // the whole root and the unnamed set's key
    EXPECT_FALSE(fs::exists(root / "other"));
    EXPECT_FALSE(Platform::Settings::HasKey("LIST_FILE_MD5_TAG"));
    // The folder named other went with the root, but its key stays: clearing by the empty name
    // removes only the bare tag's key.
    EXPECT_TRUE(Platform::Settings::HasKey("otherLIST_FILE_MD5_TAG"));
    EXPECT_TRUE(fs::exists(outside / "keep.bin"));
}

// The facade's folder getters answer from the modules that own the folders: the patch folder of
// both hot-update forms and the zip-resource cache are the one "VornGamePatch" folder, made when
// missing, in the "/" form.
TEST(SdkUpdateCoordination, TheFacadeNamesTheCacheFoldersOfTheUpdateForms) {
    Coordination c;
    const fs::path patch = c.scene.persistent / "VornGamePatch";
    // Removed first, so that the directory check below proves the getter creates it.
    fs::remove_all(patch);
    const std::string dir = VornSDK::GetHotCacheDir();
    // Paths compare element by element and a trailing slash counts, so the slash is added to the
    // expected side.
    EXPECT_EQ(fs::path(dir), fs::path(patch.generic_string() + "/"));
    EXPECT_TRUE(fs::is_directory(patch));
    // The facade and the module must give the very same string, trailing slash included, so these
    // compare text and not paths.
    EXPECT_EQ(dir, GamePatchUtils::GetCacheDir());
    EXPECT_EQ(VornSDK::GetHotCacheDir2(), dir);
    EXPECT_EQ(VornSDK::GetGameResCacheDir(), dir);
    EXPECT_EQ(dir.find('\\'), std::string::npos);
}
