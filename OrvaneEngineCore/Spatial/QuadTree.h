#pragma once
// A point quadtree over a fixed double-precision box. Items are the caller's; the tree keeps
// pointers to them and each item points back at the node that holds it. Removals only queue
// merges; `Refresh` performs them.
#include <any>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Containers/DynamicArray.h"
#include "OrvaneEngineCore/Math/OVVector2.h"
#include "OrvaneEngineCore/Shapes/Circle.h"
#include "OrvaneEngineCore/Shapes/IntersectUtils.h"
#include "OrvaneEngineCore/Shapes/OVAABB.h"
#include "OrvaneEngineCore/Shapes/OVOBB2d.h"

namespace OrvaneEngineCore {

class QuadTree;
class QuadTreeNode;

class QuadTreeObject {
public:
    static constexpr int64_t MaskEverything = 0x0FFFFFFFFFFFFFFF;

    QuadTreeObject() = default;
    // An item that dies while in a tree leaves it, so the tree never holds a dead item.
    virtual ~QuadTreeObject();
    // An item is tied to one place in one tree; copies would share it.
    QuadTreeObject(const QuadTreeObject&) = delete;
    QuadTreeObject& operator=(const QuadTreeObject&) = delete;

    std::any UserData;
    OVVector2d Position;
    int64_t Mask = MaskEverything;
    // Index in the owner's item list; -1 when in no tree.
    int ListHandle = -1;
    // The node whose list holds the item. After the tree is cleared or destroyed this is a
    // detached marker node: the item counts as inserted, and Remove and Update ignore it.
    QuadTreeNode* Owner = nullptr;
};

class IQueryObject {
public:
    virtual ~IQueryObject() = default;
    virtual EIntersectState NodeIntersect(const OVAABB2d& box) = 0;
    virtual bool ObjectIntersect(const QuadTreeObject& item) = 0;
};

class CircleQueryObject : public IQueryObject {
public:
    OrvaneEngineCore::Circle Circle;

    void Set(double centerX, double centerY, double radius) {
        Circle.Center = {centerX, centerY};
        Circle.Radius = radius;
    }
    EIntersectState NodeIntersect(const OVAABB2d& box) override { return IntersectUtils::Circle2AABB_i(Circle, box); }
    bool ObjectIntersect(const QuadTreeObject& item) override { return IntersectUtils::Circle2Point(item.Position, Circle); }
};

class OBBQueryObject : public IQueryObject {
public:
    OVOBB2d Obb;

    // The rotation in degrees.
    void Set(double centerX, double centerY, double rotation, double width, double height) {
        Obb.Set(centerX, centerY, rotation, width, height);
    }
    EIntersectState NodeIntersect(const OVAABB2d& box) override { return IntersectUtils::OBB2AABB_i(Obb, box); }
    bool ObjectIntersect(const QuadTreeObject& item) override { return IntersectUtils::OBB2Point(item.Position, Obb); }
};

class QuadTreeNode {
public:
    QuadTreeNode(QuadTree* tree, QuadTreeNode* parent, const OVAABB2d& box, int level);

    QuadTreeNode* Parent() const { return _parent; }
    QuadTree* Tree() const { return _tree; }
    const OVAABB2d& Box() const { return _aabb; }
    // Null until the first split.
    QuadTreeNode* Child(int index) const { return _children ? (*_children)[index].get() : nullptr; }
    const DynamicArray<QuadTreeObject*>& Objects() const { return _treeObjects; }
    int AllCount() const { return _allCount; }
    int Level() const { return _level; }
    bool IsSplitted() const { return _isSplitted; }
    bool IsRefresh = false;

private:
    friend class QuadTree;

    int ChildIndex(const OVVector2d& p) const;
    OVAABB2d ChildBox(int index) const;

    QuadTreeNode* _parent;
    QuadTree* _tree;
    OVAABB2d _aabb;
    std::unique_ptr<std::array<std::unique_ptr<QuadTreeNode>, 4>> _children;
    DynamicArray<QuadTreeObject*> _treeObjects;
    int _allCount = 0;
    int _level;
    bool _isSplitted = false;
    bool _lockCounter = false;
};

class QuadTree {
public:
    static constexpr int NodeChinldrenCount = 4;
    static constexpr int MaxObjectCount = 32;
    static constexpr int MaxQuadTreeLevel = 8;

    using QueryFilterFunc = std::function<bool(QuadTreeObject*)>;

