#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <set>
#include <stdexcept>
#include <thread>

#include "EntityTestSupport.h"
#include "OrvaneScene/SceneObjManager.h"
#include "Platform/Threads/Console.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/Sleeper.h"

using namespace OrvaneSceneTest;
using namespace std::chrono_literals;

namespace {

const GroupInfo kFour = Groups({{0, 0, 300}, {1, 1, 600}, {2, 2, 900}, {3, 3, 1200}});

// Counts concurrent steps and the threads that ran them; a step can be made slow, held or made to throw.
class ProbeManager : public SceneObjManager {
public:
    ~ProbeManager() override { StopThreads(); }

    std::atomic<int> inStep{0}, maxInStep{0}, steps{0};
    std::atomic<int> throwAt{-1};
    std::atomic<bool> hold{false}, held{false};
    std::atomic<int> stepDelayUs{0};
    std::mutex idsLock;
    std::set<std::thread::id> ids;

    // Block lists are published under the map lock, so they are read under it.
    std::set<int> LoadedIds() {
        std::set<int> out;
        if (!m_BlockScheduler) return out;
        const auto blocks = GetAllBlock();
        std::lock_guard<std::mutex> map(m_BlockScheduler->m_LoadedBlockDicLock);
        for (const auto& b : blocks)
            if (b->listEntity)
                for (const auto& e : *b->listEntity)
                    if (e->nLoaded > 0) out.insert(e->ID);
        return out;
    }

protected:
    void ScanStep() override {
        const int now = ++inStep;
        for (int m = maxInStep; now > m && !maxInStep.compare_exchange_weak(m, now);) {
        }
        {
            std::lock_guard<std::mutex> g(idsLock);
            ids.insert(std::this_thread::get_id());
        }
        const int n = steps++;
        if (hold) {
            held = true;
            const auto deadline = std::chrono::steady_clock::now() + 5s;
            while (hold && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(100us);
            held = false;
        }
        if (stepDelayUs > 0) std::this_thread::sleep_for(std::chrono::microseconds(stepDelayUs.load()));
        --inStep;
        if (n == throwAt) throw std::runtime_error("boom");
        SceneObjManager::ScanStep();
    }
};

// Waits up to `limit` for `pred`, stepping the main side of `m` meanwhile.
template <class Pred>
bool Until(ProbeManager& m, Pred pred, std::chrono::seconds limit = 20s) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
        m.UpdateLoader(0.016f);
        if (pred()) return true;
        std::this_thread::sleep_for(200us);
    }
    return false;
}

}  // namespace

TEST(SceneObjManagerTest, BeforeInitAndRightAfterIt) {
    World w = World::Generate(4, 4, 1000, 200, 1, 3);
    SceneObjManager m;
    EntityList found;
    EXPECT_FALSE(m.FindEntity(0, 0, 100, found));
    EXPECT_TRUE(m.GetAllBlock().empty());
    EXPECT_FALSE(m.IsLoadOK());
    m.SetScanRadiusScale(2);
    m.UpdateScan();
    m.UpdateLoader(0.016f);
    int ended = 0;
    m.EndThread([&] { ++ended; });
    EXPECT_EQ(ended, 1);
    EXPECT_EQ(m.loadRadius(), 2000);
    EXPECT_EQ(m.scanRadius(), 1000);

    m.SetMaxInstantiateNum(7);
    m.Init(0, 0, w.len, w.width, w.size, nullptr, std::make_shared<ScriptLoader>(&w));
    ASSERT_TRUE(m.m_EntityAssembler);
    EXPECT_EQ(m.m_EntityAssembler->m_nMaxInstantiateNum, 7);
    EXPECT_TRUE(m.m_bMainUpdate);
    EXPECT_FALSE(m.IsLoadOK());
    m.SetCenterPos(500, 500);
    for (int i = 0; i < 20; ++i) {
        m.UpdateScan();
        m.UpdateLoader(0.016f);
    }
    EXPECT_TRUE(m.IsLoadOK());
    EXPECT_FALSE(m.GetAllBlock().empty());

    // The waiting form with no thread clears at once.
    int freed = 0;
    m.SafeFree(true, [&] {
        ++freed;
        EXPECT_TRUE(m.GetAllBlock().empty());
    });
    EXPECT_EQ(freed, 1);
    EXPECT_FALSE(m.IsLoadOK());
}

