#include "OrvaneClient/Net/ErlTermPool.h"

#include <new>

namespace OrvaneClient::ErlTermPool::detail {

thread_local constinit Lists lists ORVANE_TLS_STATIC{};

namespace {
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
}  // namespace

void* allocateFresh(size_t bytes) {
    // Pooled blocks take their class's full size, so any block of the class can serve it later;
    // also after this thread's lists are gone, since another thread may file the block.
    if (!pooled(bytes)) return ::operator new(bytes);
    return ::operator new((classOf(bytes) + 1) * GRAIN);
}

void keepFirst(void* p, size_t bytes) noexcept {
    Lists& l = lists;
    size_t c = classOf(bytes);
    if (l.gone || l.count[c] >= CAP) {
        ::operator delete(p);
        return;
    }
    // The first block kept on this thread registers the cleanup that frees the lists on exit.
    static thread_local Reaper reaper;
    (void)reaper;
    l.reaped = true;
    auto* n = static_cast<Node*>(p);
    n->next = l.head[c];
    l.head[c] = n;
    ++l.count[c];
}

void release(void* p) noexcept { ::operator delete(p); }

}  // namespace OrvaneClient::ErlTermPool::detail
