#pragma once
// Allocation of decoded terms, their element arrays and raw bytes. A message body decodes into
// thousands of small objects that are released together; the general allocator's small per-size
// caches overflow at once, so each thread keeps its own bounded free lists of term-sized blocks. Under AddressSanitizer blocks
// go straight to the general allocator, so use-after-free stays visible.
#include <cstddef>
#include <cstdint>

#if defined(__SANITIZE_ADDRESS__)
#define ORVANE_ERL_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ORVANE_ERL_POOL 0
#endif
#endif
#ifndef ORVANE_ERL_POOL
#define ORVANE_ERL_POOL 1
#endif

// The lists are touched twice per term. In a shared library the default TLS model costs a call
// into the loader on every access; the library is linked, not loaded late, so the static model
// holds.
#if defined(__GNUC__) && !defined(__APPLE__)
#define ORVANE_TLS_STATIC __attribute__((tls_model("initial-exec")))
#else
#define ORVANE_TLS_STATIC
#endif

namespace OrvaneClient::ErlTermPool {

namespace detail {
constexpr size_t GRAIN = 16;
constexpr size_t CLASSES = 16;  // blocks up to 256 bytes
// Per class and thread: enough for a large message, small enough not to hoard.
constexpr uint32_t CAP = 16384;

struct Node {
    Node* next;
};

// Trivially destructible, so it can still be read while the thread's objects are destroyed
// (once the thread-exit cleanup has emptied it, `gone` sends every block to the general
// allocator).
struct Lists {
    Node* head[CLASSES];
    uint32_t count[CLASSES];
    bool reaped;  // the thread-exit cleanup is registered for this thread
    bool gone;    // the thread is exiting and the lists are emptied
};

extern thread_local constinit Lists lists ORVANE_TLS_STATIC;

inline size_t classOf(size_t bytes) { return (bytes + GRAIN - 1) / GRAIN - 1; }
inline bool pooled(size_t bytes) { return ORVANE_ERL_POOL && bytes != 0 && bytes <= GRAIN * CLASSES; }

// The general allocator's side: a block of the class's size, or the cleanup's registration.
void* allocateFresh(size_t bytes);
void keepFirst(void* p, size_t bytes) noexcept;
void release(void* p) noexcept;
}  // namespace detail

// Inline: the free-list ends are a few instructions, the call would cost as much.
inline void* allocate(size_t bytes) {
    using namespace detail;
    if (pooled(bytes)) {
        Lists& l = lists;
        size_t c = classOf(bytes);
        if (Node* n = l.head[c]) {
            l.head[c] = n->next;
            --l.count[c];
            return n;
        }
    }
    return allocateFresh(bytes);
}

inline void deallocate(void* p, size_t bytes) noexcept {
    using namespace detail;
    if (!p) return;
    if (pooled(bytes)) {
        Lists& l = lists;
        size_t c = classOf(bytes);
        if (l.reaped && !l.gone && l.count[c] < CAP) {
            auto* n = static_cast<Node*>(p);
            n->next = l.head[c];
            l.head[c] = n;
            ++l.count[c];
            return;
        }
        keepFirst(p, bytes);
        return;
    }
    release(p);
}

// A decoded body takes its blocks in its reading order. Releasing each container's elements
// last to first gives the blocks back in exactly the reverse order, so the free lists (last in,
// first out) hand the next body of that shape the same blocks in the same order: a body's terms
// keep lying in memory in the order the writer and the readers walk them.
template <typename Vector>
void releaseBackToFront(Vector& elements) noexcept {
    while (!elements.empty()) elements.pop_back();
}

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
