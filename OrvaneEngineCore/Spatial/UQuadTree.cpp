/*
 * Spreads rectangles over a tree whose unsplit nodes hold the leaves; a split node passes its
 * leaves on and routes later ones by overlap. Insertion descends into each child that is hit, so
 * one leaf may lie in several nodes. Selection first collects the unsplit nodes a rectangle
 * reaches and then joins their lists. Moving a leaf goes back up to the root and inserts it from
 * there.
 */
#include "OrvaneEngineCore/Spatial/UQuadTree.h"

#include <algorithm>

namespace OrvaneEngineCore {

UQuadTree::UQuadTree(const Rect& bounds) : UQuadTree(0, bounds, nullptr, 0) {}

UQuadTree::UQuadTree(int level_, const Rect& bounds, UQuadTree* parent_, int index_)
    : level(level_), parent(parent_), Bounds(bounds), index(index_), middleX(bounds.x + bounds.width / 2),
      middleY(bounds.y + bounds.height / 2) {}

// Only creates the children; InsertImpl then empties this node's list into them, because
// SelectTrees and GetAll read the items of unsplit nodes only.
void UQuadTree::Split() {
    if (splitStatus) return;
    float x = Bounds.x, y = Bounds.y, w = Bounds.width / 2, h = Bounds.height / 2;
    // Child order is right-top, left-top, left-bottom, right-bottom, with y growing downwards. The
    // fallback in InsertIntoChildren picks its child by these same numbers.
    const Rect rects[4] = {Rect(x + w, y, w, h), Rect(x, y, w, h), Rect(x, y + h, w, h), Rect(x + w, y + h, w, h)};
    for (int i = 0; i < 4; ++i) nodes[i] = std::make_unique<UQuadTree>(level + 1, rects[i], this, i);
    splitStatus = true;
}

UQuadTree::Rect UQuadTree::GetIntsect(const Rect& a, const Rect& b) {
    float left = std::max(a.x, b.x), top = std::max(a.y, b.y);
    float right = std::min(a.xMax, b.xMax), bottom = std::min(a.yMax, b.yMax);
    // Strict comparisons: rectangles that merely share an edge give the all-zero rectangle, which
    // GetIndex reads as no overlap.
    if (left < right && top < bottom) return Rect(left, top, right - left, bottom - top);
    return Rect();
}

std::array<int, 4> UQuadTree::GetIndex(const Rect& rect) const {
    std::array<int, 4> out{-1, -1, -1, -1};
    if (!splitStatus) return out;
    for (int i = 0; i < 4; ++i) {
        Rect r = GetIntsect(nodes[i]->Bounds, rect);
        bool zero = r.x == 0 && r.y == 0 && r.xMax == 0 && r.yMax == 0 && r.width == 0 && r.height == 0;
        out[i] = zero ? -1 : 1;
    }
    return out;
}

// The square lets a point on a dividing line hit both sides: in a split node from 0 to 10, the
// point (5, 5) hits all four children.
std::array<int, 4> UQuadTree::GetIndex(const Vector2& p) const { return GetIndex(Rect(p.x - 0.05f, p.y - 0.05f, 0.1f, 0.1f)); }

void UQuadTree::InsertIntoChildren(const Leaf& leaf, bool unique) {
    std::array<int, 4> hit = GetIndex(leaf.Bounds);
    bool any = false;
    for (int i = 0; i < 4; ++i)
        if (hit[i] != -1) {
            nodes[i]->InsertImpl(leaf, unique);
            any = true;
        }
    if (any) return;
    // No child overlaps with positive area: a leaf of zero width or height, or one outside this
    // node. It goes to every child its closed rectangle touches, else to the child nearest its
    // centre, so that no leaf is lost.
    for (int i = 0; i < 4; ++i) {
        const Rect& b = nodes[i]->Bounds;
        if (leaf.Bounds.x <= b.xMax && b.x <= leaf.Bounds.xMax && leaf.Bounds.y <= b.yMax && b.y <= leaf.Bounds.yMax) {
            nodes[i]->InsertImpl(leaf, unique);
            any = true;
        }
    }
    if (any) return;
    // The centre is clamped into this node first. In a node from 0 to 10, centre (14, 3) becomes
    // (10, 3), which is right of the middle and above it, so child 0 takes the leaf.
    float cx = std::max(Bounds.x, std::min(leaf.Bounds.x + leaf.Bounds.width / 2, Bounds.xMax));
    float cy = std::max(Bounds.y, std::min(leaf.Bounds.y + leaf.Bounds.height / 2, Bounds.yMax));
    bool right = cx >= middleX, below = cy >= middleY;
    nodes[right ? (below ? 3 : 0) : (below ? 2 : 1)]->InsertImpl(leaf, unique);
}

void UQuadTree::Insert(const Leaf& leaf) { InsertImpl(leaf, false); }

// With unique set, an unsplit node that already holds an equal leaf stays as it is. Without it,
// equal leaves are stored as often as they are inserted.
void UQuadTree::InsertImpl(const Leaf& leaf, bool unique) {
    if (splitStatus) {
        InsertIntoChildren(leaf, unique);
        return;
    }
    if (unique && std::find(items.begin(), items.end(), leaf) != items.end()) return;
    items.push_back(leaf);
    // The eleventh leaf splits the node. At MAX_LEVEL the list just keeps growing, which bounds
    // the depth when many leaves share one spot.
    if (static_cast<int>(items.size()) > MAX_COUNT && level < MAX_LEVEL) {
        Split();
        std::vector<Leaf> moving;
        moving.swap(items);
        // Not unique here: equal leaves that were inserted separately must all survive the split.
        for (const Leaf& l : moving) InsertIntoChildren(l, false);
    }
}

// A leaf stored in several of the chosen nodes comes back once for each, so a caller that needs
// distinct leaves must filter them.
std::vector<UQuadTree::Leaf> UQuadTree::Select(const Rect& rect) {
    std::vector<UQuadTree*> trees;
    SelectTrees(rect, trees);
    std::vector<Leaf> leaves;
    GetLeafs(trees, leaves);
    return leaves;
}

void UQuadTree::SelectTrees(const Rect& rect, std::vector<UQuadTree*>& trees) {
    // An unsplit node is added without testing its bounds, so a root that has not split answers
    // for any rectangle.
    if (!splitStatus) {
        trees.push_back(this);
        return;
    }
    std::array<int, 4> hit = GetIndex(rect);
    for (int i = 0; i < 4; ++i)
        if (hit[i] != -1) nodes[i]->SelectTrees(rect, trees);
}

void UQuadTree::GetLeafs(const std::vector<UQuadTree*>& trees, std::vector<Leaf>& leaves) {
    for (const UQuadTree* t : trees) leaves.insert(leaves.end(), t->items.begin(), t->items.end());
}

void UQuadTree::GetAll(std::vector<Leaf>& leaves) const {
    if (!splitStatus) {
        leaves.insert(leaves.end(), items.begin(), items.end());
        return;
    }
    for (const auto& n : nodes) n->GetAll(leaves);
}

void UQuadTree::Remove(const Leaf& leaf) {
    auto it = std::find(items.begin(), items.end(), leaf);
    if (it != items.end()) items.erase(it);
}

UQuadTree* UQuadTree::Root() {
    UQuadTree* n = this;
    while (n->parent) n = n->parent;
    return n;
}

void UQuadTree::Move(const Leaf& leaf) {
    float x = leaf.Bounds.x, y = leaf.Bounds.y;
    // Strict on all sides: a corner lying exactly on an edge counts as having left.
    if (Bounds.x < x && x < Bounds.x + Bounds.width && Bounds.y < y && y < Bounds.y + Bounds.height) return;
    // Comes before the insertion, which may lead back to this node; in the other order the copy
    // meant to stay would be removed.
    Remove(leaf);
    // Nodes that still hold a copy keep just that one.
    Root()->InsertImpl(leaf, true);
}

}  // namespace OrvaneEngineCore
