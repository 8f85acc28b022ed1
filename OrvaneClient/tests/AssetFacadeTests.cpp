// The asset facade over a recording back end: path helpers (the MD5 names against md5sum), the
// singleton's start, forwarding, the caught load errors, the log switch and calls made before
// the back end is ready.
#include <gtest/gtest.h>

#include "OrvaneClient/tests/AssetTestSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace AssetTest {
namespace {

using Platform::Ref;
using Platform::SceneObject;

using AssetPaths = Fixture;
using AssetStart = Fixture;
using AssetCalls = Fixture;

// Dollar signs turn into slashes first, and the split is at the last slash. UI/Main$Sub/Panel
// becomes UI/Main/Sub/Panel and then UI/Main/Sub with Panel.
TEST_F(AssetPaths, SplitAndJoin) {
    struct Row {
        std::string path, folder, file;
    } rows[] = {
        {"UI$Main$LoginPanel", "UI/Main", "LoginPanel"},
        {"UI/Main$Sub/Panel", "UI/Main/Sub", "Panel"},
        {"LoginPanel", "", "LoginPanel"},  // no '/': no folder
        {"UI/", "UI", ""},
    };
    for (const auto& r : rows) {
        auto [folder, file] = AssetManager::GetAssetLoadPath(r.path);
        EXPECT_EQ(folder, r.folder) << r.path;
        EXPECT_EQ(file, r.file) << r.path;
    }
    AssetManager facade;
    // Joining turns backslashes into slashes in both the folder and the name.
    EXPECT_EQ(facade.GetPath("ui\\main", "a"), "ui/main/a");
    EXPECT_EQ(facade.GetPath("ui", "sub\\a"), "ui/sub/a");
}

// The expected digests come from the md5sum program and not from stored values, so the names are
// checked against a second implementation.
TEST_F(AssetPaths, Md5FileNamesAgreeWithMd5sum) {
    ORVANE_REQUIRE_PROGRAM(md5sum, "md5sum");
    const std::string sfx = AbManager::BundleNameSuffix();
    // Pins the suffix, since every row is built from it and would silently follow a change.
    ASSERT_EQ(sfx, ".ovb");
    struct Row {
        std::string path, plain, last;  // the suffix-free path and its last part
    } rows[] = {
        {"ui/common" + sfx, "ui/common", "common"},
        {"common" + sfx, "common", "common"},  // no '/': the whole text
        {"ui/common", "ui/common", "common"},
        {"ui/a" + sfx + "/b" + sfx, "ui/a/b", "b"},  // the suffix inside the path goes too
        {"界面/通用" + sfx, "界面/通用", "通用"},
    };
    auto rm = ResourceManager::Instance();
    for (const auto& r : rows) {
        // printf '%s' adds no newline, so exactly the bytes of the path are hashed. The first 32
        // characters are the digest; md5sum writes the name of its input after them.
        std::string digest = OrvaneTest::Run("printf '%s' " + OrvaneTest::Quote(r.plain) + " | " + md5sum).substr(0, 32);
        // For ui/a.ovb/b.ovb the digest is that of ui/a/b and the readable part is b, giving
        // _md5+b+ followed by 32 hexadecimal digits.
        EXPECT_EQ(rm->GetABFileMD5Path(r.path), "_md5+" + r.last + "+" + digest) << r.path;
    }
}

// Runs once per mode with both back ends installed, so the recorded text shows which of them was
// chosen as well as how often it was started.
TEST_F(AssetStart, InitSingletonStartsTheBackEndOnceAndOnlyForANewComponent) {
    ResourceManager::SHOW_LOG = true;
    struct Row {
        bool bundleMode;
        const char* modeLine;
    } rows[] = {{false, "Resource Mode"}, {true, "AB Mode"}};
    for (const auto& r : rows) {
        ResetAssetLayer();
        ResourceManager::SHOW_LOG = true;
        log->Clear();
        auto recorder = std::make_shared<RecordingManageResource>();
        std::vector<std::string> started;
        // Builds a back end that notes its name, object and platform number. The name is captured
        // by value because it is a parameter of this outer lambda and is gone by the time the back
        // end is started.
        auto starter = [&](const char* which) {
            return [&, which, recorder](const Ref<SceneObject>& obj, int platform, ResourceManager::BackEndReady ready) {
                started.push_back(std::string(which) + " " + obj->name + " " + std::to_string(platform));
                // Reports ready from inside the start call, so the success callback has already
                // run when InitSingleton returns.
                ready(recorder);
            };
        };
        ResourceManager::BundleBackEnd = starter("bundle");
        ResourceManager::ResourcesBackEnd = starter("resources");
        // The first argument chooses the back end, the second sets the MD5 naming flag.
        AssetManager::SetBundleType(r.bundleMode, true);
        EXPECT_EQ(AssetManager::IS_BUNDLE(), r.bundleMode);
        EXPECT_TRUE(ResourceManager::IS_BUNDLE_MD5);

        int successes = 0;
        auto host = SceneObject::Create("Host");
        AssetManager::InitSingleton(host, 3, [&] { ++successes; });
        // In resources mode the single entry reads "resources Host 3": the object and the platform
        // number arrive unchanged.
        EXPECT_EQ(started, std::vector<std::string>{std::string(r.bundleMode ? "bundle" : "resources") + " Host 3"});
        EXPECT_EQ(successes, 1);
        EXPECT_EQ(AssetManager::Instance(), host->GetComponent<AssetManager>());
        EXPECT_EQ(ResourceManager::Instance()->mIMgr, recorder);
        EXPECT_TRUE(log->Has(std::string("Info:") + r.modeLine)) << r.modeLine;

        // A second call names the object the facade is on and changes nothing.
        auto other = SceneObject::Create("Other");
        AssetManager::InitSingleton(other, 3, [&] { ++successes; });
        EXPECT_EQ(log->Count("Error:请检查是否合理，AssetManager已经在：Host初始化过了。"), 1);
        EXPECT_FALSE(other->GetComponent<AssetManager>());
        EXPECT_EQ(AssetManager::Instance(), host->GetComponent<AssetManager>());
        EXPECT_EQ(started.size(), 1u);
        EXPECT_EQ(successes, 1);
    }

    // A component already on the object is adopted; the back end is not started.
    ResetAssetLayer();
    int starts = 0, successes = 0;
    // Counts starts and never reports ready, so an unwanted start would show in the counter.
    ResourceManager::ResourcesBackEnd = [&](const Ref<SceneObject>&, int, ResourceManager::BackEndReady) { ++starts; };
    auto host = SceneObject::Create("Prepared");
    auto existing = host->AddComponent<AssetManager>();
    AssetManager::InitSingleton(host, 0, [&] { ++successes; });
    EXPECT_EQ(AssetManager::Instance(), existing);
    EXPECT_EQ(starts, 0);
    EXPECT_EQ(successes, 0);
    // Adopting a component leaves the back end unset; whoever prepared the object has to provide
    // one.
    EXPECT_FALSE(ResourceManager::Instance()->mIMgr);

    // The roots are AbManager's.
    AssetManager::RESROOT("/patch/");
    AssetManager::RESROOTZIP("/zip/");
    EXPECT_EQ(AbManager::RESROOT, "/patch/");
    EXPECT_EQ(AssetManager::RESROOTZIP(), "/zip/");
}

// The back end is started but its ready callback is held back, which keeps the facade in the state
// between start and readiness for as long as the test needs.
TEST_F(AssetCalls, BeforeTheBackEndIsReadyLoadsAnswerNullAndReferenceCallsDoNothing) {
    auto recorder = std::make_shared<RecordingManageResource>();
    // The recorder looks objects up by the joined path and answers with the object and its bundle
    // name, here ui/main.
    recorder->objects["UI/Main/LoginPanel"] = {std::make_shared<Platform::Object>(), "ui/main"};
    ResourceManager::BackEndReady later;
    ResourceManager::ResourcesBackEnd = [&](const Ref<SceneObject>&, int, ResourceManager::BackEndReady ready) {
        later = std::move(ready);
    };
    AssetManager::InitSingleton(SceneObject::Create("Assets"), 0, nullptr);
    auto facade = AssetManager::Instance();

    std::vector<std::string> answers;
    auto record = [&](const std::shared_ptr<Platform::Object>& obj, const std::string& ab) {
        answers.push_back((obj ? "object " : "null ") + ab);
    };
    facade->LoadAsset("UI/Main", "LoginPanel", record);
    facade->AddRefCount("ui/main", "LoginPanel");
    // An early load is still answered, with null and the requested path in place of a bundle name,
    // so a caller waiting for its callback is not left hanging.
    EXPECT_EQ(answers, std::vector<std::string>{"null UI/Main/LoginPanel"});
    EXPECT_EQ(log->Count("Error:LoadObject before the asset back end is ready: UI/Main/LoginPanel"), 1);
    EXPECT_EQ(log->Count("Error:AddRefCount before the asset back end is ready: ui/main"), 1);

    // Completes the start by hand; from here on the same facade object forwards its calls.
    later(recorder);
    facade->LoadAsset("UI/Main", "LoginPanel", record);
    facade->AddRefCount("ui/main", "LoginPanel");
    EXPECT_EQ(answers, (std::vector<std::string>{"null UI/Main/LoginPanel", "object ui/main"}));
    // One and not two: the reference call made too early was dropped, not kept for later. The list
    // of calls below shows the same for the early load.
    EXPECT_EQ(recorder->Count("ui/main"), 1);
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{"LoadObject UI/Main/LoginPanel sync", "AddRefCount ui/main LoginPanel"}));
}

