/*
 * Indexes point objects in a tree of boxes that splits full nodes and answers nearest-neighbour
 * queries. Insertion walks down from the root to an unsplit node and records that node and the
 * list slot in the object, so removal needs no search. Each node's _allCount covers its whole
 * subtree and steers both merging and searching. Removal just queues thinned-out parents; Refresh
 * has to be called to merge them. Objects are not owned by the tree, so they are detached before
 * their nodes are freed.
 */
#include "OrvaneEngineCore/Spatial/QuadTree.h"

#include <algorithm>

namespace OrvaneEngineCore {

QuadTreeObject::~QuadTreeObject() {
    // A null owner means the object is in no tree. The detached owner has no tree to call, so it
    // must be ruled out before Tree() is used.
    if (Owner && Owner != QuadTree::DetachedOwner()) Owner->Tree()->Remove(this);
}

// Nodes

QuadTreeNode::QuadTreeNode(QuadTree* tree, QuadTreeNode* parent, const OVAABB2d& box, int level)
    : _parent(parent), _tree(tree), _aabb(box), _treeObjects(std::min(QuadTree::MaxObjectCount, 32)), _level(level) {}

// Bit 0: right of the centre, bit 1: above it; centre lines go to the lower or left side.
int QuadTreeNode::ChildIndex(const OVVector2d& p) const {
    double cx = (_aabb.Min.x + _aabb.Max.x) * 0.5, cy = (_aabb.Min.y + _aabb.Max.y) * 0.5;
    return (p.x > cx ? 1 : 0) | (p.y > cy ? 2 : 0);
}

// The quadrants must agree with the bits of ChildIndex: in a box from 0 to 10 on both axes, point
// (7, 3) has index 1, whose box spans x 5 to 10 and y 0 to 5.
OVAABB2d QuadTreeNode::ChildBox(int index) const {
    double cx = (_aabb.Min.x + _aabb.Max.x) * 0.5, cy = (_aabb.Min.y + _aabb.Max.y) * 0.5;
    switch (index) {
        case 0: return {_aabb.Min.x, _aabb.Min.y, cx, cy};
        case 1: return {cx, _aabb.Min.y, _aabb.Max.x, cy};
        case 2: return {_aabb.Min.x, cy, cx, _aabb.Max.y};
        default: return {cx, cy, _aabb.Max.x, _aabb.Max.y};
    }
}

// Tree

QuadTree::QuadTree(double minX, double minY, double maxX, double maxY)
    : _root(std::make_unique<QuadTreeNode>(this, nullptr, OVAABB2d(minX, minY, maxX, maxY), 0)) {}

// Objects may outlive the tree; detaching them keeps their destructors away from freed nodes.
QuadTree::~QuadTree() { Detach(_root.get()); }

QuadTreeNode* QuadTree::DetachedOwner() {
    static QuadTreeNode detached(nullptr, nullptr, OVAABB2d(), 0);
    return &detached;
}

void QuadTree::Insert(QuadTreeObject* item) {
    if (item->Owner) throw InvalidOperationException("Object already inserted.");
    InsertAt(_root.get(), item);
}

void QuadTree::InsertAt(QuadTreeNode* node, QuadTreeObject* item) {
    // Goes down through split nodes and splits a full one on the way. Nodes on the last level take
    // items beyond MaxObjectCount, which ends the descent even when many objects share one
    // position.
    while ((node->_isSplitted || node->_treeObjects.Count() >= MaxObjectCount) && node->_level < MaxQuadTreeLevel - 1) {
        int index = node->ChildIndex(item->Position);
        if (!node->_isSplitted) Split(node);
        node = node->Child(index);
    }
    AddToNode(node, item);
}

void QuadTree::AddToNode(QuadTreeNode* node, QuadTreeObject* item) {
    // The slot is the count before the add, that is, the index the item is about to get.
    item->ListHandle = node->_treeObjects.Count();
    node->_treeObjects.Add(item);
    item->Owner = node;
    AddCount(node, 1);
}

// Climbs from the node, stopping at a node being split: its count already holds the items that
// its split moves down.
void QuadTree::AddCount(QuadTreeNode* node, int delta) {
    for (QuadTreeNode* n = node; n && !n->_lockCounter; n = n->_parent) n->_allCount += delta;
}

void QuadTree::Split(QuadTreeNode* node) {
    // Child nodes survive a merge and are reused by the next split.
    if (!node->_children) {
        node->_children = std::make_unique<std::array<std::unique_ptr<QuadTreeNode>, 4>>();
        for (int i = 0; i < NodeChinldrenCount; ++i)
            (*node->_children)[i] = std::make_unique<QuadTreeNode>(this, node, node->ChildBox(i), node->_level + 1);
    }
    node->_isSplitted = true;
    node->_lockCounter = true;
    // Moving items down leaves this node's _allCount alone, since the lock stops AddCount here: a
    // node that counted 10 still counts 10 while its children count up from their own totals.
    while (node->_treeObjects.Count() > 0) {
        QuadTreeObject* item = node->_treeObjects.Pop();
        InsertAt(node->Child(node->ChildIndex(item->Position)), item);
    }
    node->_lockCounter = false;
}

void QuadTree::RemoveFromOwner(QuadTreeObject* item) {
    QuadTreeNode* owner = item->Owner;
    auto& list = owner->_treeObjects;
    int slot = item->ListHandle;
    int last = list.Count() - 1;
    // The last item fills the gap, so removal takes constant time but does not keep list order.
    // The moved item's handle must follow it.
    if (slot != last) {
        list[slot] = list[last];
        list[slot]->ListHandle = slot;
    }
    list.Pop();
    item->Owner = nullptr;
    item->ListHandle = -1;
    // The count must drop before the test below, which decides from it whether the parent is small
    // enough to merge. IsRefresh keeps a parent from being queued twice.
    AddCount(owner, -1);
    QuadTreeNode* parent = owner->_parent;
    if (parent && !parent->IsRefresh && parent->_allCount <= MaxObjectCount) {
        parent->IsRefresh = true;
        RefreshBuffer.Add(parent);
    }
}

void QuadTree::Remove(QuadTreeObject* item) {
    if (IsLive(item)) RemoveFromOwner(item);
}

void QuadTree::Update(QuadTreeObject* item) {
    if (!IsLive(item)) return;
    // An object still inside its node's box keeps its place, so small moves cost one box test.
    if (IntersectUtils::Point2AABB(item->Position, item->Owner->_aabb)) return;
    RemoveFromOwner(item);
    InsertAt(_root.get(), item);
}

void QuadTree::MergeInto(QuadTreeNode* target, QuadTreeNode* child) {
    auto& items = child->_treeObjects;
    while (items.Count() > 0) {
        QuadTreeObject* item = items.Pop();
        // Owner and handle are rewritten together, since removal relies on both. Counts of the
        // target and its ancestors stay as they are, because the items remain in their subtrees.
        item->Owner = target;
        item->ListHandle = target->_treeObjects.Count();
        target->_treeObjects.Add(item);
    }
    child->_allCount = 0;
    if (child->_isSplitted) {
        for (int c = 0; c < NodeChinldrenCount; ++c) {
            QuadTreeNode* grandchild = child->Child(c);
            if (grandchild->_allCount > 0) MergeInto(target, grandchild);
        }
        child->_isSplitted = false;
    }
}

void QuadTree::Merge(QuadTreeNode* node) {
    if (!node->_isSplitted) return;
    for (int c = 0; c < NodeChinldrenCount; ++c) {
        QuadTreeNode* child = node->Child(c);
        if (child->_allCount > 0) MergeInto(node, child);
    }
    node->_isSplitted = false;
}

void QuadTree::Refresh() {
    int n = RefreshBuffer.Count();
    for (int i = 0; i < n; ++i) {
        QuadTreeNode* node = RefreshBuffer.Pop();
        // An earlier climb in this pass may have cleared the mark of a node that is still in the
        // buffer.
        if (!node->IsRefresh) continue;
        node->IsRefresh = false;
        // Climbs to the highest ancestor that is still small enough, so one merge folds the whole
        // sparse subtree instead of one level at a time.
        while (node->_parent && node->_parent->_allCount <= MaxObjectCount) {
            node = node->_parent;
            node->IsRefresh = false;
        }
        Merge(node);
    }
}

// Gives every item of the subtree the detached owner, so no item keeps a pointer into nodes
// that are about to be freed.
void QuadTree::Detach(QuadTreeNode* node) {
    auto& items = node->_treeObjects;
    for (int i = 0; i < items.Count(); ++i) items[i]->Owner = DetachedOwner();
    if (!node->_children) return;
    for (auto& child : *node->_children) Detach(child.get());
}

void QuadTree::Clear() {
    // Must come before the children are freed, as it walks them to reach their items.
    Detach(_root.get());
    _root->_children.reset();
    _root->_treeObjects.Clear();
    _root->_allCount = 0;
    _root->_isSplitted = false;
    _root->_lockCounter = false;
    // A root left marked would never be queued for merging again.
    _root->IsRefresh = false;
    RefreshBuffer.Clear();
}

// Nearest neighbour

void QuadTree::SearchNearest(QuadTreeNode* node, const QuadTreeNode* excluded, Nearest& n) {
    const auto& items = node->_treeObjects;
    for (int i = 0; i < items.Count(); ++i) {
        QuadTreeObject* other = items[i];
        if (other == n.item || !Passes(other, n.mask, n.filter)) continue;
        double d = other->Position.DistanceSquared(n.item->Position);
        // Strictly closer: the first of two equally near objects wins, and one exactly at the
        // starting limit is not found.
        if (d < n.bestSqr) {
            n.bestSqr = d;
            n.best = other;
        }
    }
    // Equal counts mean the children hold no items, so there is nothing further down.
    if (items.Count() == node->_allCount || !node->_children) return;
    for (int c = 0; c < NodeChinldrenCount; ++c) {
        QuadTreeNode* child = node->Child(c);
        // The excluded child is the one the climb came from and has been searched already.
        if (child == excluded || child->_allCount == 0) continue;
        // With no limit and no candidate yet, each non-empty child is searched; afterwards just
        // those the current best circle reaches.
        if (n.bestSqr == std::numeric_limits<double>::infinity() ||
            IntersectUtils::Circle2AABB_Sqr(n.item->Position, n.bestSqr, child->_aabb))
            SearchNearest(child, nullptr, n);
    }
}

QuadTreeObject* QuadTree::QueryNearestNeighbor(QuadTreeObject* item, int64_t mask, const QueryFilterFunc& filter,
                                               double maxDisSqr) {
    if (!IsLive(item)) throw InvalidOperationException("Invalid quadTree item.");
    Nearest n{item, mask, filter, nullptr, maxDisSqr};
    QuadTreeNode* current = item->Owner;
    SearchNearest(current, nullptr, n);
    while (current->_parent) {
        // Once the circle around the item lies within this node's box, nothing outside can be
        // nearer and the climb ends. The point test comes first because the item can lie outside
        // its node's box, for example after moving without an Update.
        if (IntersectUtils::Point2AABB(item->Position, current->_aabb) &&
            IntersectUtils::CircleSqr2AABB_CheckInside(item->Position, n.bestSqr, current->_aabb))
            break;
        SearchNearest(current->_parent, current, n);
        current = current->_parent;
    }
    // Null when no other object passes the mask and filter within the limit.
    return n.best;
}

}  // namespace OrvaneEngineCore
