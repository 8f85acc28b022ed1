#pragma once
// The asset layer's first-in-first-out queue (waiting load callbacks, records waiting for a load
// slot): a singly linked list with head, tail and count. A node taken out with DequeueNode is the
// caller's until EnqueueNode puts it back, here or in another queue; moving a node allocates
// nothing.
#include <memory>
#include <utility>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace AssetBundleManager {

template <typename T>
class ITovrinQueueNode {
public:
    virtual ~ITovrinQueueNode() = default;
    virtual void SetNext(std::shared_ptr<ITovrinQueueNode> node) = 0;
    virtual const std::shared_ptr<ITovrinQueueNode>& Next() const = 0;
    virtual T& Data() = 0;
    // Unlinks this node and every node after it.
    virtual void ClearNext() = 0;
};

template <typename T>
class TovrinQueueNode : public ITovrinQueueNode<T> {
public:
    using Node = std::shared_ptr<ITovrinQueueNode<T>>;

    explicit TovrinQueueNode(T data) : mData(std::move(data)) {}
    // A chain this node alone holds is freed link by link, not one call level per node.
    ~TovrinQueueNode() override {
        Node n = std::move(mNext);
        while (n && n.use_count() == 1) {
            Node next = n->Next();
            n->SetNext(nullptr);
            n = std::move(next);
        }
    }

    void SetNext(Node node) override { mNext = std::move(node); }
    const Node& Next() const override { return mNext; }
    T& Data() override { return mData; }
    // The same result as clearing the next node first and then the own link, in a loop.
    void ClearNext() override {
        Node n = std::move(mNext);
        while (n) {
            Node next = n->Next();
            n->SetNext(nullptr);
            n = std::move(next);
        }
    }

private:
    T mData;
    Node mNext;
};

template <typename T>
class TovrinQueue {
public:
    using Node = std::shared_ptr<ITovrinQueueNode<T>>;

    TovrinQueue() = default;
    TovrinQueue(const TovrinQueue&) = delete;
    TovrinQueue& operator=(const TovrinQueue&) = delete;
    ~TovrinQueue() { Clear(); }

    int Count() const { return mCount; }

    void Enqueue(T item) { Append(std::make_shared<TovrinQueueNode<T>>(std::move(item))); }

    T Dequeue() { return std::move(DequeueNode()->Data()); }

    T& Peek() {
        if (!mHead) throw OrvaneEngineCore::IndexOutOfRangeException("队列为空");
        return mHead->Data();
    }

    // Appended alone: its old link is cleared first.
    void EnqueueNode(Node node) {
        if (!node) throw OrvaneEngineCore::IndexOutOfRangeException("TovrinQueueNode<T>为空");
        node->SetNext(nullptr);
        Append(std::move(node));
    }

    // The oldest node itself; its link is left as it was.
    Node DequeueNode() {
        if (!mHead) throw OrvaneEngineCore::IndexOutOfRangeException("队列为空");
        Node node = mHead;
        if (node->Next()) {
            mHead = node->Next();
        } else {
            mHead = nullptr;
            mEnd = nullptr;
        }
        --mCount;
        return node;
    }

    void Clear() {
        if (mHead) mHead->ClearNext();
        mHead = nullptr;
        mEnd = nullptr;
        mCount = 0;
    }

private:
    void Append(Node node) {
        if (mEnd)
            mEnd->SetNext(node);
        else
            mHead = node;
        mEnd = std::move(node);
        ++mCount;
    }

    Node mHead;
    Node mEnd;
    int mCount = 0;
};

}  // namespace AssetBundleManager