TEST_F(AssetCalls, LoadsAreForwardedAndWriteNoLineUnlessShowLog) {
    for (bool showLog : {false, true}) {
        ResetAssetLayer();
        ResourceManager::SHOW_LOG = showLog;
        auto recorder = InstallRecorder();
        recorder->objects["Config/Common/DisplayConfig"] = {std::make_shared<Platform::Object>(), "config/common"};
        // Asynchronous answers wait for the next frame, so the sync answer can be checked on its
        // own first.
        recorder->asyncNextFrame = true;
        // Drops whatever the setup has logged, since the quiet case below demands an empty log.
        log->Clear();
        auto facade = AssetManager::Instance();
        std::vector<std::string> answers;
        facade->LoadAsset("Config", "Common/DisplayConfig",
                          [&](const auto& obj, const std::string& ab) { answers.push_back((obj ? "sync " : "null ") + ab); });
        facade->LoadAssetAsync("Config", "Common/DisplayConfig",
                               [&](const auto& obj, const std::string& ab) { answers.push_back((obj ? "async " : "null ") + ab); });
        // The recorder was given nothing under ui/icons, so this load ends with a null list and
        // the requested path.
        facade->LoadAllAssetAsync("ui", "icons", [&](const auto& objs, const std::string& ab) {
            answers.push_back((objs ? "all " : "no bundle ") + ab);
        });
        EXPECT_EQ(answers, std::vector<std::string>{"sync config/common"});
        Frames(1);
        EXPECT_EQ(answers, (std::vector<std::string>{"sync config/common", "async config/common", "no bundle ui/icons"}));
        EXPECT_EQ(recorder->calls, (std::vector<std::string>{"LoadObject Config/Common/DisplayConfig sync",
                                                             "LoadObject Config/Common/DisplayConfig async",
                                                             "LoadAllObject ui/icons async"}));
        if (showLog) {
            // Two lines, because the synchronous and the asynchronous load write the same text.
            EXPECT_EQ(log->Count("Debug:LoadObject: Config/Common/DisplayConfig"), 2);
            EXPECT_EQ(log->Count("Debug:LoadAllObject: ui/icons"), 1);
        } else {
            EXPECT_EQ(log->Texts(), std::vector<std::string>{});
        }
    }
}

