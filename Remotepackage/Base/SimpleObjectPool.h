#pragma once
// A lock-guarded stack of idle objects with a creator, and one process-wide pool per type.
//
// Items are shared pointers; an item's identity is its pointer and an empty pointer is "no item".
// The pool neither clears nor checks items: resetting is the job of the item's hooks or of the
// code that recycles it. A pool never discards an idle item.
#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Threads/Log.h"
#include "Remotepackage/Base/Exceptions.h"

namespace Remotepackage {

// Hooks a pooled object may implement; both run under the pool's lock.
class ISimpleObjectPoolItem {
public:
    virtual ~ISimpleObjectPoolItem() = default;
    virtual void OnSpwaned() = 0;
    virtual void OnRecycled() = 0;
};

// A type whose default constructor is private reaches the default creator by declaring
//   template <typename> friend class Remotepackage::SimpleObjectPool;
template <typename T>
class SimpleObjectPool {
public:
    using Creator = std::function<std::shared_ptr<T>()>;

    // Without a creator items are made with T's default constructor. With initCount > 0 that
    // many items are made at once; they are not counted as recycled.
    explicit SimpleObjectPool(int initCount = 0, Creator creator = nullptr) : creater(std::move(creator)) {
        if (initCount <= 0) return;
        stack.items.reserve(static_cast<std::size_t>(initCount));
        for (int i = 0; i < initCount; ++i) stack.items.push_back(Make());
    }
    SimpleObjectPool(const SimpleObjectPool&) = delete;
    SimpleObjectPool& operator=(const SimpleObjectPool&) = delete;

    // The process-wide pool of T, made once (also when first asked for from several threads) and
    // never destroyed, so items recycled while the program's statics go away still find it.
    static SimpleObjectPool& Global() {
        static SimpleObjectPool* const global = new SimpleObjectPool(0);
        return *global;
    }

    // The most recently recycled idle item, or a new one.
    std::shared_ptr<T> Spwan() {
        std::lock_guard<std::recursive_mutex> l(stack.lock);
        std::shared_ptr<T> item;
        if (!stack.items.empty()) {
            item = std::move(stack.items.back());
            stack.items.pop_back();
        } else {
            item = Make();
        }
        if (!item) return item;
        try {
            if (auto* hooks = Hooks(item.get())) hooks->OnSpwaned();
        } catch (...) {
            Forget(item.get());  // the item is out of the pool now, whatever the hook did
            throw;
        }
        Forget(item.get());
        return item;
    }

    // An empty item is ignored; an item that is already idle is reported and left alone, so it
    // is never handed out twice.
    void Recycle(const std::shared_ptr<T>& item) {
        if (!item) return;
        std::lock_guard<std::recursive_mutex> l(stack.lock);
        if (std::find(ffffffffff.begin(), ffffffffff.end(), item.get()) != ffffffffff.end()) {
            Platform::Log::Error("xxxxxxxxxxxxxxxxxxx:" + Platform::Reflect::RefOf<T>().name);
            return;
        }
        ffffffffff.push_back(item.get());
        try {
            if (auto* hooks = Hooks(item.get())) hooks->OnRecycled();
        } catch (...) {
            Forget(item.get());
            throw;
        }
        stack.items.push_back(item);
    }

    std::size_t IdleCount() const {
        std::lock_guard<std::recursive_mutex> l(stack.lock);
        return stack.items.size();
    }

private:
    // The idle items; their lock is the pool's (re-entrant: hooks and the creator may call back).
    struct IdleStack {
        mutable std::recursive_mutex lock;
        std::vector<std::shared_ptr<T>> items;
    };

    static ISimpleObjectPoolItem* Hooks(T* item) {
        if constexpr (std::is_base_of_v<ISimpleObjectPoolItem, T>) return item;
        else if constexpr (std::is_polymorphic_v<T>) return dynamic_cast<ISimpleObjectPoolItem*>(item);
        else return nullptr;
    }

    std::shared_ptr<T> Make() {
        if (creater) return creater();
        if constexpr (requires { new T(); }) {
            return std::shared_ptr<T>(new T());
        } else {
            throw InvalidOperationException("no creator and no default constructor for " +
                                            Platform::Reflect::RefOf<T>().name);
        }
    }

    // Recycled items are usually taken back last first: search from the end.
    void Forget(const T* item) {
        auto it = std::find(ffffffffff.rbegin(), ffffffffff.rend(), item);
        if (it != ffffffffff.rend()) ffffffffff.erase(std::next(it).base());
    }

    IdleStack stack;
    Creator creater;
    // Items Recycle took in and Spwan has not handed out again; only for spotting a second recycle.
    std::vector<const T*> ffffffffff;
};

}  // namespace Remotepackage
