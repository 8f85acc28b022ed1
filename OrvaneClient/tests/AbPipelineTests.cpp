// The bundle records' load pipeline over packed bundles: shared asset requests, dispatch order,
// dependencies and their references, load-all, sprites, reference counts, failures of every kind.
#include <gtest/gtest.h>

#include "OrvaneClient/tests/BundleTestSupport.h"

namespace AssetTest {
namespace {

// Loads assets, whole bundles and sprites through the manager and checks both the order of the
// answers and what is left in the bundle records and the recycle bin. Answer builds callbacks that
// append to the shared answers list, so one comparison covers order, content and bundle name. A
// load whose last argument is true is checked right after the call; with false, frames are run
// first unless the answer is due at once. Latency, failures and file reads are steered by static
// hooks, which are set before the requests they should affect.
struct AbPipeline : BundleFixture {
    static inline fs::path packed;
    std::vector<std::string> answers;  // "<text>@<bundle>" per callback, in call order

    static void SetUpTestSuite() { packed = PackSampleSet("ab_pipeline", false); }
    void SetUp() override {
        Fixture::SetUp();
        Start(packed, false);
    }
    // The callback keeps a pointer to the fixture and must not run after the test ends. The tag
    // goes in front without a separator, which is why "inner " brings its own space; a null object
    // shows as "null".
    LoadCb Answer(const std::string& tag = "") {
        return LoadCb("answer", [this, tag](const std::shared_ptr<Platform::Object>& obj, const std::string& bundle) {
            answers.push_back(tag + TextOf(obj) + "@" + bundle);
        });
    }
};

TEST_F(AbPipeline, TwoRequestsBeforeTheLoadEndsShareOneRequestAndALaterOneJoinsTheDispatch) {
    Platform::Bundle::FaultInjector::LatencyFrames(2);
    std::shared_ptr<Platform::Object> first, second;
    manager->LoadObject("UI/Common/T1", LoadCb("first", [&](const std::shared_ptr<Platform::Object>& obj, const std::string&) {
                            first = obj;
                            answers.push_back("first");
                            // Asked from inside the dispatch: served by it, after the queued one.
                            manager->LoadObject("ui/common/t1", Answer("inner "), false);
                        }),
                        false);
    manager->LoadObject("ui/common/t1", LoadCb("second", [&](const std::shared_ptr<Platform::Object>& obj, const std::string&) {
                            second = obj;
                            answers.push_back("second");
                        }),
                        false);
    // Both spellings of the path lead to one entry, since case does not matter in a request.
    EXPECT_EQ(manager->m_loadingAssetInfoD.Count(), 1);
    EXPECT_TRUE(answers.empty());
    // The loop stops at the first answer, yet all three are expected next: the whole dispatch,
    // with the request made inside it, has to finish in one frame.
    for (int i = 0; i < 5 && answers.empty(); ++i) Frames(1);
    EXPECT_EQ(answers, (std::vector<std::string>{"first", "second", "inner t1@ui/common"}));
    ASSERT_TRUE(first);
    EXPECT_EQ(first, second);
    EXPECT_EQ(manager->m_loadingAssetInfoD.Count(), 0);
}

TEST_F(AbPipeline, DependenciesAreReadFirstAndHoldOneReferenceUntilTheDependantGoes) {
    std::vector<std::string> loaded;
    AbInfo::OnAssetBundleLoaded = [&](const std::shared_ptr<Platform::Bundle>& b) { loaded.push_back(b->name()); };
    manager->LoadObject("ui/common/t1", LoadCb("check", [&](const std::shared_ptr<Platform::Object>& obj, const std::string& bundle) {
                            answers.push_back(TextOf(obj) + "@" + bundle);
                            // Checked inside the callback, since the dependencies must be ready
                            // before the asset is handed over, not merely by the end of the call.
                            EXPECT_EQ(Record("dep/a").AbState, LoadState::Loaded);
                            EXPECT_EQ(Record("dep/b").AbState, LoadState::Loaded);
                        }),
                        true);
    EXPECT_EQ(answers, std::vector<std::string>{"t1@ui/common"});
    EXPECT_EQ(loaded, (std::vector<std::string>{"dep/a", "dep/b", "ui/common"}));
    // The reference belongs to ui/common, not to the caller. It keeps dep/a out of the bin, while
    // ui/common itself, with no holder, is already in it.
    EXPECT_EQ(Record("dep/a").mRefCount, 1);
    EXPECT_EQ(Record("dep/b").mRefCount, 1);
    EXPECT_EQ(manager->mAbRecycleBin.count("ui/common"), 1u);  // nobody keeps it
    EXPECT_EQ(manager->mAbRecycleBin.count("dep/a"), 0u);

    // One call unloads what was in the bin when it began. The dependencies drop from 1 to 0 on the
    // way and enter the bin, still loaded, for a later pass.
    manager->ReleaseUnusedResources();
    EXPECT_EQ(Record("ui/common").AbState, LoadState::Unloaded);
    EXPECT_EQ(Record("dep/a").mRefCount, 0);
    EXPECT_EQ(Record("dep/b").mRefCount, 0);
    EXPECT_EQ(manager->mAbRecycleBin.count("dep/a"), 1u);
    EXPECT_EQ(manager->mAbRecycleBin.count("dep/b"), 1u);
    EXPECT_EQ(Record("dep/a").AbState, LoadState::Loaded);

    // Asked again, the released bundle is read from the same file.
    const std::string file = Record("ui/common").mFilePath;
    manager->LoadObject("ui/common/t2", Answer(), true);
    EXPECT_EQ(answers.back(), "t2@ui/common");
    EXPECT_EQ(Record("ui/common").mFilePath, file);
    EXPECT_EQ(loaded.back(), "ui/common");
    EXPECT_EQ(Record("dep/a").mRefCount, 1);
}

TEST_F(AbPipeline, ALoadAllWithOneAssetLoadedAnswersOnceAfterTheLastWithEveryAsset) {
    // t1 is loaded beforehand so that the load-all meets a mix of one finished asset and three
    // still to load.
    manager->LoadObject("ui/common/t1", Answer(), false);
    Frames(3);
    ASSERT_EQ(answers, std::vector<std::string>{"t1@ui/common"});
    int calls = 0;
    std::shared_ptr<const ObjectArray> all;
    manager->LoadAllObject("UI/Common", LoadAllCb("all", [&](const std::shared_ptr<const ObjectArray>& objs, const std::string& b) {
                               ++calls;
                               all = objs;
                               EXPECT_EQ(b, "ui/common");
                           }),
                           false);
    // One asset is ready already, but a partial answer must not go out.
    EXPECT_EQ(calls, 0);
    Frames(4);
    EXPECT_EQ(calls, 1);
    ASSERT_TRUE(all);
    ASSERT_EQ(all->size(), 4u);  // icons, other, t1, t2
    for (const auto& obj : *all) EXPECT_TRUE(obj);
    EXPECT_EQ(Record("ui/common").mAllState, LoadState::Loaded);
}

TEST_F(AbPipeline, ReferenceCountsRaiseEveryHundredAndNeverGoBelowZero) {
    manager->LoadObject("ui/common/t1", Answer(), true);
    std::vector<int32_t> raised;
    AbInfo::OnAssetBundleRef = [&](const std::string& path, int32_t count) {
        EXPECT_EQ(path, "ui/common");
        raised.push_back(count);
    };
    // The load itself took no reference, so the count after pass i is i. The event comes at 100,
    // and pass 101 adds no second one.
    for (int i = 1; i <= 101; ++i) {
        manager->AddRefCount("ui/common", "t1");
        EXPECT_EQ(raised.size(), i >= 100 ? 1u : 0u) << i;
    }
    EXPECT_EQ(raised, std::vector<int32_t>{100});
    manager->ReduceRefAll("ui/common");
    EXPECT_EQ(Record("ui/common").mRefCount, 0);
    // One more reduction would give -1: that value is logged, and the count stays at 0.
    manager->ReduceRefCount("ui/common", "t1");
    EXPECT_EQ(Record("ui/common").mRefCount, 0);
    EXPECT_EQ(Texts("[ui/common] invalid refCount: -1"), 1);
}

TEST_F(AbPipeline, SpritesLoadWholeTheFirstOfANameKeptAndAMissingOneDropped) {
    std::vector<std::string> sprites;
    // tag is captured by value because the parameter is a reference that may be gone by the time
    // the callback runs, frames later.
    auto answer = [&](const std::string& tag) {
        return LoadSpCb(tag, [&, tag](const std::shared_ptr<Platform::Sprite>& s, const std::string& b) {
            sprites.push_back(tag + ":" + (s ? s->name : "null") + "@" + b);
        });
    };
    manager->LoadSprite("ui/common/Btn_Red", answer("red"), true);
    manager->LoadSprite("ui/common/nope", answer("nope"), true);
    // The missing sprite's callback is not called with null; it is dropped, and the log line below
    // is the sign of it.
    EXPECT_EQ(sprites, std::vector<std::string>{"red:Btn_Red@ui/common"});  // the first texture's
    EXPECT_EQ(Texts("[ui/common] [nope] sprite not exist"), 1);
    EXPECT_EQ(Texts("share a name, the first is kept"), 1);

    // Asynchronously, a request that brings nothing still settles: the requests are dropped and
    // the bundle can go.
    manager->ReleaseUnusedResources();
    // The failing request below needs an unloaded bundle, or the sprites loaded above could still
    // answer it.
    ASSERT_EQ(Record("ui/common").AbState, LoadState::Unloaded);
    Platform::Bundle::FaultInjector::FailRequests(true);
    manager->LoadSprite("ui/common/btn_blue", answer("blue"), false);
    Frames(4);
    EXPECT_EQ(sprites.size(), 1u);
    EXPECT_EQ(Texts("[ui/common] sprites load failed"), 1);
    EXPECT_EQ(Texts("[ui/common] [btn_blue] sprite not exist"), 1);
    // The state ends as Loaded though nothing arrived, so the record does not stay in loading and
    // a later request is not queued behind a load that is over.
    EXPECT_EQ(Record("ui/common").mSpState, LoadState::Loaded);
    EXPECT_TRUE(Record("ui/common").mSpCbDict.empty());
    EXPECT_EQ(manager->mAbRecycleBin.count("ui/common"), 1u);
}

TEST_F(AbPipeline, FailuresAnswerNullAndTheNextCallbackStillRuns) {
    Platform::LogCapture platformLog;
    // No file: null at once, no record.
    manager->LoadObject("gone/x", Answer(), false);
    EXPECT_EQ(answers.back(), "null@gone");
    EXPECT_TRUE(platformLog.Contains("当前资源本地没有:gone******x"));
    EXPECT_EQ(manager->mAbDict.count("gone"), 0u);
    // An asset the bundle lacks: null after its warning.
    manager->LoadObject("ui/common/lacking", Answer(), false);
    // Asynchronous was asked, but no frame runs before the check: a name the bundle lacks is
    // answered at once.
    EXPECT_EQ(answers.back(), "null@ui/common");
    EXPECT_EQ(Texts("[ui/common][lacking] no such asset in bundle"), 1);
    // A callback that raises is logged; the next one of the dispatch runs.
    manager->LoadObject("ui/common/t2", LoadCb("raises", [](const std::shared_ptr<Platform::Object>&, const std::string&) {
                            throw OrvaneEngineCore::InvalidOperationException("callback broke");
                        }),
                        false);
    manager->LoadObject("ui/common/t2", Answer(), false);
    Frames(3);
    EXPECT_EQ(answers.back(), "t2@ui/common");
    EXPECT_EQ(Texts("callback broke"), 1);
}

TEST_F(AbPipeline, ADamagedFileAnswersEveryWaitingRequestWithNull) {
    std::vector<AbManager::BundleDone> held;
    // The hook keeps the completion instead of calling it, which leaves the file read open while
    // four requests of different kinds queue up behind it.
    AbManager::LoadImpl = [&](const std::string& name, AbManager::BundleDone done) {
        EXPECT_EQ(name, "broken" + AbManager::BundleNameSuffix());
        held.push_back(std::move(done));
    };
    int bundles = 0, sprites = 0;
    std::shared_ptr<const ObjectArray> all;
    manager->LoadObject("broken/x", Answer(), false);
    manager->LoadAllObject("broken", LoadAllCb("all", [&](const std::shared_ptr<const ObjectArray>& objs, const std::string&) { all = objs; }), false);
    manager->LoadAssetBundle("broken", LoadAbCb("ab", [&](const std::shared_ptr<Platform::Bundle>& b, const std::string& name) {
                                 bundles += !b && name == "broken";
                             }),
                             false);
    manager->LoadSprite("broken/icons", LoadSpCb("sp", [&](const std::shared_ptr<Platform::Sprite>&, const std::string&) { ++sprites; }), false);
    ASSERT_EQ(held.size(), 1u);
    EXPECT_TRUE(answers.empty());
    held[0](false, nullptr);  // the hook has nothing: the file is read, and refused
    EXPECT_EQ(answers, std::vector<std::string>{"null@broken"});
    EXPECT_EQ(bundles, 1);
    ASSERT_TRUE(all);
    // The load-all gets an array even on failure, not a null pointer, and each entry it has is
    // null.
    for (const auto& obj : *all) EXPECT_FALSE(obj);
    // Sprite requests differ from the other kinds: they are dropped with a log line and get no
    // answer.
    EXPECT_EQ(sprites, 0);
    EXPECT_EQ(Texts("[broken] [icons] sprite not exist"), 1);
    EXPECT_EQ(Texts("[broken] AssetBundle path is Null"), 1);
    // Later requests are answered the same way until the record is released.
    manager->LoadObject("broken/x", Answer(), true);
    EXPECT_EQ(answers.back(), "null@broken");
}

TEST_F(AbPipeline, UnsettledCasesAnswer) {
    // A load-all of a bundle without assets: the empty array at once.
    std::shared_ptr<const ObjectArray> all;
    manager->LoadAllObject("empty", LoadAllCb("all", [&](const std::shared_ptr<const ObjectArray>& objs, const std::string&) { all = objs; }), false);
    ASSERT_TRUE(all);
    EXPECT_TRUE(all->empty());

    // A dependency without a file: named in an error and skipped.
    manager->LoadObject("needs/x", Answer(), true);
    EXPECT_EQ(answers.back(), "x@needs");
    EXPECT_EQ(Texts("[needs] dependency without a bundle file, skipped: gone"), 1);

    // A dependency whose hook answers late, and with nothing: the dependant waiting for it is
    // answered once it fails.
    AbManager::BundleDone flaky;
    AbManager::LoadImpl = [&](const std::string& name, AbManager::BundleDone done) {
        // Only flaky's completion is kept; for other names the hook says at once that it has
        // nothing, and their files are read instead.
        if (name == "flaky" + AbManager::BundleNameSuffix())
            flaky = std::move(done);
        else
            done(false, nullptr);
    };
    manager->LoadObject("late/x", Answer(), true);
    // Still the answer from the request before: even a synchronous load returns unanswered while a
    // dependency is open.
    EXPECT_EQ(answers.back(), "x@needs");
    EXPECT_EQ(Record("late").mUnloadedDependCount, 1);
    ASSERT_TRUE(flaky);
    // The failure counts as settled: late has no dependency left to wait for, so it goes on and
    // answers.
    flaky(false, nullptr);
    EXPECT_EQ(answers.back(), "x@late");
    EXPECT_TRUE(Record("flaky").mWaitForMe.empty());
    EXPECT_EQ(Record("flaky").mRefCount, 1);  // held by "late", as a dependency that failed earlier
}

TEST_F(AbPipeline, AReleaseAskedFromACallbackWaitsForTheDispatchToEnd) {
    manager->LoadObject("ui/common/t1", Answer(), true);
    ASSERT_EQ(manager->mAbRecycleBin.count("ui/common"), 1u);
    bool got = false;
    manager->LoadAssetBundle("ui/common", LoadAbCb("empties the bin", [&](const std::shared_ptr<Platform::Bundle>& b, const std::string&) {
                                 got = b != nullptr;
                                 // Called while ui/common is still handing out answers and is in
                                 // the bin, so its release has to be put off.
                                 manager->ReleaseUnusedResources();
                             }),
                             true);
    EXPECT_TRUE(got);
    // Not unloaded under its own dispatch: still served, back in the bin.
    manager->LoadObject("ui/common/t2", Answer(), true);
    EXPECT_EQ(answers.back(), "t2@ui/common");
    EXPECT_EQ(manager->mAbRecycleBin.count("ui/common"), 1u);
    // The same call, now outside a dispatch, does unload it.
    manager->ReleaseUnusedResources();
    EXPECT_EQ(Record("ui/common").AbState, LoadState::Unloaded);
}

TEST_F(AbPipeline, TheAsynchronousFileReadReportsItsTime) {
    std::vector<std::string> timed;
    AbInfo::OnAssetBundleLoadTime = [&](const std::string& file, float) { timed.push_back(file); };
    auto info = manager->GetAbInfo("dep/a", true);
    // The routine runs up to its first wait inside StartRoutine, so Loading can be seen before a
    // frame has passed.
    manager->StartRoutine(info->LoadAbAsync());
    EXPECT_EQ(info->AbState, LoadState::Loading);
    Frames(3);
    EXPECT_EQ(info->AbState, LoadState::Loaded);
    ASSERT_TRUE(info->mBundle);
    EXPECT_EQ(timed, std::vector<std::string>{info->mFilePath});
}

}  // namespace
}  // namespace AssetTest
