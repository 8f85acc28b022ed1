/*
 * Checks how pools count, reuse and drop objects: an object moves from active to inactive on
 * release, the latest release is handed out first, and callbacks run on the way out and back. The
 * first tests use pools of their own. The global pools are static state shared by the whole
 * process, so their test empties them before it ends.
 */
#include <gtest/gtest.h>

#include "tests/support/CoreLogCapture.h"

#include <string>
#include <vector>

#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Pools/ObjectPool.h"

using namespace OrvaneEngineCore;

namespace {
// The callbacks leave their traces here: uses grows on each Get, reset is set on Release.
struct Item {
    int uses = 0;
    bool reset = false;
};
using Capture = OrvaneTest::CoreLogCapture;
}  // namespace

TEST(ObjectPool, CountsCallbacksAndReuse) {
    int gets = 0, releases = 0;
    ObjectPool<Item> pool(CallBack<Item&>("onGet", [&](Item& i) { ++gets, ++i.uses; }),
                          CallBack<Item&>("onRelease", [&](Item& i) { ++releases, i.reset = true; }));
    auto a = pool.Get();
    auto b = pool.Get();
    EXPECT_EQ(pool.countAll(), 2);
    EXPECT_EQ(pool.countActive(), 2);
    EXPECT_EQ(pool.countInactive(), 0);
    pool.Release(a);
    pool.Release(b);
    EXPECT_EQ(pool.countActive(), 0);
    EXPECT_EQ(pool.countInactive(), 2);
    auto again = pool.Get();
    EXPECT_EQ(again, b);  // the last one released
    EXPECT_TRUE(again->reset);
    // One use from its first Get and one from this one; a newly made object would show 1.
    EXPECT_EQ(again->uses, 2);
    EXPECT_EQ(gets, 3);
    EXPECT_EQ(releases, 2);

    pool.OnDestroy();
    EXPECT_EQ(pool.countAll(), 0);
    auto fresh = pool.Get();
    // Object a was the one left inactive, so getting it back would mean OnDestroy had kept the old
    // stack.
    EXPECT_NE(fresh, a);
    EXPECT_EQ(pool.countAll(), 1);
}

TEST(ObjectPool, MaxCountDropsWithoutTheReleaseCallback) {
    int releases = 0;
    ObjectPool<Item> pool({}, CallBack<Item&>("onRelease", [&](Item&) { ++releases; }));
    pool.MaxCount = 1;
    auto a = pool.Get();
    auto b = pool.Get();
    pool.Release(a);
    // The pool already holds its one allowed object, so b is dropped: the inactive count and the
    // callback count both stay at 1.
    pool.Release(b);
    EXPECT_EQ(pool.countInactive(), 1);
    EXPECT_EQ(releases, 1);
    EXPECT_EQ(pool.Get(), a);
}

// A second release of the top element is reported and not pushed again, so one object is never
// handed to two holders.
TEST(ObjectPool, DoubleReleaseOfTheTopIsLoggedAndRefused) {
    auto sink = std::make_shared<Capture>();
    Log::Init(sink);
    Log::Level = Log::LogLevel::Error;
    ObjectPool<Item> pool;
    auto a = pool.Get();
    pool.Release(a);
    pool.Release(a);
    // Logging is put back before the first assertion, because a failing ASSERT leaves the test at
    // once and would keep this sink installed for later tests.
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);
    ASSERT_EQ(sink->Texts().size(), 1u);
    // rfind with position 0 is a prefix test, so whatever follows the message is left open.
    EXPECT_EQ(sink->Texts()[0].rfind("Error:Internal error. Trying to destroy object that is already released to pool.\n", 0), 0u);
    EXPECT_EQ(pool.countInactive(), 1);
    auto first = pool.Get();
    auto second = pool.Get();
    EXPECT_NE(first, second);
}

TEST(GlobalPools, ListsComeBackEmpty) {
    auto list = ListPoolGlobal<int>::Get();
    list->push_back(1);
    list->push_back(2);
    ListPoolGlobal<int>::Release(list);
    // Exact only while no other test leaves objects in the list pool for int, hence the OnDestroy
    // below.
    EXPECT_EQ(ListPoolGlobal<int>::CountInactive(), 1);
    auto again = ListPoolGlobal<int>::Get();
    EXPECT_EQ(again, list);
    EXPECT_TRUE(again->empty());
    ListPoolGlobal<int>::OnDestroy();
    EXPECT_EQ(ListPoolGlobal<int>::CountAll(), 0);

    auto item = ObjectPoolGlobal<Item>::Get();
    EXPECT_EQ(ObjectPoolGlobal<Item>::CountActive(), 1);
    ObjectPoolGlobal<Item>::Release(item);
    EXPECT_EQ(ObjectPoolGlobal<Item>::CountActive(), 0);
    ObjectPoolGlobal<Item>::OnDestroy();
}
