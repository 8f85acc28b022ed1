#pragma once
// The hand-off between threads: any thread appends under the lock; the one consumer takes the
// collected batch with Switch() and drains it without the lock, because producers only ever
// touch the other queue.
#include <deque>
#include <mutex>
#include <utility>

namespace OrvaneEngineCore {

template <typename T>
class ConcurrentQueue {
public:
    using Batch = std::deque<T>;

    ConcurrentQueue() = default;
    ConcurrentQueue(const ConcurrentQueue&) = delete;
    ConcurrentQueue& operator=(const ConcurrentQueue&) = delete;

    void Enqueue(T item) {
        std::lock_guard<std::mutex> lock(_synLock);
        _frontQueue->push_back(std::move(item));
    }

    // The batch to drain. While it still holds items it is returned unchanged, so a consumer
    // that stopped part-way loses nothing and keeps the order across batches.
    Batch& Switch() {
        std::lock_guard<std::mutex> lock(_synLock);
        if (_backQueue->empty()) std::swap(_frontQueue, _backQueue);
        return *_backQueue;
    }

    // Items waiting for the next Switch; the batch being drained is not counted.
    int Count() const {
        std::lock_guard<std::mutex> lock(_synLock);
        return static_cast<int>(_frontQueue->size());
    }

    // Also empties the batch a consumer may be draining: call it from the consumer.
    void Clear() {
        std::lock_guard<std::mutex> lock(_synLock);
        _frontQueue->clear();
        _backQueue->clear();
    }

private:
    Batch _queueA;
    Batch _queueB;
    Batch* _frontQueue = &_queueA;
    Batch* _backQueue = &_queueB;
    mutable std::mutex _synLock;
};

}  // namespace OrvaneEngineCore
