/*
 * Tests the quad tree in two ways: a long random run compared with a plain scan over the live
 * items, and small layouts that fix single rules for splitting, merging, edges, filters and
 * cleared items. Items are owned by the tests; the tree links them through Owner and ListHandle,
 * and ExpectInvariants recounts the whole tree to check those links. A moved item needs its
 * Position set and then Update, and emptied branches are merged only when Refresh runs.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Spatial/QuadTree.h"

using namespace OrvaneEngineCore;

namespace {

// Counts, owners and handles of every node; returns the number of items found.
int CheckNode(const QuadTreeNode* node, std::string& error) {
    // ListHandle has to equal the item's index in its owner's list, so a removal that shifts or
    // swaps items must renumber those it moves. Faults are collected as text and not asserted, so
    // one run reports them for the whole tree.
    const auto& items = node->Objects();
    for (int i = 0; i < items.Count(); ++i) {
        if (items[i]->Owner != node) error += "owner mismatch; ";
        if (items[i]->ListHandle != i) error += "handle mismatch; ";
    }
    if (node->IsSplitted() && items.Count() != 0) error += "split node holds items; ";
    if (node->Level() > QuadTree::MaxQuadTreeLevel - 1) error += "too deep; ";
    int sum = items.Count();
    // Children exist as a full set of four or not at all, so testing the first is enough.
    if (node->Child(0)) {
        for (int c = 0; c < 4; ++c) {
            const QuadTreeNode* child = node->Child(c);
            if (child->Parent() != node || child->Level() != node->Level() + 1) error += "bad child link; ";
            int n = CheckNode(child, error);
            // The recount from the leaves is held against the count stored in the node. The root
            // has no parent to do this, so ExpectInvariants checks it.
            if (n != child->AllCount()) error += "count mismatch; ";
            sum += n;
        }
    }
    return sum;
}

void ExpectInvariants(const QuadTree& tree, int live) {
    std::string error;
    int n = CheckNode(tree.Root(), error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(n, live);
    EXPECT_EQ(tree.Root()->AllCount(), live);
}

struct Item : QuadTreeObject {
    int id = 0;
};

// Query results come in tree order, which callers can't rely on, so they are compared as sets.
std::set<const QuadTreeObject*> AsSet(const std::vector<QuadTreeObject*>& v) { return {v.begin(), v.end()}; }

}  // namespace

TEST(CoreQuadTree, MatchesBruteForceOverRandomOperations) {
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> coord(0, 1000);
    std::uniform_int_distribution<int> op(0, 9);
    // Clusters make deep subtrees; a few points sit on centre lines and edges.
    auto position = [&]() -> OVVector2d {
        // Of ten draws, one lies on the vertical centre line, one falls in a 1 x 1 square at (250,
        // 250), one lies on the left edge, and the others spread over the area.
        switch (op(rng)) {
            case 0: return {500, coord(rng)};
            case 1: return {250 + coord(rng) * 0.001, 250 + coord(rng) * 0.001};
            case 2: return {0, coord(rng)};
            default: return {coord(rng), coord(rng)};
        }
    };
    QuadTree tree(0, 0, 1000, 1000);
    std::vector<std::unique_ptr<Item>> items;
    std::vector<Item*> live;
    for (int i = 0; i < 600; ++i) {
        auto item = std::make_unique<Item>();
        item->id = i;
        // The masks cycle through 1, 2 and 4, so a query mask from 1 to 7 picks any mix of the
        // three groups.
        item->Mask = 1LL << (i % 3);
        items.push_back(std::move(item));
    }
    int next = 0;
    for (int step = 0; step < 3000; ++step) {
        int kind = op(rng);
        // Kinds 0 to 3 insert, 4 and 5 remove, 6 and 7 move, 8 and 9 query. Once all 600 items
        // have been used, kinds 0 to 3 fall through to removal, so the run also shrinks the tree
        // again.
        if ((kind < 4 || live.empty()) && next < static_cast<int>(items.size())) {
            Item* it = items[next++].get();
            it->Position = position();
            tree.Insert(it);
            live.push_back(it);
        } else if (kind < 6 && !live.empty()) {
            size_t k = std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng);
            tree.Remove(live[k]);
            // Removal must reset both links, as they mark the item as free to be inserted again.
            EXPECT_EQ(live[k]->Owner, nullptr);
            EXPECT_EQ(live[k]->ListHandle, -1);
            live.erase(live.begin() + static_cast<long>(k));
        } else if (kind < 8 && !live.empty()) {
            Item* it = live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng)];
            // The tree doesn't notice the new position by itself; until Update runs, the item
            // still sits in the node of its old one.
            it->Position = position();
            tree.Update(it);
        } else {
            int64_t mask = std::uniform_int_distribution<int>(1, 7)(rng);
            auto filter = [](QuadTreeObject* o) { return static_cast<Item*>(o)->id % 5 != 0; };
            CircleQueryObject circle;
            circle.Set(coord(rng), coord(rng), coord(rng) * 0.3);
            OBBQueryObject obb;
            obb.Set(coord(rng), coord(rng), coord(rng), coord(rng) * 0.5, coord(rng) * 0.2);
            for (IQueryObject* q : {static_cast<IQueryObject*>(&circle), static_cast<IQueryObject*>(&obb)}) {
                std::vector<QuadTreeObject*> got;
                tree.Query(*q, got, mask, filter);
                std::set<const QuadTreeObject*> want;
                for (Item* it : live)
                    if ((it->Mask & mask) && q->ObjectIntersect(*it) && filter(it)) want.insert(it);
                // The set drops duplicates, so the sizes are compared first: an item reported
                // twice would otherwise pass.
                ASSERT_EQ(got.size(), want.size()) << "step " << step;
                EXPECT_EQ(AsSet(got), want);
            }
            if (!live.empty()) {
                Item* me = live[std::uniform_int_distribution<size_t>(0, live.size() - 1)(rng)];
                // The limit is a squared distance: 2500 means 50 units. Kind 8 searches without a
                // limit.
                double limit = kind == 8 ? std::numeric_limits<double>::infinity() : 2500.0;
                QuadTreeObject* found = tree.QueryNearestNeighbor(me, mask, filter, limit);
                double best = limit;
                for (Item* it : live)
                    if (it != me && (it->Mask & mask) && filter(it)) best = std::min(best, it->Position.DistanceSquared(me->Position));
                // Only a strictly closer item lowers best, so a value still equal to the limit
                // means that nothing qualified, with or without a finite limit.
                if (best == limit) {
                    EXPECT_EQ(found, nullptr);
                } else {
                    ASSERT_NE(found, nullptr);
                    // Two items can be equally near, so the distance is compared and not the
                    // pointer. Both sides make the same call, which allows exact equality.
                    EXPECT_EQ(found->Position.DistanceSquared(me->Position), best);
                }
            }
        }
        // Refreshing only now and then lets the queries in between run on a tree whose merges are
        // still waiting.
        if (step % 7 == 0) {
            tree.Refresh();
            ExpectInvariants(tree, static_cast<int>(live.size()));
        }
    }
    tree.Refresh();
    ExpectInvariants(tree, static_cast<int>(live.size()));
}

TEST(CoreQuadTree, SplitsAtTheThirtyThirdAndStopsAtTheDeepestLevel) {
    QuadTree tree(0, 0, 64, 64);
    std::vector<std::unique_ptr<QuadTreeObject>> items;
    for (int i = 0; i < 33; ++i) {
        items.push_back(std::make_unique<QuadTreeObject>());
        // Columns at 1, 9 to 57 and rows at 1, 13 to 49 share the 33 items out as 12, 12, 5 and 4
        // per quadrant, so one split is enough and each owner is a direct child of the root.
        items.back()->Position = {1.0 + (i % 8) * 8, 1.0 + (i / 8) * 12};
    }
    for (int i = 0; i < 32; ++i) tree.Insert(items[i].get());
    EXPECT_FALSE(tree.Root()->IsSplitted());
    EXPECT_EQ(tree.Root()->Objects().Count(), 32);
    tree.Insert(items[32].get());
    EXPECT_TRUE(tree.Root()->IsSplitted());
    EXPECT_EQ(tree.Root()->Objects().Count(), 0);
    for (auto& it : items) EXPECT_EQ(it->Owner->Parent(), tree.Root());
    ExpectInvariants(tree, 33);

    // Centre lines go to the lower or left side.
    QuadTreeObject centre, above;
    centre.Position = {32, 32};
    above.Position = {32, 40};
    tree.Insert(&centre);
    tree.Insert(&above);
    // Both coordinates lie on a centre line, so the item goes low and left, to child 0. The next
    // one is on the line only in x and goes to the upper left, child 2.
    EXPECT_EQ(centre.Owner, tree.Root()->Child(0));
    EXPECT_EQ(above.Owner, tree.Root()->Child(2));

    QuadTree deep(0, 0, 64, 64);
    std::vector<std::unique_ptr<QuadTreeObject>> same;
    // Equal positions can't be separated, so each split passes the whole group down. At the
    // deepest level splitting stops and the node takes more than 32 items.
    for (int i = 0; i < 40; ++i) {
        same.push_back(std::make_unique<QuadTreeObject>());
        same.back()->Position = {10, 10};
        deep.Insert(same.back().get());
    }
    QuadTreeNode* owner = same[0]->Owner;
    EXPECT_EQ(owner->Level(), QuadTree::MaxQuadTreeLevel - 1);
    EXPECT_EQ(owner->Objects().Count(), 40);
    for (auto& it : same) EXPECT_EQ(it->Owner, owner);
    ExpectInvariants(deep, 40);
}

TEST(CoreQuadTree, MergesOnRefreshAndMovesAcrossHalfOpenEdges) {
    QuadTree tree(0, 0, 100, 100);
    std::vector<std::unique_ptr<QuadTreeObject>> items;
    for (int i = 0; i < 40; ++i) {
        items.push_back(std::make_unique<QuadTreeObject>());
        // Ten columns from 5 to 95 and four rows at 5, 30, 55 and 80 put ten items in each
        // quadrant.
        items.back()->Position = {5.0 + (i % 10) * 10, 5.0 + (i / 10) * 25};
        tree.Insert(items.back().get());
    }
    // This leaves 32 items, few enough for one node. The root is noted once for a merge, but stays
    // split until Refresh, and queries must still find everything.
    for (int i = 0; i < 8; ++i) tree.Remove(items[i].get());
    EXPECT_EQ(tree.RefreshBuffer.Count(), 1);
    EXPECT_TRUE(tree.Root()->IsSplitted());
    CircleQueryObject all;
    all.Set(50, 50, 1000);
    std::vector<QuadTreeObject*> found;
    tree.Query(all, found, QuadTreeObject::MaskEverything);
    EXPECT_EQ(found.size(), 32u);
    tree.Refresh();
    EXPECT_FALSE(tree.Root()->IsSplitted());
    EXPECT_EQ(tree.Root()->Objects().Count(), 32);
    EXPECT_EQ(tree.RefreshBuffer.Count(), 0);
    ExpectInvariants(tree, 32);

    // Split again, then move an item onto its owner's Min edge: outside (half-open), re-inserted.
    for (int i = 0; i < 8; ++i) tree.Insert(items[i].get());
    QuadTreeObject* mover = items[25].get();  // (55, 55): child 3, whose Min edges are centre lines
    QuadTreeNode* before = mover->Owner;
    ASSERT_EQ(before, tree.Root()->Child(3));
    // Child 3 starts at (50, 50), so (51, 51) is inside and the owner stays. With x at exactly 50
    // below, the item is outside and goes left, to child 2.
    mover->Position = {before->Box().Min.x + 1, before->Box().Min.y + 1};
    tree.Update(mover);
    EXPECT_EQ(mover->Owner, before);
    mover->Position = {before->Box().Min.x, before->Box().Min.y + 1};
    tree.Update(mover);
    EXPECT_EQ(mover->Owner, tree.Root()->Child(2));
    ExpectInvariants(tree, 40);
}

TEST(CoreQuadTree, QueriesFilterAndTakeWholeSubtrees) {
    QuadTree tree(0, 0, 100, 100);
    std::vector<std::unique_ptr<Item>> items;
    for (int i = 0; i < 60; ++i) {
        items.push_back(std::make_unique<Item>());
        items.back()->id = i;
        // x reaches 41 and y reaches 37, both below the centre at 50. Sixty items are too many for
        // one node, so child 0 is split further.
        items.back()->Position = {1.0 + (i % 6) * 8, 1.0 + (i / 6) * 4};  // all in child 0
        tree.Insert(items.back().get());
    }
    CircleQueryObject circle;
    // The farthest corner of child 0 is about 35.4 away from (25, 25), well within 80.
    circle.Set(25, 25, 80);  // covers child 0 entirely
    std::vector<Item*> got;
    tree.Query(circle, got, 0);
    EXPECT_TRUE(got.empty());
    // The filter is asked even where the circle covers a whole node; only the position test is
    // skipped there.
    tree.Query(circle, got, QuadTreeObject::MaskEverything, [](QuadTreeObject*) { return false; });
    EXPECT_TRUE(got.empty());
    // Inside a covered subtree positions are not tested: a stale position is still returned.
    items[3]->Position = {1000, 1000};
    tree.Query(circle, got, QuadTreeObject::MaskEverything);
    EXPECT_EQ(got.size(), 60u);
    EXPECT_TRUE(std::find(got.begin(), got.end(), items[3].get()) != got.end());
    // A match of another type is a cast error.
    struct Other : QuadTreeObject {};
    Other stranger;
    stranger.Position = {2, 2};
    tree.Insert(&stranger);
    got.clear();
    // The result vector holds Item pointers, so each match is cast on the way in; the mismatch is
    // reported and not stored as a wrong pointer.
    EXPECT_THROW(tree.Query(circle, got, QuadTreeObject::MaskEverything), std::bad_cast);
    tree.Remove(&stranger);

    // Nearest neighbour skips itself, masks, filters and the distance limit.
    Item* me = items[0].get();  // at (1, 1); items[6] at (1, 5); items[1] and items[12] 8 away
    EXPECT_EQ(tree.QueryNearestNeighbor(me, QuadTreeObject::MaskEverything, {}), items[6].get());
    // Query mask 1 shares no bit with 2, so the nearest item drops out and the two at distance 8
    // are next.
    items[6]->Mask = 2;
    QuadTreeObject* second = tree.QueryNearestNeighbor(me, 1, {});
    ASSERT_NE(second, nullptr);
    // items[1] and items[12] tie, so only the squared distance, 8 x 8 = 64, is fixed. The filter
    // below removes one of them and makes the answer unique.
    EXPECT_EQ(second->Position.DistanceSquared(me->Position), 64);
    auto notOne = [&](QuadTreeObject* o) { return o != items[1].get(); };
    EXPECT_EQ(tree.QueryNearestNeighbor(me, 1, notOne), items[12].get());
    EXPECT_EQ(tree.QueryNearestNeighbor(me, 1, {}, 64.0), nullptr);  // strictly closer only
    EXPECT_NE(tree.QueryNearestNeighbor(me, 1, {}, 64.5), nullptr);
    EXPECT_EQ(tree.QueryNearestNeighbor(me, 0, {}), nullptr);
    QuadTreeObject loose;
    // The inner catch checks the message and throws again, so the outer macro still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                tree.QueryNearestNeighbor(&loose, 1, {});
            } catch (const InvalidOperationException& e) {
                EXPECT_STREQ(e.what(), "Invalid quadTree item.");
                throw;
            }
        },
        InvalidOperationException);
}

TEST(CoreQuadTree, ClearedItemsStayRefusedAndSafe) {
    auto tree = std::make_unique<QuadTree>(0, 0, 100, 100);
    std::vector<std::unique_ptr<QuadTreeObject>> old;
    for (int i = 0; i < 50; ++i) {
        old.push_back(std::make_unique<QuadTreeObject>());
        old.back()->Position = {i * 2.0, i * 2.0};
        tree->Insert(old.back().get());
    }
    // Twenty items remain, few enough to merge, so Clear meets a tree with a refresh still pending
    // and has to drop that too.
    for (int i = 0; i < 30; ++i) tree->Remove(old[i].get());
    tree->Clear();
    EXPECT_EQ(tree->RefreshBuffer.Count(), 0);
    EXPECT_FALSE(tree->Root()->IsRefresh);
    ExpectInvariants(*tree, 0);

    QuadTreeObject* stale = old[40].get();
    try {
        // Clear doesn't free its items for reuse: one that was in the tree still counts as
        // inserted and is refused.
        tree->Insert(stale);
        FAIL();
    } catch (const InvalidOperationException& e) {
        EXPECT_STREQ(e.what(), "Object already inserted.");
    }
    // Remove and Update of a cleared item touch nothing (its old nodes are gone).
    stale->Position = {-5, -5};
    tree->Remove(stale);
    tree->Update(stale);
    EXPECT_THROW(tree->QueryNearestNeighbor(stale, 1, {}), InvalidOperationException);
    ExpectInvariants(*tree, 0);

    QuadTreeObject fresh;
    fresh.Position = {10, 10};
    tree->Insert(&fresh);
    ExpectInvariants(*tree, 1);
    // An item that dies leaves its tree; items still in a tree that is destroyed are detached.
    {
        QuadTreeObject shortLived;
        shortLived.Position = {20, 20};
        tree->Insert(&shortLived);
        // Counts both items while the second is alive; the closing brace then destroys it, and the
        // count must fall back to 1 without a call to Remove.
        ExpectInvariants(*tree, 2);
    }
    ExpectInvariants(*tree, 1);
    // The tree goes first while fresh is still in it. Afterwards another tree must ignore fresh in
    // Remove and Update and refuse it in Insert, just as with a cleared item.
    tree.reset();
    QuadTree other(0, 0, 10, 10);
    other.Remove(&fresh);
    other.Update(&fresh);
    EXPECT_THROW(other.Insert(&fresh), InvalidOperationException);
}
