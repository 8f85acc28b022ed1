// The resources-mode back end over real built-in resources: admission of asynchronous loads,
// synchronous loads of waiting records, the load delay, release without references, sprite
// folders and the reference calls' errors.
#include <gtest/gtest.h>

#include "OrvaneClient/tests/AssetTestSupport.h"
#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Time/TestClock.h"
#include "tests/support/AssetFiles.h"
#include "tests/support/Programs.h"

namespace AssetTest {
namespace {

using Platform::SceneObject;

void WriteText(const std::filesystem::path& p, const std::string& text) {
    std::filesystem::create_directories(p.parent_path());
    OrvaneTest::WriteFile(p, std::vector<uint8_t>(text.begin(), text.end()));
}

// Gives "null" for a null pointer and for an object of another type alike, since the cast yields
// null in both cases.
std::string TextOf(const std::shared_ptr<Platform::Object>& obj) {
    auto text = std::dynamic_pointer_cast<Platform::TextAsset>(obj);
    return text ? std::string(text->text()) : "null";
}

struct ResMode : Fixture {
    Platform::TestClock clock;
    std::filesystem::path root;
    // Not an owner: the manager lives on the object made in SetUp.
    ResManager* manager = nullptr;
    std::vector<std::string> answers;  // "<text>@<path>" per callback, in call order