TEST_F(AssetCalls, LoadErrorsAreCaughtByTheSingleLoadsOnly) {
    auto recorder = InstallRecorder();
    // A path listed here makes the recorder throw instead of answering.
    recorder->failing = {"UI/Main/LoginPanel"};
    auto facade = AssetManager::Instance();
    int actions = 0;
    auto action = [&](const auto&, const std::string&) { ++actions; };
    facade->LoadAsset("UI/Main", "LoginPanel", action);
    facade->LoadAssetAsync("UI/Main", "LoginPanel", action, true);
    // A caught error ends in the log alone: the action is not called, not even with null, so
    // callers cannot count on an answer after a failed request.
    EXPECT_EQ(actions, 0);
    EXPECT_EQ(Texts("Error:load AssetError:UI/Main/LoginPanel\nbroken request UI/Main/LoginPanel"), 1);
    EXPECT_EQ(Texts("Error:load LoadAssetAsync:UI/Main/LoginPanel\nbroken request UI/Main/LoginPanel"), 1);

    auto all = [&](const auto&, const std::string&) { ++actions; };
    // The load-all calls let the back end's exception through to the caller, who has to handle it.
    EXPECT_THROW(facade->LoadAllAsset("UI/Main", "LoginPanel", all), std::runtime_error);
    EXPECT_THROW(facade->LoadAllAssetAsync("UI/Main", "LoginPanel", all), std::runtime_error);
    EXPECT_EQ(actions, 0);
}

TEST_F(AssetCalls, UnloadsAndForwardedReferenceCalls) {
    auto recorder = InstallRecorder();
    // Maps the full path to its bundle and asset name, so reductions made by path act on the count
    // of ui/main. It starts at 7 and goes through 6 and 5 to 0.
    recorder->names["ui/main/a"] = {"ui/main", "a"};
    recorder->counts["ui/main"] = 7;
    auto facade = AssetManager::Instance();

    facade->UnloadAssetBunle("ui/main/a", 5);
    EXPECT_EQ(recorder->Count("ui/main"), 6);  // exactly one, whatever the number
    // Folder and name are joined and the backslash turned round, so the recorder sees the same
    // call as for the full path above.
    facade->UnloadAssetBunle("ui\\main", "a");
    EXPECT_EQ(recorder->Count("ui/main"), 5);
    // Looks up the bundle from the path first and then drops all of its references at once; the
    // second argument appears in neither call.
    facade->UnloadAllAssetBunle("ui/main/a", "ignored");
    EXPECT_EQ(recorder->Count("ui/main"), 0);
    facade->ReleaseUnusedResources();
    EXPECT_FALSE(facade->HasFile("ui/main/a"));
    EXPECT_EQ(recorder->calls, (std::vector<std::string>{
                                   "ReduceRefCountByPath ui/main/a",
                                   "ReduceRefCountByPath ui/main/a",
                                   "GetAbPathAndAssetNameByPath ui/main/a",  // the path alone
                                   "ReduceRefAll ui/main",
                                   "ReleaseUnusedResources",
                                   "HasFile ui/main/a",
                               }));
}

}  // namespace
}  // namespace AssetTest