TEST(SceneObjManagerTest, BadLayoutBuildsNothing) {
    const struct {
        int32_t len, width, size;
        const char* named;
    } cases[] = {
        {0, 8, 1000, "0"},           {8, -1, 1000, "-1"},         {8, 8, 0, "0"},
        {70000, 70000, 1, "4900000000"}, {3, 3, 1000000000, "3000000000"},
    };
    for (const auto& c : cases) {
        Platform::LogCapture log;
        SceneObjManager m;
        m.Init(0, 0, c.len, c.width, c.size, nullptr, nullptr);
        EXPECT_EQ(log.Count(Platform::LogType::Error), 1u) << c.len << " " << c.width << " " << c.size;
        EXPECT_TRUE(log.Contains(c.named)) << c.named;
        EXPECT_FALSE(m.m_BlockScheduler);
        EXPECT_FALSE(m.m_bMainUpdate);
        m.UpdateScan();
        m.UpdateLoader(0.016f);
        EXPECT_FALSE(m.IsLoadOK());
    }
}

TEST(ThreadedSceneObjManager, StartTwiceIsOneThreadAndTwoCallbacks) {
    Platform::ShortSleeper quick(100us);
    World w = World::Generate(4, 4, 1000, 500, 1, 4);
    ProbeManager m;
    m.Init(0, 0, w.len, w.width, w.size, nullptr, std::make_shared<ScriptLoader>(&w));
    int started = 0;
    m.StartThread([&] { ++started; });
    m.StartThread([&] { ++started; });
    EXPECT_EQ(started, 2);
    ASSERT_TRUE(Until(m, [&] { return m.steps > 20; }));
    int ended = 0;
    m.EndThread([&] { ++ended; });
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(m.IsThreadRunning());
    std::lock_guard<std::mutex> g(m.idsLock);
    EXPECT_EQ(m.ids.size(), 1u);
}

TEST(ThreadedSceneObjManager, ImmediateFreeThenInitAndStartRunsOneLoopAndEmptiesTheFreedTree) {
    Platform::ShortSleeper quick(100us);
    World w = World::Generate(8, 8, 1000, 6000, 4, 5);
    ProbeManager m;
    m.stepDelayUs = 300;
    for (int round = 0; round < 5; ++round) {
        m.Init(0, 0, w.len, w.width, w.size, &kFour, std::make_shared<ScriptLoader>(&w, 2));
        m.SetLoadRange(1300, 1000, 0, 0);
        m.SetCenterPos(500.0f + 1500.0f * static_cast<float>(round), 3000);
        m.StartThread(nullptr);
        const int from = m.steps;
        ASSERT_TRUE(Until(m, [&] { return m.steps > from + 10; }));
        auto freedTree = m.m_pQuadtree;
        m.SafeFree(false, nullptr);
        EXPECT_FALSE(m.m_bMainUpdate);
        EXPECT_TRUE(m.GetAllBlock().empty());
        // The freed tree holds nothing once its loop has gone.
        OrvaneEngineCore::CircleQueryObject all;
        all.Set(0, 0, 1e9);
        std::vector<OrvaneEngineCore::QuadTreeObject*> hits;
        ASSERT_TRUE(Until(m, [&] { return freedTree.use_count() == 2; }));
        m.ClearBlocks(false);  // after the loop's clear, through the step mutex
        freedTree->Query(all, hits, OrvaneEngineCore::QuadTreeObject::MaskEverything);
        EXPECT_TRUE(hits.empty());
    }
    // The last round runs on: its tree is whole once settled.
    m.Init(0, 0, w.len, w.width, w.size, &kFour, std::make_shared<ScriptLoader>(&w, 2));
    m.SetLoadRange(1300, 1000, 0, 0);
    m.SetCenterPos(4100, 4100);
    m.StartThread(nullptr);
    GroupInfo groups = kFour;
    const auto want = Oracle(w, groups, 4100, 4100, 1300);
    EXPECT_TRUE(Until(m, [&] { return m.IsLoadOK() && m.LoadedIds() == want; }));
    m.EndThread(nullptr);
    EXPECT_EQ(m.maxInStep, 1);
}

TEST(ThreadedSceneObjManager, GivingUpWritesToStandardOutputAndTheClearWaitsForTheStep) {
    Platform::ShortSleeper quick(100us);
    World w = World::Generate(4, 4, 1000, 500, 1, 6);
    ProbeManager m;
    m.Init(0, 0, w.len, w.width, w.size, nullptr, std::make_shared<ScriptLoader>(&w));
    m.hold = true;
    m.StartThread(nullptr);
    ASSERT_TRUE(Until(m, [&] { return m.held.load(); }, 5s));

    Platform::ConsoleCapture out;
    Platform::LogCapture log;
    std::atomic<bool> released{false};
    // The step ends a little after the 100 polls have run out.
    std::thread release([&] {
        std::this_thread::sleep_for(100ms);
        released = true;
        m.hold = false;
    });
    bool clearedAfterStep = false;
    m.SafeFree(true, [&] { clearedAfterStep = released && !m.held; });
    release.join();
    EXPECT_TRUE(clearedAfterStep);
    EXPECT_NE(out.Text().find("OrvaneScene线程非正常结束"), std::string::npos);
    EXPECT_FALSE(log.Contains("OrvaneScene线程非正常结束"));
    EXPECT_FALSE(m.IsThreadRunning());
    EXPECT_FALSE(m.IsThreadWanted());

    // A new start runs one loop; the old thread leaves at its next check.
    m.Init(0, 0, w.len, w.width, w.size, nullptr, std::make_shared<ScriptLoader>(&w));
    {
        std::lock_guard<std::mutex> g(m.idsLock);
        m.ids.clear();
    }
    m.StartThread(nullptr);
    const int from = m.steps;
    ASSERT_TRUE(Until(m, [&] { return m.steps > from + 20; }));
    m.EndThread(nullptr);
    EXPECT_EQ(m.maxInStep, 1);
    std::lock_guard<std::mutex> g(m.idsLock);
    EXPECT_EQ(m.ids.size(), 1u);
}

