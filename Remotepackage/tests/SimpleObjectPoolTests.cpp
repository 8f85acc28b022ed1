/*
 * Exercises a pool that hands out idle objects and builds new ones when it has none: serving
 * order, the report on a double recycle, the hooks on the items and the one shared pool per type.
 * The tests fill a pool through its size argument or Recycle, take objects out with Spwan and
 * compare identities or counters. Log output is captured, so a reported misuse is checked as text.
 * The threaded tests cover the pool's locking and the single creation of a global pool.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <latch>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "Platform/Threads/Log.h"
#include "Remotepackage/Base/SimpleObjectPool.h"

using namespace Remotepackage;
using namespace std::chrono_literals;

namespace {

struct Thing {
    int id = 0;
};

// Reachable only through the pool's default creator.
class Hidden {
public:
    int marker = 7;

private:
    Hidden() = default;
    // std::make_shared could not call the private constructor, so the pool's default creator has
    // to construct the object inside the befriended template.
    template <typename>
    friend class Remotepackage::SimpleObjectPool;
};

struct Hooked : ISimpleObjectPoolItem {
    std::function<void()> onSpwaned, onRecycled;
    int spawned = 0, recycled = 0;
    // The count goes up before the callback runs, so a callback sees its own call included.
    void OnSpwaned() override {
        ++spawned;
        if (onSpwaned) onSpwaned();
    }
    void OnRecycled() override {
        ++recycled;
        if (onRecycled) onRecycled();
    }
};

// Each N is a type of its own with its own global pool, and no other test here touches those
// pools, so the race below is over their first use.
template <int N>
struct RaceProbe {};

}  // namespace

TEST(SimpleObjectPool, InitialItemsComeFirstThenTheCreator) {
    int created = 0;
    SimpleObjectPool<Thing> pool(3, [&] {
        auto t = std::make_shared<Thing>();
        t->id = ++created;
        return t;
    });
    ASSERT_EQ(created, 3);
    std::set<int> served;
    for (int i = 0; i < 3; ++i) served.insert(pool.Spwan()->id);
    EXPECT_EQ(served, (std::set<int>{1, 2, 3}));
    EXPECT_EQ(created, 3);
    EXPECT_EQ(pool.Spwan()->id, 4);
    EXPECT_EQ(created, 4);
    EXPECT_EQ(SimpleObjectPool<Thing>(0).IdleCount(), 0u);
    EXPECT_EQ(SimpleObjectPool<Thing>(-2).IdleCount(), 0u);
}

TEST(SimpleObjectPool, LastRecycledFirstAndASecondRecycleIsReportedOnce) {
    Platform::LogCapture capture;
    SimpleObjectPool<Thing> pool;
    auto x = std::make_shared<Thing>(), y = std::make_shared<Thing>();
    pool.Recycle(x);
    pool.Recycle(y);
    EXPECT_EQ(pool.Spwan(), y);
    EXPECT_EQ(pool.Spwan(), x);

    pool.Recycle(x);
    pool.Recycle(x);
    // Null is dropped without a report: the log holds one entry, from the second Recycle of x.
    pool.Recycle(nullptr);
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"xxxxxxxxxxxxxxxxxxx:Thing"});
    EXPECT_EQ(capture.Count(Platform::LogType::Error), 1u);
    EXPECT_EQ(pool.Spwan(), x);
    // x was stored once despite two recycles, so this call builds a new object; a duplicate entry
    // would give two users the same one.
    auto fresh = pool.Spwan();
    EXPECT_NE(fresh, x);
    EXPECT_NE(fresh, nullptr);
}

TEST(SimpleObjectPool, TheReportNamesTheTypeAsTheRegistryDoes) {
    Platform::LogCapture capture;
    SimpleObjectPool<std::vector<uint8_t>> buffers;
    auto buffer = buffers.Spwan();
    buffers.Recycle(buffer);
    buffers.Recycle(buffer);
    EXPECT_EQ(capture.Texts(), std::vector<std::string>{"xxxxxxxxxxxxxxxxxxx:Byte[]"});
}

TEST(SimpleObjectPool, DefaultCreatorReachesAPrivateConstructor) {
    SimpleObjectPool<Hidden> pool(1);
    EXPECT_EQ(pool.Spwan()->marker, 7);
    EXPECT_EQ(pool.Spwan()->marker, 7);
}

// The hooks run under the pool's lock: another thread's Spwan waits until the hook has returned,
// while the hook itself may call the pool again.
TEST(ThreadedSimpleObjectPool, HooksRunUnderThePoolsLock) {
    SimpleObjectPool<Hooked> pool;
    std::atomic<bool> otherDone{false};
    std::thread other;
    bool otherFinishedInsideHook = true;
    auto item = std::make_shared<Hooked>();
    item->onRecycled = [&] {
        EXPECT_EQ(pool.IdleCount(), 0u);  // re-entrant
        other = std::thread([&] {
            pool.Spwan();
            otherDone = true;
        });
        std::this_thread::sleep_for(100ms);
        otherFinishedInsideHook = otherDone;
    };
    pool.Recycle(item);
    // Joining has to wait until Recycle is over: inside the hook it would deadlock, since the
    // other thread waits for the lock the hook runs under.
    other.join();
    EXPECT_FALSE(otherFinishedInsideHook);
    EXPECT_EQ(item->recycled, 1);
    EXPECT_EQ(item->spawned, 1);  // the other thread got it
    EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST(ThreadedSimpleObjectPool, OneGlobalPoolPerTypeWhenEightThreadsRaceToIt) {
    constexpr int kThreads = 8;
    std::latch start(kThreads);
    std::vector<const void*> seenA(kThreads), seenB(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            seenA[i] = &SimpleObjectPool<RaceProbe<1>>::Global();
            seenB[i] = &SimpleObjectPool<RaceProbe<2>>::Global();
        });
    for (auto& t : threads) t.join();
    for (int i = 1; i < kThreads; ++i) {
        EXPECT_EQ(seenA[i], seenA[0]);
        EXPECT_EQ(seenB[i], seenB[0]);
    }
    EXPECT_NE(seenA[0], seenB[0]);
}
