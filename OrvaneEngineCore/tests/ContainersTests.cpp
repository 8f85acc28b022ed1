/*
 * Pins down how the containers behave at their edges: how far storage grows, which order removals
 * leave, which calls raise and with what text, and when a result shares storage with its source.
 * Items flattens a container into a vector for comparison, and ErrorText turns an index error into
 * a string so that outcomes can be listed in a table. One test runs four producer threads against
 * a single consumer; the others stay on one thread.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "OrvaneEngineCore/Containers/ConcurrentQueue.h"
#include "OrvaneEngineCore/Containers/DynamicArray.h"
#include "OrvaneEngineCore/Containers/OVList.h"
#include "OrvaneEngineCore/Containers/OVQueue.h"
#include "OrvaneEngineCore/Containers/ReadonlyArray.h"

using namespace OrvaneEngineCore;

namespace {
template <typename T>
std::vector<T> Items(const DynamicArray<T>& a) {
    std::vector<T> out;
    for (int i = 0; i < a.Count(); ++i) out.push_back(a[i]);
    return out;
}
template <typename T>
std::vector<T> Items(const OVList<T>& l) {
    std::vector<T> out;
    for (const T& v : l) out.push_back(v);
    return out;
}
// Only an IndexOutOfRangeException is turned into text; another type passes through to GoogleTest
// and fails the test. A bare "out of range:" means the error was raised with an empty message.
template <typename F>
std::string ErrorText(F f) {
    try {
        f();
    } catch (const IndexOutOfRangeException& e) {
        return std::string("out of range:") + e.what();
    }
    return "no error";
}
}  // namespace

// ConcurrentQueue

TEST(ConcurrentQueue, SwitchHandsOverBatchesAndKeepsAPartlyDrainedOne) {
    ConcurrentQueue<int> q;
    q.Enqueue(1);
    q.Enqueue(2);
    q.Enqueue(3);
    EXPECT_EQ(q.Count(), 3);
    auto& batch = q.Switch();
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(std::vector<int>(batch.begin(), batch.end()), (std::vector<int>{1, 2, 3}));
    // The batch still holds 2 and 3, so the next Switch must return it again and leave 4 and 5
    // waiting. Once it has been emptied, the waiting items come out.
    batch.pop_front();
    q.Enqueue(4);
    q.Enqueue(5);
    auto& same = q.Switch();
    EXPECT_EQ(&same, &batch);
    EXPECT_EQ(std::vector<int>(same.begin(), same.end()), (std::vector<int>{2, 3}));
    same.clear();
    auto& next = q.Switch();
    EXPECT_EQ(std::vector<int>(next.begin(), next.end()), (std::vector<int>{4, 5}));
    // 4 and 5 sit undrained in the handed-over batch here, so Clear has to empty that batch too;
    // otherwise the next Switch would return it again.
    q.Clear();
    EXPECT_TRUE(q.Switch().empty());
}

TEST(ThreadedConcurrentQueue, BatchHandOffWithFourProducers) {
    constexpr int kProducers = 4, kPerProducer = 20000;
    ConcurrentQueue<std::pair<int, int>> q;
    std::atomic<int> done{0};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p)
        producers.emplace_back([&, p] {
            for (int i = 0; i < kPerProducer; ++i) q.Enqueue({p, i});
            done.fetch_add(1);
        });
    // Holds the number expected next from each producer. Order is checked per producer, since
    // items of different producers may interleave freely.
    std::vector<int> next(kProducers, 0);
    int received = 0;
    bool ordered = true;
    while (received < kProducers * kPerProducer) {
        auto& batch = q.Switch();
        while (!batch.empty()) {
            auto [p, i] = batch.front();
            batch.pop_front();
            ordered = ordered && i == next[p];
            next[p] = i + 1;
            ++received;
        }
        if (batch.empty() && done.load() < kProducers) std::this_thread::yield();
    }
    for (auto& t : producers) t.join();
    EXPECT_TRUE(ordered);
    EXPECT_EQ(received, kProducers * kPerProducer);
    EXPECT_EQ(q.Count(), 0);
}

// DynamicArray (core)

TEST(DynamicArray, GrowthOfAddAndAddRange) {
    DynamicArray<int> a;
    for (int i = 0; i < 4; ++i) a.Add(i);
    EXPECT_EQ(a.Capacity(), 4);
    a.Add(4);
    EXPECT_EQ(a.Capacity(), 8);

    DynamicArray<int> b;
    for (int i = 0; i < 3; ++i) b.Add(i);
    std::vector<int> ten(10, 7);
    b.AddRange(ten);
    // AddRange grows to just what is needed, 3 + 10 = 13, while Add doubles, 4 to 8 above.
    EXPECT_EQ(b.Capacity(), 13);
    EXPECT_EQ(b.Count(), 13);
}

TEST(DynamicArray, CapacityZeroGrowsToTheDefault) {
    // Doubling 0 would stay 0, so growth from here has to begin at DefaultCapacity.
    DynamicArray<int> a(0);
    a.Add(1);
    a.Add(2);
    EXPECT_EQ(a.Capacity(), DynamicArray<int>::DefaultCapacity);
    EXPECT_EQ(Items(a), (std::vector<int>{1, 2}));
}

TEST(DynamicArray, RemovalsAndPop) {
    std::vector<std::string> abcd{"a", "b", "c", "d"};
    DynamicArray<std::string> a;
    a.AddRange(abcd);
    a.RemoveAt(1);
    EXPECT_EQ(Items(a), (std::vector<std::string>{"a", "c", "d"}));
    EXPECT_EQ(a[3], "");  // the vacated slot is cleared and still readable

    DynamicArray<std::string> q;
    q.AddRange(abcd);
    q.QuickRemoveAt(1);
    EXPECT_EQ(Items(q), (std::vector<std::string>{"a", "d", "c"}));
    EXPECT_EQ(q.Pop(), "c");
    EXPECT_EQ(q.Count(), 2);

    DynamicArray<int> all;
    for (int i = 0; i < 6; ++i) all.Add(i);
    EXPECT_EQ(all.QuickRemoveAll([](int) { return true; }), 6);
    EXPECT_EQ(all.Count(), 0);
    // On an empty array Pop returns the default value, 0, and doesn't raise.
    EXPECT_EQ(all.Pop(), 0);

    DynamicArray<int> odd;
    for (int i = 0; i < 6; ++i) odd.Add(i);
    // Gaps are filled from the end, so the order changes. In a forward scan slot 1 first receives
    // 5, which is odd too, so a filled slot must be tested again before moving on; it then
    // receives 4, and 3 goes last, leaving 0, 4, 2.
    EXPECT_EQ(odd.QuickRemoveAll([](int v) { return v % 2 == 1; }), 3);
    EXPECT_EQ(Items(odd), (std::vector<int>{0, 4, 2}));
}

TEST(DynamicArray, ErrorTexts) {
    // Two elements in four slots: the indexer checks against the slots, so a[3] is accepted and
    // a[4] raises, whereas QuickRemoveAt(2) is checked against the count.
    DynamicArray<int> a;
    a.Add(1);
    a.Add(2);
    // For two elements a destination of size 2 is refused and one of size 4 accepted, so an exact
    // fit isn't enough for CopyTo.
    std::vector<int> shortDest(2), longDest(4);
    struct Case {
        const char* what;
        std::function<void()> call;
        std::string expected;
    } cases[] = {
        {"RemoveAt(-1)", [&] { a.RemoveAt(-1); }, "out of range:Array out of range."},
        {"Remove(absent)", [&] { a.Remove(9); }, "out of range:Array out of range."},
        {"QuickRemoveAt(2)", [&] { a.QuickRemoveAt(2); }, "out of range:"},
        {"QuickRemove(absent)", [&] { a.QuickRemove(9); }, "out of range:"},
        {"indexer beyond storage", [&] { (void)a[4]; }, "out of range:"},
        {"indexer beyond count", [&] { a[3] = 5; }, "no error"},
        {"CopyTo short", [&] { a.CopyTo(shortDest); }, "out of range:Array out of range."},
        {"CopyTo", [&] { a.CopyTo(longDest); }, "no error"},
        {"CopyTo index at count", [&] { a.CopyTo(longDest, 2); }, "out of range:Array out of range."},
        {"CopyTo index short", [&] { a.CopyTo(shortDest, 1); }, "out of range:Array out of range."},
    };
    for (auto& c : cases) EXPECT_EQ(ErrorText(c.call), c.expected) << c.what;
    EXPECT_EQ(a.Count(), 2);
    EXPECT_EQ(longDest[0], 1);
    EXPECT_EQ(longDest[1], 2);
}

// ReadonlyArray

TEST(ReadonlyArray, WrapsTheSourceAndCopiesOnToArray) {
    auto source = std::make_shared<std::vector<int>>(std::vector<int>{1, 2, 3});
    ReadonlyArray<int> view(source);
    (*source)[0] = 9;
    EXPECT_EQ(view[0], 9);
    auto copy = view.ToArray();
    (*source)[1] = 8;
    EXPECT_EQ(copy[1], 2);
    EXPECT_EQ(view.Length(), 3);
    EXPECT_EQ(ReadonlyArray<int>(nullptr).Length(), 0);
    EXPECT_FALSE(ReadonlyArray<int>::Empty().SameArray(ReadonlyArray<int>::Empty()));
    EXPECT_THROW((void)view[3], IndexOutOfRangeException);
}

// OVList

TEST(OVList, GrowthInsertRemoveAndToArray) {
    OVList<int> l;
    // No storage exists before the first Add, which brings 32 slots; the 33rd item doubles them to
    // 64.
    EXPECT_EQ(l.ToArray(), nullptr);
    l.Add(0);
    EXPECT_EQ(l.Capacity(), 32);
    for (int i = 1; i < 33; ++i) l.Add(i);
    EXPECT_EQ(l.Capacity(), 64);

    OVList<std::string> s;
    s.Add("a");
    s.Add("b");
    s.Add("c");
    // An index past the end appends, and RemoveAt(7) below is ignored, so neither raises.
    s.Insert(5, "x");
    s.Insert(1, "y");
    EXPECT_EQ(Items(s), (std::vector<std::string>{"a", "y", "b", "c", "x"}));
    s.RemoveAt(7);
    EXPECT_EQ(s.Size(), 5);
    EXPECT_TRUE(s.Remove("y"));
    EXPECT_FALSE(s.Remove("q"));
    EXPECT_EQ(s.IndexOf("c"), 2);
    auto storage = s.ToArray();
    ASSERT_NE(storage, nullptr);
    // ToArray trims the storage to the four remaining items. A second call finds nothing to trim
    // and returns the same pointer.
    EXPECT_EQ(storage->size(), 4u);
    EXPECT_EQ(s.ToArray(), storage);  // the list's own storage
}

// A null pointer counts as an empty item. IndexOf and Contains pass over it while Remove finds it,
// so a false Contains doesn't mean that Remove has nothing to take out.
TEST(OVList, EmptyItemsAreSkippedByIndexOfButMatchedByRemove) {
    OVList<std::shared_ptr<int>> l;
    l.Add(nullptr);
    EXPECT_EQ(l.IndexOf(nullptr), -1);
    EXPECT_FALSE(l.Contains(nullptr));
    EXPECT_TRUE(l.Remove(nullptr));
}

TEST(OVList, SortIsStableBubbleSortOnAdjacentPairs) {
    struct Item {
        int key;
        char tag;
        bool operator==(const Item&) const = default;
    };
    OVList<Item> l;
    for (Item i : {Item{3, 'a'}, {1, 'b'}, {2, 'c'}, {1, 'd'}, {3, 'e'}, {0, 'f'}}) l.Add(i);
    // Items with equal keys keep their order of insertion: b before d (key 1), a before e (key 3).
    // The comparer's sign comes from a subtraction, which suits small keys; far-apart values could
    // overflow an int.
    l.Sort([](const Item& a, const Item& b) { return a.key - b.key; });
    std::string order;
    for (const Item& i : l) order += i.tag;
    EXPECT_EQ(order, "fbdcae");

    OVList<int> small;
    for (int v : {3, 1, 2}) small.Add(v);
    small.Sort([](int a, int b) { return a - b; });
    EXPECT_EQ(Items(small), (std::vector<int>{1, 2, 3}));
}

TEST(OVList, ACountBeyondTheStorageRaisesInsteadOfReadingPastIt) {
    OVList<int> l;
    l.Add(1);
    // 40 exceeds the 32 slots of the first allocation, so Add and iteration both run into the
    // storage check.
    l.Size(40);  // stored unchecked
    EXPECT_EQ(l.Size(), 40);
    EXPECT_THROW(l.Add(2), IndexOutOfRangeException);
    EXPECT_THROW(for (int v : l) (void)v, IndexOutOfRangeException);
    l.Size(1);
    EXPECT_EQ(Items(l), std::vector<int>{1});
}

TEST(OVList, EnumeratorIsLiveAndCannotReset) {
    OVList<int> l;
    l.Add(1);
    l.Add(2);
    auto e = l.GetEnumerator();
    ASSERT_TRUE(e.MoveNext());
    l.Add(3);
    int seen = 1;
    while (e.MoveNext()) ++seen;
    EXPECT_EQ(seen, 3);
    EXPECT_THROW(e.Reset(), NotSupportedException);
}

// OVQueue

TEST(OVQueue, ErrorsAndNodeReuse) {
    OVQueue<int> q;
    EXPECT_EQ(ErrorText([&] { q.Dequeue(); }), "out of range:队列为空");
    EXPECT_EQ(ErrorText([&] { (void)q.Peek(); }), "out of range:队列为空");
    EXPECT_EQ(ErrorText([&] { q.DequeueNode(); }), "out of range:队列为空");
    EXPECT_EQ(ErrorText([&] { q.EnqueueNode(nullptr); }), "out of range:OVQueueNode<T>为空");
    EXPECT_EQ(q.Count(), 0);

    for (int i = 1; i <= 3; ++i) q.Enqueue(i);
    auto node = q.DequeueNode();
    EXPECT_EQ(node->data, 1);
    EXPECT_NE(node->next, nullptr);  // left as it was
    // Appending must reset next: with the stale link to 2 kept, the chain would close into a ring
    // 1, 2, 3, 1. The order is now 2, 3, 1.
    q.EnqueueNode(node);
    EXPECT_EQ(node->next, nullptr);
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(q.Peek(), 2);
    EXPECT_EQ(q.Dequeue(), 2);
    EXPECT_EQ(q.Dequeue(), 3);
    EXPECT_EQ(q.DequeueNode(), node);
    EXPECT_EQ(q.Count(), 0);
    EXPECT_THROW(q.Dequeue(), IndexOutOfRangeException);
}

TEST(OVQueue, LongChainsClearWithoutRecursion) {
    // If each node released its successor from its own destructor, letting go of the chain at the
    // end of the test would nest about 200000 calls and could exhaust the stack.
    OVQueue<int> q;
    for (int i = 0; i < 200000; ++i) q.Enqueue(i);
    auto first = q.DequeueNode();  // keeps a stale link into the queue
    first.reset();                 // must not unlink the queue's own nodes
    EXPECT_EQ(q.Peek(), 1);
    EXPECT_EQ(q.Count(), 199999);
}

TEST(ReadonlyArray, KnownToTheTypeRegistry) {
    const auto& ref = Platform::Reflect::RefOf<ReadonlyArray<int>>();
    EXPECT_EQ(ref.kind, Platform::Reflect::Kind::ReadonlyArray);
    ASSERT_NE(ref.element, nullptr);
    EXPECT_EQ(ref.element->kind, Platform::Reflect::Kind::Int32);
}
