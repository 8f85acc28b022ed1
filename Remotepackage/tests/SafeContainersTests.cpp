/*
 * Exercises the lock-guarded list and dictionary from one thread and from several. Looping over
 * either container walks a snapshot borrowed from a global pool for that copy type, and the
 * snapshot returns to the pool when the enumerator is destroyed. The tests check that snapshots
 * are independent of later changes, come back cleared, and stay whole while other threads write. A
 * table of cases pins results, error texts and the state left behind, then takes the lock from a
 * second thread. Pool counts are shared by the whole process, so the element types used in a test
 * matter.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Threads/Log.h"
#include "Platform/Threads/StackTrace.h"
#include "Remotepackage/Base/SafeOperateDict.h"
#include "Remotepackage/Base/SafeOperateList.h"

using namespace Remotepackage;
using namespace std::chrono_literals;

namespace {

std::string Text(const SafeOperateList<std::string>& list) {
    std::string out;
    for (const auto& item : list) out += item;
    return out;
}

// Entries come out in key order, so a dictionary with b added before a still prints as "a=1,b=2".
// The comma is written only once the text is no longer empty.
std::string Text(const SafeOperateDict<std::string, int>& dict) {
    std::string out;
    for (const auto& [key, value] : dict) out += (out.empty() ? "" : ",") + key + "=" + std::to_string(value);
    return out;
}

std::string Text(const SafeOperateList<int>& list) {
    std::string out;
    for (int item : list) out += (out.empty() ? "" : ",") + std::to_string(item);
    return out;
}

// Element types of their own, so each test starts with empty global pools of copies.
struct Probe {
    int v = 0;
    bool operator==(const Probe&) const = default;
    auto operator<=>(const Probe&) const = default;
};
// Inherits the comparisons of Probe, so it can be ordered as a dictionary key without operators of
// its own.
struct OtherProbe : Probe {};

}  // namespace

TEST(SafeOperateContainers, ALoopWalksTheItemsItStartedWithWhileItsBodyChangesTheContainer) {
    SafeOperateList<std::string> list{"P", "Q", "R"};
    std::string visited;
    for (const auto& item : list) {
        visited += item;
        if (item == "P") {
            // Q is removed before the loop reaches it and S is added behind R, yet the walk still
            // gives P, Q, R. Only the next loop, inside Text, sees P, R, S.
            list.Remove("Q");
            list.Add("S");
        }
    }
    EXPECT_EQ(visited, "PQR");
    EXPECT_EQ(Text(list), "PRS");

    SafeOperateDict<std::string, int> dict(std::vector<std::pair<std::string, int>>{{"P", 1}, {"Q", 2}, {"R", 3}});
    visited.clear();
    for (const auto& [key, value] : dict) {
        visited += key;
        if (key == "P") {
            dict.Remove("Q");
            dict.Add("S", 4);
        }
    }
    EXPECT_EQ(visited, "PQR");
    EXPECT_EQ(Text(dict), "P=1,R=3,S=4");
}

// Overlapping, broken-off and thrown-out-of enumerations all hand their copies back, cleared.
template <typename Container, typename Copy>
void CheckCopiesGoBack(const Container& container, std::size_t size) {
    auto& pool = SimpleObjectPool<Copy>::Global();
    Platform::LogCapture capture;
    // The counts below are absolute, so a copy type already enumerated in this process would fail
    // here. The assertion leaves only this helper, not the calling test.
    ASSERT_EQ(pool.IdleCount(), 0u);
    {
        auto first = container.GetEnumerator();
        auto second = container.GetEnumerator();
        // Two enumerators alive at once must not share a copy, or finishing one would clear the
        // items under the other.
        ASSERT_NE(first.Snapshot(), second.Snapshot());
        EXPECT_EQ(first.Snapshot()->size(), size);
        EXPECT_EQ(pool.IdleCount(), 0u);
        int steps = 0;
        while (first.MoveNext()) ++steps;
        first.Reset();  // single pass: no restart
        EXPECT_FALSE(first.MoveNext());
        EXPECT_EQ(steps, static_cast<int>(size));
    }
    // Both enumerators end with the block above, so two copies are now idle.
    EXPECT_EQ(pool.IdleCount(), 2u);

    for ([[maybe_unused]] const auto& item : container) {
        // The loop takes one of the two idle copies instead of making a third, and the break hands
        // it back.
        EXPECT_EQ(pool.IdleCount(), 1u);
        break;
    }
    EXPECT_EQ(pool.IdleCount(), 2u);
    EXPECT_THROW(
        {
            for ([[maybe_unused]] const auto& item : container) throw std::runtime_error("body");
        },
        std::runtime_error);
    EXPECT_EQ(pool.IdleCount(), 2u);

    // Taking both idle copies out lets each be checked for leftover items; they are recycled
    // afterwards, so the pool ends as it was.
    auto a = pool.Spwan(), b = pool.Spwan();
    EXPECT_TRUE(a->empty());
    EXPECT_TRUE(b->empty());
    pool.Recycle(a);
    pool.Recycle(b);
    EXPECT_EQ(capture.Count(Platform::LogType::Error), 0u);
}

TEST(SafeOperateContainers, EveryEnumerationGetsItsOwnCopyAndReturnsIt) {
    SafeOperateList<Probe> list{{1}, {2}, {3}};
    CheckCopiesGoBack<SafeOperateList<Probe>, Platform::List<Probe>>(list, 3);
    SafeOperateDict<OtherProbe, int> dict;
    // The outer braces build the derived type and the inner ones its Probe base.
    dict.Add(OtherProbe{{1}}, 1);
    dict.Add(OtherProbe{{2}}, 2);
    CheckCopiesGoBack<SafeOperateDict<OtherProbe, int>, SafeOperateDict<OtherProbe, int>::Map>(dict, 2);
}

// Runs each case from the same start, a=1 and 1,2,3, and compares both the outcome and what is
// left in the containers. RemoveAll predicates call back into the same list: with three items, x
// >= 2 removes 2 and 3 and returns 2. A predicate that adds is stopped after its first call, which
// leaves 1,2,3,1.
TEST(SafeOperateContainers, ContractsAndErrorsLeaveTheLockFree) {
    SafeOperateDict<std::string, int> dict;
    SafeOperateList<int> list;
    struct Case {
        const char* name;
        std::function<std::string()> run;
        std::string result;  // the result, or the error's type and text
        std::string after;   // the dict, then "|" and the list
    };
    // A bool is promoted to int here, so false appears as "0" in the expected results.
    auto str = [](auto v) { return std::to_string(v); };
    // Shared by the four cases with a bad index, and spelled exactly as the catch block below
    // joins type name and message.
    const std::string outOfRange =
        "Remotepackage::ArgumentOutOfRangeException: Index was out of range. Must be non-negative and less than the "
        "size of the collection. (Parameter 'index')";
    // The lambdas hold references to dict and list, so they act on the state reset just before
    // each run. The comma expressions let a call without a result still yield "ok".
    const std::vector<Case> cases = {
        {"indexer read", [&] { return str(dict["a"]); }, "1", "a=1|1,2,3"},
        {"indexer read of a missing key", [&] { return str(dict["z"]); },
         "Remotepackage::KeyNotFoundException: The given key was not present in the dictionary.", "a=1|1,2,3"},
        {"indexer write inserts and replaces",
         [&] {
             dict.Set("b", 2);
             dict.Set("a", 5);
             return std::string("ok");
         },
         "ok", "a=5,b=2|1,2,3"},
        {"Add of a present key", [&] { return dict.Add("a", 7), std::string("ok"); },
         "Remotepackage::ArgumentException: An item with the same key has already been added.", "a=1|1,2,3"},
        {"TryAdd replaces, a following Add fails",
         [&] {
             // TryAdd overwrites 1 with 9. The Add that follows finds the key and throws, leaving
             // 9 in place.
             dict.TryAdd("a", 9);
             dict.Add("a", 10);
             return std::string("ok");
         },
         "Remotepackage::ArgumentException: An item with the same key has already been added.", "a=9|1,2,3"},
        {"Remove of a missing key", [&] { return str(dict.Remove("z")); }, "0", "a=1|1,2,3"},
        {"TryGetValue of a missing key",
         [&] {
             // Starting from 42 shows that a miss resets the output to 0 and does not leave it
             // alone.
             int v = 42;
             bool found = dict.TryGetValue("z", v);
             return str(found) + "," + str(v);
         },
         "0,0", "a=1|1,2,3"},
        {"list indexer write", [&] { return list.Set(1, 7), std::string("ok"); }, "ok", "a=1|1,7,3"},
        {"list read below 0", [&] { return str(list[-1]); }, outOfRange, "a=1|1,2,3"},
        {"list read at count", [&] { return str(list.Get(3)); }, outOfRange, "a=1|1,2,3"},
        {"list write at count", [&] { return list.Set(3, 0), std::string("ok"); }, outOfRange, "a=1|1,2,3"},
        {"RemoveAt at count", [&] { return list.RemoveAt(3), std::string("ok"); }, outOfRange, "a=1|1,2,3"},
        {"Insert at count appends, past it fails",
         [&] {
             // Index 3 equals the count, so 4 is appended. The count is then 4, so index 5 is out
             // of bounds and the earlier append stays.
             list.Insert(3, 4);
             list.Insert(5, 5);
             return std::string("ok");
         },
         "Remotepackage::ArgumentOutOfRangeException: Index must be within the bounds of the List. (Parameter 'index')",
         "a=1|1,2,3,4"},
        {"InsertRange and RemoveRange",
         [&] {
             // 1,2,3 becomes 1,8,9,2,3, and dropping two items from index 0 leaves 9,2,3.
             list.InsertRange(1, std::vector<int>{8, 9});
             list.RemoveRange(0, 2);
             return str(list.Count());
         },
         "3", "a=1|9,2,3"},
        {"RemoveRange past the end",
         [&] { return list.RemoveRange(1, 3), std::string("ok"); },
         "Remotepackage::ArgumentException: Offset and length were out of bounds for the array or count is greater "
         "than the number of elements from index to the end of the source collection.",
         "a=1|1,2,3"},
        {"RemoveRange with a negative count", [&] { return list.RemoveRange(0, -1), std::string("ok"); },
         "Remotepackage::ArgumentOutOfRangeException: Non-negative number required. (Parameter 'count')", "a=1|1,2,3"},
        {"Remove of a missing item", [&] { return str(list.Remove(9)); }, "0", "a=1|1,2,3"},
        {"RemoveAll whose predicate reads the list again",
         [&] { return str(list.RemoveAll([&](int x) { return x >= list.Count() - 1 && list.Contains(x); })); }, "2",
         "a=1|1"},
        {"RemoveAll whose predicate changes the list",
         [&] { return str(list.RemoveAll([&](int x) { return list.Add(x), true; })); },
         "Remotepackage::InvalidOperationException: Collection was modified; enumeration operation may not execute.",
         "a=1|1,2,3,1"},
        {"AddRange from another lock-guarded list",
         [&] {
             SafeOperateList<int> other{4, 5};
             list.AddRange(other);
             // Appending the list to itself must add the five items it held at the start and then
             // stop, without blocking on its own lock.
             list.AddRange(list);
             return str(list.IndexOf(5));
         },
         "4", "a=1|1,2,3,4,5,1,2,3,4,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        dict.Clear();
        dict.Add("a", 1);
        list.Clear();
        list.AddRange(std::vector<int>{1, 2, 3});
        std::string result;
        try {
            result = c.run();
        } catch (const std::exception& e) {
            // A thrown error becomes text in the same form as a normal result, so one comparison
            // serves both kinds of case.
            result = Platform::ErrorTypeName(e) + ": " + e.what();
        }
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(Text(dict) + "|" + Text(list), c.after);
        // The counts are read on another thread because a lock that its owner may take again would
        // hide a missed release from this one.
        auto other = std::async(std::launch::async, [&] { return dict.Count() + list.Count(); });
        EXPECT_EQ(other.wait_for(60s), std::future_status::ready);
    }
}

TEST(SafeOperateContainers, ConstructorsCopyAndCheckTheirArguments) {
    SafeOperateList<int> fromSequence(std::vector<int>{3, 4});
    SafeOperateList<int> copy(fromSequence);
    // Changing the source after the copy shows that the two lists do not share storage.
    fromSequence.Add(5);
    EXPECT_EQ(Text(copy), "3,4");
    SafeOperateList<long> widened(copy);  // any sequence, another lock-guarded list too
    EXPECT_EQ(widened.IndexOf(4L), 1);
    EXPECT_THROW(SafeOperateList<int>(-1), ArgumentOutOfRangeException);
    // A single integer is a capacity and not a number of elements, so the list starts empty; a
    // negative one is rejected.
    EXPECT_EQ(SafeOperateList<int>(16).Count(), 0);

    // A comparer defines key equality: a copy under a case-blind one finds "A" and "a" the same.
    struct CaseBlind {
        // This is a less-than order, and two keys are equal when neither sorts before the other,
        // as with "A" and "a".
        bool operator()(const std::string& a, const std::string& b) const {
            return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(),
                                                [](char x, char y) { return std::tolower(x) < std::tolower(y); });
        }
    };
    std::map<std::string, int> source{{"A", 1}, {"b", 2}};
    SafeOperateDict<std::string, int, CaseBlind> blind(source, CaseBlind{});
    EXPECT_TRUE(blind.ContainsKey("a"));
    // The source map tells "A" from "a" by its own order, but they clash under CaseBlind, and the
    // constructor throws instead of dropping one. The extra parentheses keep the template commas
    // from splitting the macro's arguments.
    EXPECT_THROW((SafeOperateDict<std::string, int, CaseBlind>(std::map<std::string, int>{{"A", 1}, {"a", 2}})),
                 ArgumentException);
    SafeOperateDict<std::string, int, CaseBlind> copied(blind);
    // Keys and values come out in the same order, so equal positions belong together.
    EXPECT_EQ(copied.Keys(), (std::vector<std::string>{"A", "b"}));
    EXPECT_EQ(copied.Values(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(copied.ContainsValue(2));
    EXPECT_THROW((SafeOperateDict<std::string, int>(-1)), ArgumentOutOfRangeException);
}

// Writers change both containers while readers loop over them on several threads; every copy a
// reader sees is whole: each writer's items in the order written, each value paired with its key.
TEST(ThreadedSafeContainers, LoopsOnSeveralThreadsWhileOtherThreadsChangeTheContainers) {
    SafeOperateList<int> list;
    SafeOperateDict<int, int> dict;
    Platform::LogCapture capture;
    constexpr int kWriters = 4, kReaders = 4, kSteps = 3000;
    std::atomic<int> writersLeft{kWriters};
    std::atomic<int> badCopies{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&, w] {
            for (int i = 0; i < kSteps; ++i) {
                // The writer sits in the millions and the step below it: writer 2 at step 7 stores
                // 2000007. With kSteps under 1000000 the ranges cannot overlap.
                int value = w * 1000000 + i;
                list.Add(value);
                dict.Set(value, value * 2);
                if (i >= 2) {  // the list stays short, so the loops turn over fast
                    if (i % 10 == 0) list.RemoveAll([&](int x) { return x == value - 2; });
                    else list.Remove(value - 2);
                    dict.Remove(value - 2);
                }
                if (i % 50 == 0) {
                    // Twins use writer numbers 4 to 7, apart from the plain values, so removing
                    // value - 2 never hits them.
                    int twin = (w + kWriters) * 1000000 + i;
                    list.AddRange(std::vector<int>{twin, twin});
                    // Removes whatever is first, perhaps another writer's item, so a later Remove
                    // may find nothing. Index 0 exists because twins are added two at a time and
                    // leave only here, one at a time.
                    list.RemoveRange(0, 1);
                }
            }
            --writersLeft;
        });
    for (int r = 0; r < kReaders; ++r)
        threads.emplace_back([&] {
            while (writersLeft > 0) {
                // One slot for each writer number, the twin numbers included; -1 lets step 0 pass
                // as the first value seen.
                std::vector<int> last(2 * kWriters, -1);
                for (int x : list) {
                    int w = x / 1000000, i = x % 1000000;
                    // Writers append at the end, so steps of one writer must not go down within a
                    // copy. Equal steps are allowed because twins come in pairs.
                    if (i < last[w]) ++badCopies;
                    last[w] = i;
                }
                for (const auto& [key, value] : dict)
                    if (value != key * 2) ++badCopies;
            }
        });
    // The threads refer to local variables, so they must finish before the results are read and
    // before the function returns.
    for (auto& t : threads) t.join();
    EXPECT_EQ(badCopies, 0);
    EXPECT_EQ(capture.Count(Platform::LogType::Error), 0u);
    // A reader holds one list copy at a time, so reuse keeps the pool within the number of
    // readers, however many loops they ran.
    EXPECT_LE(SimpleObjectPool<Platform::List<int>>::Global().IdleCount(), static_cast<std::size_t>(kReaders));
}
