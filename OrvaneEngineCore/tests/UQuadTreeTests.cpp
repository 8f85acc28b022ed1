#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "OrvaneEngineCore/Spatial/UQuadTree.h"

using namespace OrvaneEngineCore;
using Rect = UQuadTree::Rect;
using Leaf = UQuadTree::Leaf;

namespace {
int CountId(const std::vector<Leaf>& leaves, int id) {
    return static_cast<int>(std::count_if(leaves.begin(), leaves.end(), [id](const Leaf& l) { return l.Id == id; }));
}
}  // namespace

TEST(CoreUQuadTree, SplitsAtTheEleventhLeafAndDuplicatesAcrossBorders) {
    UQuadTree root(Rect(0, 0, 100, 100));
    // Children: 0 top-right, 1 top-left, 2 bottom-left, 3 bottom-right.
    for (int i = 0; i < 10; ++i) root.Insert({Rect(5.0f + i * 7 % 70 + (i < 5 ? 0 : 20), i < 5 ? 5.0f : 65.0f, 2, 2), i});
    EXPECT_FALSE(root.splitStatus);
    EXPECT_EQ(root.Select(Rect(90, 90, 1, 1)).size(), 10u);  // unsplit: every leaf, whatever the rectangle
    root.Insert({Rect(45, 45, 10, 10), 10});                 // across the centre
    ASSERT_TRUE(root.splitStatus);
    EXPECT_TRUE(root.items.empty());
    EXPECT_EQ(root.nodes[0]->Bounds.x, 50);
    EXPECT_EQ(root.nodes[2]->Bounds.y, 50);
    // Five leaves top-left, five bottom-right, the centre leaf in all four.
    EXPECT_EQ(root.nodes[1]->items.size(), 6u);
    EXPECT_EQ(root.nodes[3]->items.size(), 6u);
    for (int c : {0, 2}) EXPECT_EQ(root.nodes[c]->items.size(), 1u) << c;

    std::vector<Leaf> all;
    root.GetAll(all);
    EXPECT_EQ(CountId(all, 10), 4);
    EXPECT_EQ(CountId(root.Select(Rect(0, 0, 100, 100)), 10), 4);

    // Select gives the leaves of the reached nodes: candidates, not tested against the rectangle.
    auto candidates = root.Select(Rect(1, 1, 1, 1));
    EXPECT_EQ(candidates.size(), 6u);
    EXPECT_EQ(CountId(root.Select(Rect(80, 80, 5, 5)), 10), 1);
    // A rectangle that only touches a child along an edge does not reach it.
    EXPECT_EQ(root.GetIndex(Rect(50, 10, 10, 10)), (std::array<int, 4>{1, -1, -1, -1}));
    EXPECT_EQ(root.GetIndex(UQuadTree::Vector2{50, 10}), (std::array<int, 4>{1, 1, -1, -1}));
    root.Insert({Rect(50, 60, 10, 10), 20});  // left edge on the centre line: child 3 only
    EXPECT_EQ(root.nodes[2]->items.size(), 1u);
    EXPECT_EQ(root.nodes[3]->items.size(), 7u);

    // Remove on a split node leaves the children's copies alone.
    root.Remove({Rect(45, 45, 10, 10), 10});
    all.clear();
    root.GetAll(all);
    EXPECT_EQ(CountId(all, 10), 4);
    root.nodes[0]->Remove({Rect(45, 45, 10, 10), 10});
    all.clear();
    root.GetAll(all);
    EXPECT_EQ(CountId(all, 10), 3);
}

TEST(CoreUQuadTree, KeepsZeroSizedAndOutsideLeavesAndDeepNodes) {
    UQuadTree root(Rect(0, 0, 100, 100));
    for (int i = 0; i < 11; ++i) root.Insert({Rect(10.0f * i, 10.0f * i, 1, 1), i});
    ASSERT_TRUE(root.splitStatus);
    // A zero-width leaf reaching a split node goes to the children it touches.
    root.Insert({Rect(70, 20, 0, 5), 100});
    root.Insert({Rect(50, 20, 0, 40), 101});  // on the centre line, across both halves
    root.Insert({Rect(150, -30, 5, 5), 102});  // outside the root: nearest child
    std::vector<Leaf> all;
    root.GetAll(all);
    EXPECT_EQ(CountId(all, 100), 1);
    EXPECT_EQ(CountId(all, 101), 4);
    EXPECT_EQ(CountId(all, 102), 1);
    EXPECT_EQ(CountId(root.nodes[0]->items, 102), 1);
    EXPECT_EQ(CountId(root.Select(Rect(69, 19, 2, 2)), 100), 1);

    // Level 7 never splits.
    UQuadTree deep(Rect(0, 0, 128, 128));
    for (int i = 0; i < 40; ++i) deep.Insert({Rect(0.1f, 0.1f, 0.2f, 0.2f), i});
    UQuadTree* n = &deep;
    while (n->splitStatus) n = n->nodes[1].get();
    EXPECT_EQ(n->level, UQuadTree::MAX_LEVEL);
    EXPECT_EQ(n->items.size(), 40u);
}

TEST(CoreUQuadTree, MovePutsTheLeafBack) {
    UQuadTree root(Rect(0, 0, 100, 100));
    for (int i = 0; i < 11; ++i) root.Insert({Rect(5.0f + i, 5.0f + (i % 2) * 60, 1, 1), i});
    Leaf wide{Rect(40, 10, 20, 5), 50};  // in children 0 and 1
    root.Insert(wide);
    // Its corner is outside child 0: taken out there and inserted again, no copy twice.
    root.nodes[0]->Move(wide);
    std::vector<Leaf> all;
    root.GetAll(all);
    EXPECT_EQ(CountId(all, 50), 2);
    EXPECT_EQ(CountId(root.nodes[0]->items, 50), 1);
    EXPECT_EQ(CountId(root.nodes[1]->items, 50), 1);
    // A corner strictly inside leaves the node untouched.
    root.nodes[1]->Move(wide);
    EXPECT_EQ(CountId(root.nodes[1]->items, 50), 1);
    Rect a(1, 2, 3, 4), b(1, 2, 3, 4);
    EXPECT_FALSE(a != b);
    b.xMax = 99;
    EXPECT_FALSE(a != b);  // != looks at corner and size only
}
