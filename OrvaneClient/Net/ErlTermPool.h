#pragma once
// Allocation of decoded terms. A message body decodes into thousands of small objects that are
// released together; the general allocator's small per-size caches overflow at once, so each
// thread keeps its own bounded free lists of term-sized blocks. Under AddressSanitizer blocks
// go straight to the general allocator, so use-after-free stays visible.
#include <cstddef>

namespace OrvaneClient::ErlTermPool {

void* allocate(size_t bytes);
void deallocate(void* p, size_t bytes) noexcept;

template <typename T>
struct Allocator {
    using value_type = T;
    Allocator() = default;
    template <typename U>
    Allocator(const Allocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(ErlTermPool::allocate(n * sizeof(T))); }
    void deallocate(T* p, size_t n) noexcept { ErlTermPool::deallocate(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const Allocator<U>&) const { return true; }
};

}  // namespace OrvaneClient::ErlTermPool
