#pragma once
// Keeps released objects on a stack and hands them out again; optional callbacks prepare an
// object when handed out and reset it when it comes back. One thread at a time.
#include <climits>
#include <memory>
#include <vector>

#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Utils/CallBack.h"

namespace OrvaneEngineCore {

template <typename T>
class ObjectPool {
public:
    using Element = std::shared_ptr<T>;

    explicit ObjectPool(CallBack<T&> actionOnGet = {}, CallBack<T&> actionOnRelease = {})
        : m_ActionOnGet(std::move(actionOnGet)), m_ActionOnRelease(std::move(actionOnRelease)) {}

    // The most elements kept on the stack.
    int MaxCount = INT_MAX;

    int countAll() const { return countAll_; }
    int countInactive() const { return static_cast<int>(m_Stack.size()); }
    int countActive() const { return countAll_ - countInactive(); }

    Element Get() {
        Element element;
        if (!m_Stack.empty()) {
            element = std::move(m_Stack.back());
            m_Stack.pop_back();
        } else {
            element = std::make_shared<T>();
            ++countAll_;
        }
        if (m_ActionOnGet) m_ActionOnGet(*element);
        return element;
    }

    void Release(const Element& element) {
        if (!element) return;
        if (!m_Stack.empty() && m_Stack.back() == element) {
            // Pushing it again would hand one object to two holders.
            Log::Error("Internal error. Trying to destroy object that is already released to pool.");
            return;
        }
        if (countInactive() >= MaxCount) return;
        if (m_ActionOnRelease) m_ActionOnRelease(*element);
        m_Stack.push_back(element);
    }

    void OnDestroy() {
        m_Stack.clear();
        countAll_ = 0;
    }

private:
    std::vector<Element> m_Stack;
    CallBack<T&> m_ActionOnGet;
    CallBack<T&> m_ActionOnRelease;
    int countAll_ = 0;
};

// A process-wide pool per element type, without callbacks.
template <typename T>
class ObjectPoolGlobal {
public:
    static std::shared_ptr<T> Get() { return s_ListPool.Get(); }
    static void Release(const std::shared_ptr<T>& toRelease) { s_ListPool.Release(toRelease); }
    static void OnDestroy() { s_ListPool.OnDestroy(); }
    static int CountAll() { return s_ListPool.countAll(); }
    static int CountActive() { return s_ListPool.countActive(); }
    static int CountInactive() { return s_ListPool.countInactive(); }

private:
    static inline ObjectPool<T> s_ListPool;
};

// A process-wide pool of lists per element type; a list comes back empty.
template <typename T>
class ListPoolGlobal {
public:
    using List = std::vector<T>;
    static std::shared_ptr<List> Get() { return s_ListPool.Get(); }
    static void Release(const std::shared_ptr<List>& toRelease) { s_ListPool.Release(toRelease); }
    static void OnDestroy() { s_ListPool.OnDestroy(); }
    static int CountAll() { return s_ListPool.countAll(); }
    static int CountActive() { return s_ListPool.countActive(); }
    static int CountInactive() { return s_ListPool.countInactive(); }

private:
    static void Clear(List& list) { list.clear(); }
    static inline ObjectPool<List> s_ListPool{CallBack<List&>(), CallBack<List&>(&ListPoolGlobal::Clear, "ListPoolGlobal.Clear")};
};

}  // namespace OrvaneEngineCore
