#pragma once
// A callback with an identity. Where the system keys or compares callbacks (the event bus, the
// timers keyed by action), two delegates are the same when they call the same function on the
// same target object, so a caller can remove a handler with a freshly made delegate. The
// identity also prints: the function's description and the target's text, for error lines.
//
//   Delegate<void()> d(this, &Player::OnTick, "Player::OnTick");  // member: target + function
//   Delegate<void()> f(&FreeTick, "FreeTick");                      // free function: no target
//   Delegate<void()> l(this, "refresh", [this] { ... });            // any callable, named tag
//   Delegate<void()> a([] { ... });                                 // anonymous: unique identity
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "Platform/Text/ToText.h"

namespace OrvaneEngineCore {

namespace detail {
std::string DemangledTypeName(const std::type_info& type);
uint64_t NextAnonymousDelegateId();

template <typename T>
std::string TargetText(const void* target) {
    const T& t = *static_cast<const T*>(target);
    if constexpr (Platform::HasToString<T> || Platform::HasLowerToString<T> || Platform::Streamable<T>)
        return Platform::ToText(t);
    else
        return DemangledTypeName(typeid(T));
}

template <typename P>
std::string BytesOf(const P& p) {
    std::string s(sizeof(P), '\0');
    std::memcpy(s.data(), &p, sizeof(P));
    return s;
}
}  // namespace detail

template <typename Signature>
class Delegate;

template <typename R, typename... A>
class Delegate<R(A...)> {
public:
    Delegate() = default;
    Delegate(std::nullptr_t) {}

    // A free function: no target object.
    Delegate(R (*fn)(A...), std::string name = {})
        : fn_(fn), tag_(detail::BytesOf(fn)), name_(name.empty() ? "function" : std::move(name)) {}

    // A member function on a target object.
    template <typename T>
    Delegate(T* target, R (T::*method)(A...), std::string name = {})
        : fn_([target, method](A... a) -> R { return (target->*method)(std::forward<A>(a)...); }),
          target_(target), targetText_(&detail::TargetText<T>), tag_(detail::BytesOf(method)),
          name_(name.empty() ? detail::DemangledTypeName(typeid(T)) + "::method" : std::move(name)) {}
    template <typename T>
    Delegate(const T* target, R (T::*method)(A...) const, std::string name = {})
        : fn_([target, method](A... a) -> R { return (target->*method)(std::forward<A>(a)...); }),
          target_(target), targetText_(&detail::TargetText<T>), tag_(detail::BytesOf(method)),
          name_(name.empty() ? detail::DemangledTypeName(typeid(T)) + "::method" : std::move(name)) {}

    // Any callable on behalf of a target (may be null) under a tag naming the function.
    template <typename T, typename F>
        requires std::is_invocable_r_v<R, F&, A...>
    Delegate(T* target, std::string tag, F&& fn)
        : fn_(std::forward<F>(fn)), target_(target), tag_("tag:" + tag), name_(std::move(tag)) {
        if constexpr (!std::is_void_v<T>) targetText_ = &detail::TargetText<std::remove_cv_t<T>>;
    }

    // Any callable with no target under a tag naming the function.
    template <typename F>
        requires std::is_invocable_r_v<R, F&, A...>
    Delegate(std::string tag, F&& fn) : fn_(std::forward<F>(fn)), tag_("tag:" + tag), name_(std::move(tag)) {}

    // Any callable without a stated identity: equal only to its own copies.
    template <typename F>
        requires(std::is_invocable_r_v<R, F&, A...> && !std::is_same_v<std::remove_cvref_t<F>, Delegate> &&
                 !std::is_convertible_v<F, R (*)(A...)>)
    Delegate(F&& fn)
        : fn_(std::forward<F>(fn)), tag_("anon:" + std::to_string(detail::NextAnonymousDelegateId())),
          name_(detail::DemangledTypeName(typeid(std::remove_cvref_t<F>))) {}

    // Captureless lambdas convert to function pointers; give each its own identity anyway.
    template <typename F>
        requires(std::is_convertible_v<F, R (*)(A...)> && !std::is_pointer_v<std::remove_cvref_t<F>> &&
                 !std::is_same_v<std::remove_cvref_t<F>, Delegate>)
    Delegate(F&& fn) : Delegate(static_cast<R (*)(A...)>(fn), detail::DemangledTypeName(typeid(std::remove_cvref_t<F>))) {}

    R operator()(A... a) const { return fn_(std::forward<A>(a)...); }
    explicit operator bool() const { return static_cast<bool>(fn_); }

    bool operator==(const Delegate& other) const { return target_ == other.target_ && tag_ == other.tag_; }
    bool operator==(std::nullptr_t) const { return !fn_; }

    // The description of the function.
    const std::string& Method() const { return name_; }
    // The text of the target object; empty without one.
    std::string Target() const { return target_ && targetText_ ? targetText_(target_) : std::string(); }
    const void* TargetObject() const { return target_; }
    std::string ToString() const { return name_; }

    size_t Hash() const { return std::hash<std::string>()(tag_) ^ (std::hash<const void*>()(target_) * 31); }

private:
    std::function<R(A...)> fn_;
    const void* target_ = nullptr;
    std::string (*targetText_)(const void*) = nullptr;
    std::string tag_;
    std::string name_;
};

// The system's plain action: no arguments, no result.
using Action = Delegate<void()>;

// Hash by identity, for maps keyed by delegate.
struct DelegateHash {
    template <typename S>
    size_t operator()(const Delegate<S>& d) const {
        return d.Hash();
    }
};

}  // namespace OrvaneEngineCore
