#pragma once
// An allocator that keeps the single-object blocks its container frees and hands them out again,
// so a node container that is cleared and filled again keeps its capacity as a vector does.
// One free list per container (copies of a container get their own); not shared across threads
// beyond what the container itself is.
#include <cstddef>
#include <memory>
#include <new>
#include <vector>

namespace Remotepackage {

namespace detail {
struct FreeBlocks {
    std::size_t size = 0;  // the block size kept; fixed by the first single-object allocation
    std::size_t align = 0;
    std::vector<void*> free;
    ~FreeBlocks() {
        for (void* p : free) ::operator delete(p, std::align_val_t(align));
    }
};
}  // namespace detail

template <typename T>
class RecyclingAllocator {
public:
    using value_type = T;
    using propagate_on_container_copy_assignment = std::false_type;
    using propagate_on_container_move_assignment = std::true_type;
    using propagate_on_container_swap = std::true_type;
    using is_always_equal = std::false_type;

    RecyclingAllocator() : blocks_(std::make_shared<detail::FreeBlocks>()) {}
    // Declared so that a move shares the free list too (a moved-from container stays usable).
    RecyclingAllocator(const RecyclingAllocator&) noexcept = default;
    template <typename U>
    RecyclingAllocator(const RecyclingAllocator<U>& other) noexcept : blocks_(other.blocks_) {}

    RecyclingAllocator select_on_container_copy_construction() const { return RecyclingAllocator(); }

    T* allocate(std::size_t n) {
        auto& b = *blocks_;
        if (n == 1 && Kept(b)) {
            if (!b.free.empty()) {
                void* p = b.free.back();
                b.free.pop_back();
                return static_cast<T*>(p);
            }
        }
        return static_cast<T*>(::operator new(n * sizeof(T), std::align_val_t(alignof(T))));
    }

    void deallocate(T* p, std::size_t n) noexcept {
        auto& b = *blocks_;
        if (n == 1 && Kept(b)) {
            try {
                b.free.push_back(p);
                return;
            } catch (...) {
            }
        }
        ::operator delete(p, std::align_val_t(alignof(T)));
    }

    template <typename U>
    bool operator==(const RecyclingAllocator<U>& other) const noexcept {
        return blocks_ == other.blocks_;
    }

private:
    template <typename U>
    friend class RecyclingAllocator;

    static bool Kept(detail::FreeBlocks& b) {
        if (b.size == 0) {
            b.size = sizeof(T);
            b.align = alignof(T);
        }
        return b.size == sizeof(T) && b.align == alignof(T);
    }

    std::shared_ptr<detail::FreeBlocks> blocks_;
};

}  // namespace Remotepackage
