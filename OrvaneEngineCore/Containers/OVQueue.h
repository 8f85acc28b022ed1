#pragma once
// A linked first-in-first-out queue whose nodes the caller can take out (DequeueNode) and put
// back (EnqueueNode), so a node is reused instead of made again.
#include <memory>
#include <utility>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngineCore {

template <typename T>
class OVQueueNode {
public:
    explicit OVQueueNode(T d) : data(std::move(d)) {}
    // Frees the chain it alone owns without recursing; nodes still shared (a queue's, after
    // DequeueNode left the link stale) are not touched.
    ~OVQueueNode() {
        std::shared_ptr<OVQueueNode> n = std::move(next);
        while (n && n.use_count() == 1) n = std::move(n->next);
    }

    // Unlinks this node and every node after it.
    void Clear() {
        std::shared_ptr<OVQueueNode> n = std::move(next);
        while (n) n = std::move(n->next);
    }

    T data;
    std::shared_ptr<OVQueueNode> next;
};

template <typename T>
class OVQueue {
public:
    using Node = std::shared_ptr<OVQueueNode<T>>;

    OVQueue() = default;
    OVQueue(const OVQueue&) = delete;
    OVQueue& operator=(const OVQueue&) = delete;
    ~OVQueue() { Clear(); }

    int Count() const { return mCount; }

    void Enqueue(T item) { Append(std::make_shared<OVQueueNode<T>>(std::move(item))); }

    T Dequeue() { return DequeueNode()->data; }

    const T& Peek() const {
        if (!mHead) throw IndexOutOfRangeException("队列为空");
        return mHead->data;
    }

    // The node's next link is left as it was.
    Node DequeueNode() {
        if (!mHead) throw IndexOutOfRangeException("队列为空");
        Node node = mHead;
        mHead = node->next;
        if (!mHead) mEnd.reset();
        --mCount;
        return node;
    }

    void EnqueueNode(Node node) {
        if (!node) throw IndexOutOfRangeException("OVQueueNode<T>为空");
        node->next.reset();
        Append(std::move(node));
    }

    void Clear() {
        Node n = std::move(mHead);
        while (n) n = std::move(n->next);
        mEnd.reset();
        mCount = 0;
    }

private:
    void Append(Node node) {
        if (mEnd)
            mEnd->next = node;
        else
            mHead = node;
        mEnd = std::move(node);
        ++mCount;
    }

    Node mHead;
    Node mEnd;
    int mCount = 0;
};

}  // namespace OrvaneEngineCore