TEST(ThreadedSceneObjManager, MainThreadClearsAndGroupChangesWhileTheThreadRunsAndAThrowingStep) {
    Platform::ShortSleeper quick(100us);
    World w = World::Generate(8, 8, 1000, 6000, 4, 7);
    ProbeManager m;
    m.Init(0, 0, w.len, w.width, w.size, &kFour, std::make_shared<ScriptLoader>(&w, 2));
    m.SetLoadRange(1300, 1000, 0, 0);
    m.SetCenterPos(3500, 3500);
    Platform::LogCapture log;
    m.throwAt = 5;
    m.StartThread(nullptr);
    GroupInfo other = Groups({{0, 0, 100}, {1, 1, 800}, {2, 2, 900}, {3, 3, 1200}});
    for (int i = 0; i < 300; ++i) {
        if (i % 30 == 0) m.ClearBlocks(i % 60 == 0);
        if (i % 20 == 0) m.SetGroupInfo(i % 40 == 0 ? &other : &kFour);
        if (i % 25 == 0) m.SetScanRadiusScale(i % 50 == 0 ? 0.5f : 1.0f);
        m.UpdateLoader(0.016f);
        std::this_thread::sleep_for(200us);
    }
    m.SetGroupInfo(&kFour);
    const int from = m.steps;
    GroupInfo groups = kFour;
    const auto want = Oracle(w, groups, 3500, 3500, 1300);
    EXPECT_TRUE(Until(m, [&] { return m.steps > from + 20 && m.IsLoadOK() && m.LoadedIds() == want; }));
    m.EndThread(nullptr);
    size_t failures = 0;
    for (const auto& t : log.Texts())
        if (t.find("entity scan step failed: boom") != std::string::npos) ++failures;
    EXPECT_EQ(failures, 1u);
    EXPECT_EQ(m.maxInStep, 1);
}

// A generated world served frames later, the centre walking at random: threading on and off end
// on the same loaded set, the brute-force one.
TEST(ThreadedSceneObjManager, RandomWalkEndsOnTheSameLoadedSetWithAndWithoutTheThread) {
    Platform::ShortSleeper quick(200us);
    World w = World::Generate(8, 8, 1000, 25000, 4, 8);
    std::set<int> result[2];
    float endX = 0, endZ = 0;
    for (int threaded = 0; threaded < 2; ++threaded) {
        ProbeManager m;
        m.Init(0, 0, w.len, w.width, w.size, &kFour, std::make_shared<ScriptLoader>(&w, 2));
        m.SetLoadRange(1300, 1000, 0, 0);
        if (threaded) m.StartThread(nullptr);
        std::mt19937 rng(99);
        std::uniform_real_distribution<float> step(-400, 400);
        float x = 4000, z = 4000;
        for (int frame = 0; frame < 300; ++frame) {
            x = std::clamp(x + step(rng), 0.0f, 7999.0f);
            z = std::clamp(z + step(rng), 0.0f, 7999.0f);
            m.SetCenterPos(x, z);
            if (!threaded) m.UpdateScan();
            m.UpdateLoader(0.016f);
            if (threaded) std::this_thread::sleep_for(200us);
        }
        GroupInfo groups = kFour;
        const auto want = Oracle(w, groups, x, z, 1300);
        if (threaded) {
            EXPECT_TRUE(Until(m, [&] { return m.IsLoadOK() && m.LoadedIds() == want; }));
            m.EndThread(nullptr);
        } else {
            for (int i = 0; i < 100 && !(m.IsLoadOK() && m.LoadedIds() == want); ++i) {
                m.UpdateScan();
                m.UpdateLoader(0.016f);
            }
        }
        result[threaded] = m.LoadedIds();
        std::string diff;
        for (int id : want)
            if (!result[threaded].count(id)) diff += " -" + std::to_string(id);
        for (int id : result[threaded])
            if (!want.count(id)) diff += " +" + std::to_string(id);
        EXPECT_TRUE(diff.empty()) << "threaded " << threaded << ":" << diff;
        endX = x;
        endZ = z;
    }
    EXPECT_EQ(result[0], result[1]) << endX << "," << endZ;
}
