/*
 * Runs the same operations on two array templates, the core one and the scene one, and pins where
 * they agree and where they differ. Each table row gives a starting capacity, a fill and one
 * expected outcome per template; the runner turns exceptions and captured log messages into one
 * string, so both ways of reporting a bad index can be compared. Two further tests cover element
 * order after removals in the scene array and the batch hand-over of the scene queue.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "OrvaneEngine/scene/Containers/ConcurrentQueue.h"
#include "OrvaneEngine/scene/Containers/DynamicArray.h"
#include "OrvaneEngineCore/Containers/DynamicArray.h"
#include "Platform/Threads/Log.h"

namespace {

using CoreArray = OrvaneEngineCore::DynamicArray<int>;
using WorldArray = OrvaneEngine::DynamicArray<int>;

// What one step did: the capacity and count afterwards, and how a bad index was reported.
struct Outcome {
    int capacity;
    int count;
    std::string report;
    bool operator==(const Outcome&) const = default;
};
// gtest finds this by argument-dependent lookup, so it must stay in the namespace of Outcome.
void PrintTo(const Outcome& o, std::ostream* os) { *os << "{" << o.capacity << "," << o.count << ",'" << o.report << "'}"; }

template <typename A>
Outcome RunStep(const std::function<void(A&)>& step, A& a) {
    std::string report;
    // Must exist before the step runs, or the step's messages would not be captured.
    Platform::LogCapture log;
    // Only the index exception becomes part of the report; another type escapes and fails the
    // test.
    try {
        step(a);
    } catch (const OrvaneEngineCore::IndexOutOfRangeException& e) {
        report = std::string("raise:") + e.what();
    }
    for (const auto& m : log.Messages())
        report += std::string("log:") + Platform::LogTypeName(m.type) + ":" + m.text;
    // Read after the step, so a refused operation also shows that it left the array alone, as in
    // {4, 3}.
    return {a.Capacity(), a.Count(), report};
}

// Values equal their indexes: n = 3 gives 0, 1, 2, which is why 7 is absent in the Remove row.
template <typename A>
void Fill(A& a, int n) {
    for (int i = 0; i < n; ++i) a.Add(i);
}

struct Row {
    const char* point;
    int initialCapacity;
    int filled;
    std::function<void(CoreArray&)> core;
    std::function<void(WorldArray&)> world;
    Outcome coreExpected;
    Outcome worldExpected;
};

}  // namespace

TEST(DynamicArrayCopies, DifferenceTable) {
    // Sized against three filled elements: two is too short for them, while six has room even from
    // index 1.
    std::vector<int> five(5, 1), two(2), six(6);
    // The templates part at Clear: from capacity 8 the core array keeps 8 and the scene array
    // drops to 0. A following Add then grows the latter to 4, and AddRange of five to exactly 5.
    Row rows[] = {
        {"Add past capacity", 4, 4, [](CoreArray& a) { a.Add(9); }, [](WorldArray& a) { a.Add(9); },
         {8, 5, ""}, {8, 5, ""}},
        {"Add at capacity 0", 0, 0, [](CoreArray& a) { a.Add(9); }, [](WorldArray& a) { a.Add(9); },
         {4, 1, ""}, {4, 1, ""}},
        {"AddRange at capacity 0", 0, 0, [&](CoreArray& a) { a.AddRange(five); },
         [&](WorldArray& a) { a.AddRange(five); }, {5, 5, ""}, {5, 5, ""}},
        {"Clear then Add", 8, 3, [](CoreArray& a) { a.Clear(); a.Add(1); },
         [](WorldArray& a) { a.Clear(); a.Add(1); }, {8, 1, ""}, {4, 1, ""}},
        {"Clear then AddRange", 8, 3, [&](CoreArray& a) { a.Clear(); a.AddRange(five); },
         [&](WorldArray& a) { a.Clear(); a.AddRange(five); }, {8, 5, ""}, {5, 5, ""}},
        {"Clear", 8, 3, [](CoreArray& a) { a.Clear(); }, [](WorldArray& a) { a.Clear(); }, {8, 0, ""}, {0, 0, ""}},
        {"RemoveAt(-1)", 4, 3, [](CoreArray& a) { a.RemoveAt(-1); }, [](WorldArray& a) { a.RemoveAt(-1); },
         {4, 3, "raise:Array out of range."}, {4, 3, "log:Error:arrayIndex out of range."}},
        {"Remove(absent)", 4, 3, [](CoreArray& a) { a.Remove(7); }, [](WorldArray& a) { a.Remove(7); },
         {4, 3, "raise:Array out of range."}, {4, 3, "log:Error:arrayIndex out of range."}},
        {"QuickRemoveAt(3)", 4, 3, [](CoreArray& a) { a.QuickRemoveAt(3); },
         [](WorldArray& a) { a.QuickRemoveAt(3); }, {4, 3, "raise:"}, {4, 3, "log:Error:arrayIndex out of range."}},
        {"CopyTo short destination", 4, 3, [&](CoreArray& a) { a.CopyTo(two); },
         [&](WorldArray& a) { a.CopyTo(two); }, {4, 3, "raise:Array out of range."},
         {4, 3, "log:Error:arrayIndex out of range."}},
        {"CopyTo index at count", 4, 3, [&](CoreArray& a) { a.CopyTo(six, 3); },
         [&](WorldArray& a) { a.CopyTo(six, 3); }, {4, 3, "raise:Array out of range."},
         {4, 3, "log:Error:arrayIndex out of range."}},
        {"CopyTo index", 4, 3, [&](CoreArray& a) { a.CopyTo(six, 1); }, [&](WorldArray& a) { a.CopyTo(six, 1); },
         {4, 3, ""}, {4, 3, ""}},
    };
    for (auto& r : rows) {
        // A new pair for each row, so no capacity carries over.
        CoreArray core(r.initialCapacity);
        WorldArray world(r.initialCapacity);
        Fill(core, r.filled);
        Fill(world, r.filled);
        EXPECT_EQ(RunStep(r.core, core), r.coreExpected) << "core: " << r.point;
        EXPECT_EQ(RunStep(r.world, world), r.worldExpected) << "world: " << r.point;
    }
}

TEST(DynamicArrayCopies, WorldRemovalsKeepTheCoreSemantics) {
    WorldArray a;
    Fill(a, 4);
    // The last element fills the gap: 0, 1, 2, 3 becomes 0, 3, 2. RemoveAt below shifts instead
    // and keeps the order.
    a.QuickRemoveAt(1);
    EXPECT_EQ((std::vector<int>{a[0], a[1], a[2]}), (std::vector<int>{0, 3, 2}));
    a.RemoveAt(0);
    EXPECT_EQ((std::vector<int>{a[0], a[1]}), (std::vector<int>{3, 2}));
    // Index 2 is past the count of 2 but still readable, and the vacated slot holds 0, not the old
    // 2.
    EXPECT_EQ(a[2], 0);
    a.Clear();
    // Clear leaves capacity 0, so even index 0 throws here, although a bad RemoveAt on this
    // template only logs.
    EXPECT_THROW((void)a[0], OrvaneEngineCore::IndexOutOfRangeException);
}

TEST(WorldConcurrentQueue, SameContractAsTheCore) {
    OrvaneEngine::ConcurrentQueue<int> q;
    q.Enqueue(1);
    q.Enqueue(2);
    // The batch takes both queued items, so Count afterwards covers only what is enqueued later.
    auto& batch = q.Switch();
    EXPECT_EQ(batch.size(), 2u);
    EXPECT_EQ(q.Count(), 0);
}
