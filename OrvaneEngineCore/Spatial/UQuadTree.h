#pragma once
// A grid quadtree over float rectangles. A leaf is stored in every child its rectangle overlaps
// with positive area; nodes split once, past MAX_COUNT leaves, and never merge. Queries return
// candidates: the caller tests them against its own rectangle.
#include <array>
#include <memory>
#include <vector>

namespace OrvaneEngineCore {

class UQuadTree {
public:
    struct Rect {
        float x = 0, y = 0, xMax = 0, yMax = 0, width = 0, height = 0;

        Rect() = default;
        Rect(float left, float top, float width_, float height_)
            : x(left), y(top), xMax(left + width_), yMax(top + height_), width(width_), height(height_) {}
        friend bool operator==(const Rect& a, const Rect& b) {
            return a.x == b.x && a.y == b.y && a.xMax == b.xMax && a.yMax == b.yMax && a.width == b.width &&
                   a.height == b.height;
        }
        // Only corner and size, exactly.
        friend bool operator!=(const Rect& a, const Rect& b) {
            return a.x != b.x || a.y != b.y || a.width != b.width || a.height != b.height;
        }
    };
    struct Vector2 {
        float x = 0, y = 0;
    };
    struct Leaf {
        Rect Bounds;
        int Id = 0;
        friend bool operator==(const Leaf& a, const Leaf& b) { return a.Bounds == b.Bounds && a.Id == b.Id; }
    };

    static constexpr int MAX_COUNT = 10;
    static constexpr int MAX_LEVEL = 7;

    explicit UQuadTree(const Rect& bounds);
    UQuadTree(int level, const Rect& bounds, UQuadTree* parent, int index);

    int level = 0;
    std::vector<Leaf> items;
    std::array<std::unique_ptr<UQuadTree>, 4> nodes;
    UQuadTree* parent = nullptr;
    Rect Bounds;
    int index = 0;
    int num = 0;
    float middleX = 0, middleY = 0;
    bool splitStatus = false;

    void Insert(const Leaf& leaf);
    void Split();
    // Entry i is 1 when child i overlaps the rectangle with positive area, else -1.
    std::array<int, 4> GetIndex(const Rect& rect) const;
    // Through the 0.1 x 0.1 square centred on the point.
    std::array<int, 4> GetIndex(const Vector2& point) const;
    static Rect GetIntsect(const Rect& rect1, const Rect& rect2);
    std::vector<Leaf> Select(const Rect& rect);
    void SelectTrees(const Rect& rect, std::vector<UQuadTree*>& trees);
    static void GetLeafs(const std::vector<UQuadTree*>& trees, std::vector<Leaf>& leaves);
    void GetAll(std::vector<Leaf>& leaves) const;
    // The first equal leaf of this node's own list.
    void Remove(const Leaf& leaf);
    // A leaf whose corner left this node's bounds is taken out and inserted again from the root.
    void Move(const Leaf& leaf);
    void MoveInsert(const Leaf& leaf) {}

private:
    void InsertImpl(const Leaf& leaf, bool unique);
    void InsertIntoChildren(const Leaf& leaf, bool unique);
    UQuadTree* Root();
};

}  // namespace OrvaneEngineCore
