#include "OrvaneClient/Net/ErlTermPool.h"

#include <cstdint>
#include <new>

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

namespace OrvaneClient::ErlTermPool {

namespace {
constexpr size_t GRAIN = 16;
constexpr size_t CLASSES = 16;  // blocks up to 256 bytes
// Per class and thread: enough for a large message, small enough not to hoard.
constexpr uint32_t CAP = 16384;

struct Node {
    Node* next;
};

struct Lists {
    Node* head[CLASSES] = {};
    uint32_t count[CLASSES] = {};
    ~Lists();
};

// Trivially destructible, so it can still be read while the thread's objects are destroyed.
thread_local bool listsGone = false;
thread_local Lists lists;

Lists::~Lists() {
    listsGone = true;
    for (size_t c = 0; c < CLASSES; ++c) {
        while (Node* n = head[c]) {
            head[c] = n->next;
            ::operator delete(n);
        }
    }
}

size_t classOf(size_t bytes) { return (bytes + GRAIN - 1) / GRAIN - 1; }
}  // namespace

void* allocate(size_t bytes) {
    if (!ORVANE_ERL_POOL || bytes == 0 || bytes > GRAIN * CLASSES || listsGone) return ::operator new(bytes);
    size_t c = classOf(bytes);
    Lists& l = lists;
    if (Node* n = l.head[c]) {
        l.head[c] = n->next;
        --l.count[c];
        return n;
    }
    return ::operator new((c + 1) * GRAIN);
}

void deallocate(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (!ORVANE_ERL_POOL || bytes == 0 || bytes > GRAIN * CLASSES || listsGone) {
        ::operator delete(p);
        return;
    }
    size_t c = classOf(bytes);
    Lists& l = lists;
    if (l.count[c] >= CAP) {
        ::operator delete(p);
        return;
    }
    auto* n = static_cast<Node*>(p);
    n->next = l.head[c];
    l.head[c] = n;
    ++l.count[c];
}

}  // namespace OrvaneClient::ErlTermPool