    void SetUp() override {
        Fixture::SetUp();
        root = OrvaneTest::ScratchDir("res_manager");
        // One text more than the 20 loads the manager runs at once.
        for (int i = 0; i < 21; ++i) WriteText(root / "Texts" / ("T" + std::to_string(i) + ".txt"), "t" + std::to_string(i));
        WriteText(root / "Config/Table.txt", "table");
        WriteText(root / "Top.txt", "top");
        std::filesystem::create_directories(root / "UI");
        OrvaneTest::WriteFile(root / "UI/Icons.png", OrvaneTest::MakePng(16, 8));
        WriteText(root / "UI/Icons.png.sprites.json",
                  R"({"sprites": [{"name": "Btn_Red", "rect": [0, 0, 8, 8]}, {"name": "Btn_Blue", "rect": [8, 0, 8, 8]}]})");
        // A second texture of the folder whose sprite shares a name with the first one's.
        OrvaneTest::WriteFile(root / "UI/Other.png", OrvaneTest::MakePng(4, 4));
        WriteText(root / "UI/Other.png.sprites.json", R"({"sprites": [{"name": "Btn_Red", "rect": [0, 0, 4, 4]}]})");
        // No sprite list is written beside this one: the picture as a whole is the sprite, named
        // after its file.
        OrvaneTest::WriteFile(root / "Star.png", OrvaneTest::MakePng(2, 2));
        Platform::Resources::SetRoot(root);
        ResourceManager::SHOW_LOG = true;
        ResManager::InitSingleton(SceneObject::Create("Assets"), nullptr);
        manager = ResManager::Instance.lock().get();
        ASSERT_NE(manager, nullptr);
    }
    void TearDown() override {
        Platform::Resources::SetRoot({});
        Fixture::TearDown();
    }
    LoadCb Answer() {
        return LoadCb("answer", [this](const std::shared_ptr<Platform::Object>& obj, const std::string& path) {
            answers.push_back(TextOf(obj) + "@" + path);
        });
    }
    // The lookup throws for a path without a record, so a wrong path fails the test and adds
    // nothing to the dictionary.
    ResInfo& Record(const std::string& path) { return *manager->mResDict.at(path); }
};

TEST_F(ResMode, TwentyOneRequestsStartTwentyAndTheLastWaitsForTheFirstFrameWithAFreeSlot) {
    // Keeps the started loads in flight for some frames; otherwise the slots could free up before
    // the waiting state is seen.
    Platform::Resources::FaultInjector::LatencyFrames(2);
    for (int i = 0; i < 21; ++i) manager->LoadObject("Texts/T" + std::to_string(i), Answer(), false);
    EXPECT_EQ(manager->mCurResLoadingCount, 20);
    EXPECT_EQ(manager->mResWaitList.Count(), 1);
    EXPECT_EQ(Record("Texts/T19").State, LoadState::Loading);
    EXPECT_EQ(Record("Texts/T20").State, LoadState::Waiting);

    int frames = 0;
    while (manager->mCurResLoadingCount == 20 && frames < 10) {
        Frames(1);
        ++frames;
        if (manager->mCurResLoadingCount == 20) { EXPECT_EQ(Record("Texts/T20").State, LoadState::Waiting) << frames; }
    }
    ASSERT_LT(manager->mCurResLoadingCount, 20);
    EXPECT_EQ(answers.size(), 20u);
    EXPECT_EQ(answers.front(), "t0@Texts/T0");  // the path of the record, as asked
    // The slots free up too late in the frame for the queue to be served in it, so the admission
    // falls in the next one.
    EXPECT_EQ(Record("Texts/T20").State, LoadState::Waiting);
    Frames(1);  // the first frame with a free slot admits it
    EXPECT_EQ(Record("Texts/T20").State, LoadState::Loading);
    EXPECT_EQ(manager->mResWaitList.Count(), 0);
    Frames(3);
    ASSERT_EQ(answers.size(), 21u);
    EXPECT_EQ(answers.back(), "t20@Texts/T20");
    EXPECT_EQ(manager->mCurResLoadingCount, 0);
}

TEST_F(ResMode, ASynchronousRequestForAWaitingPathLoadsItAtOnceAndTheQueueSkipsIt) {
    manager->maxResLoadingCount = 1;  // one slot, held by the first request
    manager->LoadObject("Texts/T0", Answer(), false);
    manager->LoadObject("Config/Table", Answer(), false);
    manager->LoadObject("Config/Table", Answer(), false);  // a second asynchronous request only queues
    EXPECT_EQ(Record("Config/Table").State, LoadState::Waiting);
    // A second request for a waiting path adds its callback to the record but takes no second
    // place in the queue.
    EXPECT_EQ(Record("Config/Table").mCbList.Count(), 2);
    EXPECT_EQ(manager->mResWaitList.Count(), 1);
    EXPECT_TRUE(answers.empty());

    manager->LoadObject("Config/Table", Answer(), true);
    // The synchronous load answers the two callbacks that were waiting together with its own, 2 +
    // 1 = 3, before LoadObject returns.
    EXPECT_EQ(answers, std::vector<std::string>(3, "table@Config/Table"));
    EXPECT_EQ(Record("Config/Table").State, LoadState::Unloaded);  // no reference taken: released
    EXPECT_FALSE(Record("Config/Table").mSync);

    Frames(4);
    EXPECT_EQ(answers.size(), 4u);  // T0 only
    // The entry that was still queued is dropped without a second load: the path was loaded once,
    // as the next count shows, and no slot stays taken at the end.
    EXPECT_EQ(manager->mResWaitList.Count(), 0);
    EXPECT_EQ(Texts("Resource loaded: Config/Table"), 1);
    EXPECT_EQ(manager->mCurResLoadingCount, 0);
}

TEST_F(ResMode, TheLoadDelayIsRealTimeAfterAdmission) {
    ResourceManager::LOAD_DELAY = 0.5f;
    double answeredAt = -1;
    manager->LoadObject("Config/Table", LoadCb("at", [&](const std::shared_ptr<Platform::Object>&, const std::string&) {
                            answeredAt = clock.RealSeconds();
                        }),
                        false);
    // The delay is served after admission: the record does not wait in the queue but is already
    // loading while the time runs.
    EXPECT_EQ(Record("Config/Table").State, LoadState::Loading);
    Frames(4);  // 0.4 s
    EXPECT_LT(answeredAt, 0);
    Frames(4);
    // Started at 0.5 s, answered a frame later.
    EXPECT_GE(answeredAt, 0.5 - 1e-9);
    // The margin covers the rounding of summed steps of 0.1 s, which binary floating point cannot
    // hold exactly.
    EXPECT_LE(answeredAt, 0.7 + 1e-9);
}

TEST_F(ResMode, WithoutAReferenceARecordIsReleasedAfterItsCallbacksAndLoadedAgainNextTime) {
    // The callback takes no reference here, so nothing holds the resource once it has run, and the
    // record is released before LoadObject returns. Whoever wants to keep the resource has to take
    // the reference inside the callback.
    manager->LoadObject("Config/Table", Answer(), true);
    EXPECT_EQ(Record("Config/Table").State, LoadState::Unloaded);
    EXPECT_EQ(Record("Config/Table").mResource, nullptr);
    EXPECT_EQ(Texts("Resource Released: Config/Table"), 1);
    manager->LoadObject("Config/Table", Answer(), false);
    Frames(2);
    EXPECT_EQ(answers, std::vector<std::string>(2, "table@Config/Table"));
    EXPECT_EQ(Texts("Resource loaded: Config/Table"), 2);

    // A reference taken in the callback keeps it; a later request is answered at once.
    manager->LoadObject("Config/Table", LoadCb("keep", [this](const std::shared_ptr<Platform::Object>&, const std::string& path) {
                            manager->AddRefCount(path, "");
                        }),
                        true);
    EXPECT_EQ(Record("Config/Table").State, LoadState::Loaded);
    // Asked for asynchronously, yet answered without a frame, because the resource is already in
    // the record. The third "loaded" line comes from the request before it.
    manager->LoadObject("Config/Table", Answer(), false);
    EXPECT_EQ(answers.size(), 3u);
    EXPECT_EQ(Texts("Resource loaded: Config/Table"), 3);
    manager->ReduceRefCountByPath("Config/Table");
    EXPECT_EQ(Record("Config/Table").State, LoadState::Unloaded);
    // One reduction more than references were taken: it is logged with the count of -1.
    manager->ReduceRefCount("Config/Table", "");
    EXPECT_EQ(Texts("[Config/Table] invalid refCount: -1"), 1);
}

TEST_F(ResMode, MissingResourcesAnswerNullAndACallbackErrorDoesNotStopTheOthers) {
    for (bool sync : {true, false}) {
        answers.clear();
        // In the asynchronous round both callbacks wait in one record with the raising one first,
        // so the answer shows that its error was caught between them.
        manager->LoadObject("Config/Nope", LoadCb("raises", [](const std::shared_ptr<Platform::Object>&, const std::string&) {
                                throw std::runtime_error("callback broke");
                            }),
                            sync);
        manager->LoadObject("Config/Nope", Answer(), sync);
        Frames(3);
        EXPECT_EQ(answers.back(), "null@Config/Nope") << sync;
    }
    // Two failures come from the synchronous round, where the second request starts again, and one
    // from the asynchronous round, where both requests share a load.
    EXPECT_EQ(Texts("[Config/Nope] load failed"), 3);  // the second synchronous request found it released
    EXPECT_GE(Texts("callback broke"), 2);
}

TEST_F(ResMode, SpriteFoldersLoadWholeKeepTheFirstOfANameAndSkipMissingSprites) {
    std::vector<std::string> sprites;
    auto answer = [&](const std::string& label) {
        // The label is captured by copy, because the reference parameter ends with this call while
        // the callback runs later.
        return LoadSpCb(label, [&sprites, label](const std::shared_ptr<Platform::Sprite>& s, const std::string& folder) {
            sprites.push_back(label + " " + (s ? s->name + " " + std::to_string(s->width) : "null") + "@" + folder);
        });
    };
    manager->LoadSprite("UI/Btn_Red", answer("red"), false);
    manager->LoadSprite("UI/Btn_Blue", answer("blue"), true);
    manager->LoadSprite("UI/btn_blue", answer("case"), false);  // names are exact
    manager->LoadSprite("Star", answer("root"), false);          // no '/': the resource root
    // The missing btn_blue gets no callback, not even one with null. The width of 8 shows that
    // Btn_Red came from Icons.png; the one in Other.png is 4 wide.
    EXPECT_EQ(sprites, (std::vector<std::string>{"red Btn_Red 8@UI", "blue Btn_Blue 8@UI", "root Star 2@"}));
    // Released after each answer, the folder was loaded three times, and warned each time.
    EXPECT_EQ(Texts("Atlas loaded: UI"), 3);
    EXPECT_EQ(Texts("[UI] [Btn_Red] sprite name twice in the folder, the first is kept"), 3);
    EXPECT_EQ(Texts("[UI] [btn_blue] sprite not exist"), 1);
    ASSERT_TRUE(manager->mAtlasDict.count(""));
    EXPECT_EQ(manager->mAtlasDict.at("UI")->State, LoadState::Unloaded);  // nobody holds it

    manager->LoadSprite("UI/Btn_Red", LoadSpCb("hold", [this](const std::shared_ptr<Platform::Sprite>&, const std::string& folder) {
                            manager->AddRefCount(folder, "");
                        }),
                        false);
    EXPECT_EQ(manager->mAtlasDict.at("UI")->State, LoadState::Loaded);
    // Drops the references together, so a single further reduction already goes below zero.
    manager->ReduceRefAll("UI");
    EXPECT_EQ(manager->mAtlasDict.at("UI")->State, LoadState::Unloaded);
    manager->ReduceRefCount("UI", "");
    EXPECT_EQ(Texts("[UI] invalid refCount: -1"), 1);
}

TEST_F(ResMode, TheSingletonAndTheCallsItDoesNotServe) {
    bool again = false;
    // A second start changes nothing: the callback is not run, and the log line names the object
    // that holds the first manager.
    ResManager::InitSingleton(SceneObject::Create("Other"), OrvaneEngineCore::Action([&] { again = true; }));
    EXPECT_FALSE(again);
    EXPECT_EQ(Texts("请检查是否合理，ResManager已经在：Assets初始化过了。"), 1);
    EXPECT_THROW(manager->LoadAssetBundle("ui/main", nullptr, false), OrvaneEngineCore::NotImplementedException);
    // This back end answers yes even for a path that has no resource, so the result says nothing
    // about whether a load will succeed.
    EXPECT_TRUE(manager->HasFile("No/Such"));
    // Filled beforehand to show that both are written: the whole path goes into the first and the
    // second is emptied.
    std::string ab = "x", asset = "y";
    manager->GetAbPathAndAssetNameByPath("UI/Main", ab, asset);
    EXPECT_EQ(ab + "|" + asset, "UI/Main|");

    manager->AddRefCount("No/Such", "");  // nothing, not even a line
    // The plus turns the lambdas into plain function pointers; two lambdas have different types
    // and could not share one list.
    for (auto call : {+[](ResManager& m) { m.ReduceRefCount("No/Such", ""); }, +[](ResManager& m) { m.ReduceRefAll("No/Such"); }})
        call(*manager);
    EXPECT_EQ(Texts("No/Such not exist"), 2);
    EXPECT_TRUE(manager->mResDict.empty());

    bool loaded = false;
    manager->LoadAllObject("Texts", LoadAllCb("all", [&](const std::shared_ptr<const ObjectArray>& all, const std::string& path) {
                               loaded = all && all->size() == 21 && path == "Texts" && TextOf(all->front()) == "t0";
                           }),
                           false);
    // No frame has run by now, so the whole folder was loaded and answered within the call.
    EXPECT_TRUE(loaded);
    EXPECT_TRUE(manager->mResDict.empty());  // no record, no reference
}

TEST_F(ResMode, TheFacadeStartsItInResourcesModeAndLoadsThroughIt) {
    // SetUp has already started a manager on another object; forgetting it here lets the facade
    // make its own.
    ResManager::Instance = {};
    AssetManager::SetBundleType(false, false);
    bool ready = false;
    auto host = SceneObject::Create("Facade");
    AssetManager::InitSingleton(host, 0, OrvaneEngineCore::Action([&] { ready = true; }));
    EXPECT_TRUE(ready);
    EXPECT_EQ(Texts("Resource Mode"), 1);
    ASSERT_TRUE(ResManager::Instance);
    EXPECT_EQ(ResManager::Instance->gameObject(), host);
    std::string got;
    // Folder and name are joined with a slash into the path of the record, Config/Table.
    AssetManager::Instance()->LoadAssetAsync("Config", "Table", LoadCb("got", [&](const std::shared_ptr<Platform::Object>& obj, const std::string& path) {
                                                 got = TextOf(obj) + "@" + path;
                                             }));
    Frames(2);
    EXPECT_EQ(got, "table@Config/Table");
}

}  // namespace
}  // namespace AssetTest
