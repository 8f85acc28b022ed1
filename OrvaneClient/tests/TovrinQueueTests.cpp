// The asset layer's linked queue: order, its two errors, moving nodes between queues, and long
// chains taken down without one call level per node.
#include <gtest/gtest.h>

#include <string>

#include "OrvaneClient/Assets/TovrinQueue.h"

namespace {

using AssetBundleManager::TovrinQueue;
using OrvaneEngineCore::IndexOutOfRangeException;

template <typename F>
std::string ErrorOf(F f) {
    try {
        f();
    } catch (const IndexOutOfRangeException& e) {
        return e.what();
    }
    return "no error";
}

TEST(TovrinQueue, FirstInFirstOutAndTheEmptyErrors) {
    TovrinQueue<std::string> q;
    for (const char* s : {"a", "b", "c"}) q.Enqueue(s);
    EXPECT_EQ(q.Count(), 3);
    EXPECT_EQ(q.Peek(), "a");
    EXPECT_EQ(q.Dequeue(), "a");
    EXPECT_EQ(q.Dequeue(), "b");
    EXPECT_EQ(q.Dequeue(), "c");
    EXPECT_EQ(q.Count(), 0);
    EXPECT_EQ(ErrorOf([&] { q.Dequeue(); }), "队列为空");
    EXPECT_EQ(ErrorOf([&] { q.Peek(); }), "队列为空");
    EXPECT_EQ(ErrorOf([&] { q.DequeueNode(); }), "队列为空");
    EXPECT_EQ(ErrorOf([&] { q.EnqueueNode(nullptr); }), "TovrinQueueNode<T>为空");

    // Emptied by Dequeue or by Clear, the next item is head and tail at once.
    for (bool clear : {false, true}) {
        q.Enqueue("x");
        q.Enqueue("y");
        if (clear) {
            q.Clear();
        } else {
            q.Dequeue();
            q.Dequeue();
        }
        EXPECT_EQ(q.Count(), 0);
        q.Enqueue("d");
        q.Enqueue("e");  // appended after "d": the tail was "d"
        EXPECT_EQ(q.Dequeue(), "d");
        EXPECT_EQ(q.Dequeue(), "e");
        EXPECT_EQ(q.Count(), 0);
    }
}

TEST(TovrinQueue, AMovedNodeArrivesAloneAndIsTheSameNode) {
    TovrinQueue<int> from, to;
    for (int i = 1; i <= 3; ++i) from.Enqueue(i);
    to.Enqueue(10);
    auto node = from.DequeueNode();
    ASSERT_TRUE(node->Next());  // its link is left as it was
    EXPECT_EQ(node->Next()->Data(), 2);
    to.EnqueueNode(node);
    EXPECT_FALSE(node->Next());
    EXPECT_EQ(to.Count(), 2);
    EXPECT_EQ(from.Count(), 2);
    EXPECT_EQ(to.Dequeue(), 10);
    EXPECT_EQ(to.DequeueNode(), node);
    EXPECT_EQ(to.Count(), 0);
    EXPECT_EQ(from.Dequeue(), 2);
    EXPECT_EQ(from.Dequeue(), 3);
}

TEST(TovrinQueue, AMillionNodesClearAndDieWithoutDeepRecursion) {
    constexpr int n = 1'000'000;
    TovrinQueue<int> q;
    for (int i = 0; i < n; ++i) q.Enqueue(i);
    q.Clear();
    EXPECT_EQ(q.Count(), 0);

    // Destroyed full, while a taken node still links into the chain and outlives the queue.
    TovrinQueue<int>::Node taken;
    {
        TovrinQueue<int> full;
        for (int i = 0; i < n; ++i) full.Enqueue(i);
        taken = full.DequeueNode();
    }
    EXPECT_EQ(taken->Data(), 0);
    ASSERT_TRUE(taken->Next());  // its own link stays; the queue unlinked the rest
    EXPECT_EQ(taken->Next()->Data(), 1);
    EXPECT_FALSE(taken->Next()->Next());

    // A chain a caller alone holds goes when its first node goes.
    TovrinQueue<int> chain;
    for (int i = 0; i < n; ++i) chain.Enqueue(i);
    taken = chain.DequeueNode();
    for (int i = 1; i < n; ++i) chain.DequeueNode();  // the queue lets go; the links stay
    EXPECT_EQ(chain.Count(), 0);
    taken.reset();
}

}  // namespace
