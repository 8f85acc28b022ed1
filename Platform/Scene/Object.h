#pragma once
// The base of everything the engine layer hands out (scene objects, components, assets), and
// Ref<T>, the weak handle callers hold instead of owning pointers.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>

#include "Platform/Reflect/Reflect.h"

namespace Platform {

class Object;
// An asset store unloading an asset: its own data freed, then every Ref to it reads false (a
// template is destroyed at once).
void DestroyAsset(Object& asset);

class Object {
public:
    Object();
    // A copy is a new object: new instance id, not destroyed.
    Object(const Object& other);
    Object& operator=(const Object& other);
    virtual ~Object() = default;

    // Nonzero, never reused; also the hash code.
    int GetInstanceID() const { return instanceId_; }
    int GetHashCode() const { return instanceId_; }
    bool IsDestroyed() const { return destroyed_.load(std::memory_order_acquire); }

    std::string name;

protected:
    void MarkDestroyed() { destroyed_.store(true, std::memory_order_release); }
    // What an asset frees when its store unloads it.
    virtual void ReleaseAssetData() {}
    friend struct SceneRuntime;
    friend void DestroyAsset(Object& asset);

private:
    int instanceId_;
    std::atomic<bool> destroyed_{false};
};

// Using a destroyed or empty Ref.
class MissingReferenceError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// A weak handle: reads false once its object is destroyed, even while some shared_ptr still
// holds the object. Compare with == (same object, or both gone).
template <typename T>
class Ref {
public:
    Ref() = default;
    Ref(std::nullptr_t) {}
    Ref(const std::shared_ptr<T>& p) : p_(p) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const Ref<U>& other) : p_(other.weak()) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Ref(const std::shared_ptr<U>& p) : p_(std::shared_ptr<T>(p)) {}

    // The object, or nullptr once destroyed. The scene keeps it alive for the current frame.
    T* get() const {
        auto s = p_.lock();
        return s && !static_cast<const Object*>(s.get())->IsDestroyed() ? s.get() : nullptr;
    }
    std::shared_ptr<T> lock() const {
        auto s = p_.lock();
        return s && !static_cast<const Object*>(s.get())->IsDestroyed() ? s : nullptr;
    }
    explicit operator bool() const { return get() != nullptr; }
    T* operator->() const {
        T* p = get();
        if (!p) throw MissingReferenceError("The object has been destroyed or was never set");
        return p;
    }
    T& operator*() const { return *operator->(); }

    template <typename U>
    Ref<U> As() const {
        return Ref<U>(std::dynamic_pointer_cast<U>(lock()));
    }
    const std::weak_ptr<T>& weak() const { return p_; }

    friend bool operator==(const Ref& a, const Ref& b) { return a.get() == b.get(); }
    friend bool operator==(const Ref& a, std::nullptr_t) { return !a; }

private:
    std::weak_ptr<T> p_;
};

}  // namespace Platform

namespace Platform::Reflect {
// A Ref field of a described type is an object reference to the registry: copies of a tree
// re-point it, and a destroyed target reads as null.
template <typename T>
struct HandleTraits<Platform::Ref<T>> {
    static constexpr bool enabled = true;
    using Element = T;
    static std::shared_ptr<T> Lock(const Platform::Ref<T>& r) { return r.lock(); }
    static Platform::Ref<T> Make(const std::shared_ptr<T>& p) { return Platform::Ref<T>(p); }
};
}  // namespace Platform::Reflect
