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

// The lists are read twice per term. In a shared library the default TLS model costs a call into
// the loader on every access; the library is linked, not loaded late, so the static model holds.
#if defined(__GNUC__) && !defined(__APPLE__)
#define ORVANE_TLS_STATIC __attribute__((tls_model("initial-exec")))
#else
#define ORVANE_TLS_STATIC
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

// Trivially destructible, so it can still be read while the thread's objects are destroyed
// (after the reaper below has emptied it, `gone` sends every block to the general allocator).
struct Lists {
    Node* head[CLASSES];
    uint32_t count[CLASSES];
    bool reaped;  // the reaper is registered for this thread
    bool gone;    // the thread is exiting and the lists are emptied
};

thread_local constinit Lists lists ORVANE_TLS_STATIC{};

struct Reaper {
    ~Reaper() {
        Lists& l = lists;
        l.gone = true;
        for (size_t c = 0; c < CLASSES; ++c) {
            while (Node* n = l.head[c]) {
                l.head[c] = n->next;
                ::operator delete(n);
            }
            l.count[c] = 0;
        }
    }
};

// Registers the thread-exit cleanup once per thread, when the first block is kept.
[[gnu::noinline]] void registerReaper() {
    static thread_local Reaper reaper;
    (void)reaper;
    lists.reaped = true;
}

size_t classOf(size_t bytes) { return (bytes + GRAIN - 1) / GRAIN - 1; }
}  // namespace

void* allocate(size_t bytes) {
    if (!ORVANE_ERL_POOL || bytes == 0 || bytes > GRAIN * CLASSES) return ::operator new(bytes);
    Lists& l = lists;
    if (l.gone) return ::operator new(bytes);
    size_t c = classOf(bytes);
    if (Node* n = l.head[c]) {
        l.head[c] = n->next;
        --l.count[c];
        return n;
    }
    return ::operator new((c + 1) * GRAIN);
}

void deallocate(void* p, size_t bytes) noexcept {
    if (!p) return;
    if (!ORVANE_ERL_POOL || bytes == 0 || bytes > GRAIN * CLASSES) {
        ::operator delete(p);
        return;
    }
    Lists& l = lists;
    size_t c = classOf(bytes);
    if (l.gone || l.count[c] >= CAP) {
        ::operator delete(p);
        return;
    }
    if (!l.reaped) registerReaper();
    auto* n = static_cast<Node*>(p);
    n->next = l.head[c];
    l.head[c] = n;
    ++l.count[c];
}

}  // namespace OrvaneClient::ErlTermPool