    QuadTree(double minX, double minY, double maxX, double maxY);
    // Items still inside are detached, so they never point at freed nodes (the caller's items and
    // the tree may die in either order).
    ~QuadTree();
    QuadTree(const QuadTree&) = delete;
    QuadTree& operator=(const QuadTree&) = delete;

    DynamicArray<QuadTreeNode*> RefreshBuffer{64};

    void Insert(QuadTreeObject* item);
    void Remove(QuadTreeObject* item);
    void Update(QuadTreeObject* item);

    // Appends matching items (resultBuffer is not cleared). Every match must be a T, else
    // std::bad_cast.
    template <typename T = QuadTreeObject>
    void Query(IQueryObject& queryObject, std::vector<T*>& resultBuffer, int64_t mask,
               const QueryFilterFunc& filter = {}) {
        auto add = [&resultBuffer](QuadTreeObject* item) {
            if constexpr (std::is_same_v<T, QuadTreeObject>) {
                resultBuffer.push_back(item);
            } else {
                T* cast = dynamic_cast<T*>(item);
                if (!cast) throw std::bad_cast();
                resultBuffer.push_back(cast);
            }
        };
        QueryNode(_root.get(), queryObject, mask, filter, add);
    }

    // The nearest other matching item strictly closer than sqrt(maxDisSqr); none when there is
    // no such item.
    QuadTreeObject* QueryNearestNeighbor(QuadTreeObject* item, int64_t mask, const QueryFilterFunc& filter,
                                         double maxDisSqr = std::numeric_limits<double>::infinity());
    void Refresh();
    void Clear();

    const QuadTreeNode* Root() const { return _root.get(); }
    // The marker that cleared items keep as their owner.
    static QuadTreeNode* DetachedOwner();

private:
    static bool IsLive(const QuadTreeObject* item) { return item->Owner && item->Owner != DetachedOwner(); }

    void InsertAt(QuadTreeNode* node, QuadTreeObject* item);
    void AddToNode(QuadTreeNode* node, QuadTreeObject* item);
    void Split(QuadTreeNode* node);
    void MergeInto(QuadTreeNode* target, QuadTreeNode* child);
    void Merge(QuadTreeNode* node);
    static void AddCount(QuadTreeNode* node, int delta);
    void RemoveFromOwner(QuadTreeObject* item);
    void Detach(QuadTreeNode* node);

    static bool Passes(QuadTreeObject* item, int64_t mask, const QueryFilterFunc& filter) {
        return (mask & item->Mask) != 0 && (!filter || filter(item));
    }

    template <typename Add>
    void QueryNode(QuadTreeNode* node, IQueryObject& q, int64_t mask, const QueryFilterFunc& filter, Add& add) {
        const auto& items = node->_treeObjects;
        for (int i = 0; i < items.Count(); ++i) {
            QuadTreeObject* item = items[i];
            if ((mask & item->Mask) != 0 && q.ObjectIntersect(*item) && (!filter || filter(item))) add(item);
        }
        if (!node->_isSplitted) return;
        for (int c = 0; c < NodeChinldrenCount; ++c) {
            QuadTreeNode* child = node->Child(c);
            if (child->_allCount <= 0) continue;
            switch (q.NodeIntersect(child->_aabb)) {
                case EIntersectState::Inside: CollectAll(child, mask, filter, add); break;
                case EIntersectState::Intersect: QueryNode(child, q, mask, filter, add); break;
                case EIntersectState::Outside: break;
            }
        }
    }

    // A subtree wholly inside the query shape: every item, no shape test.
    template <typename Add>
    void CollectAll(QuadTreeNode* node, int64_t mask, const QueryFilterFunc& filter, Add& add) {
        const auto& items = node->_treeObjects;
        for (int i = 0; i < items.Count(); ++i)
            if (Passes(items[i], mask, filter)) add(items[i]);
        if (!node->_isSplitted) return;
        for (int c = 0; c < NodeChinldrenCount; ++c) {
            QuadTreeNode* child = node->Child(c);
            if (child->_allCount > 0) CollectAll(child, mask, filter, add);
        }
    }

    struct Nearest {
        QuadTreeObject* item;
        int64_t mask;
        const QueryFilterFunc& filter;
        QuadTreeObject* best;
        double bestSqr;
    };
    void SearchNearest(QuadTreeNode* node, const QuadTreeNode* excluded, Nearest& n);

    std::unique_ptr<QuadTreeNode> _root;
};

}  // namespace OrvaneEngineCore
