#pragma once
// The listeners of one update module. A module sends each report of its flow to its receiver,
// which is the module itself once SetListener has run (before that, reports are dropped); the
// module's own implementation of each report fans it out to every registered listener, in
// registration order. Main thread.
#include <algorithm>
#include <memory>
#include <utility>
#include <vector>

namespace VornSpace {

template <typename L>
class UpdateListeners {
public:
    // The receiver becomes `self`; `listener` is appended unless it is already registered.
    void Set(L* self, std::shared_ptr<L> listener) {
        receiver_ = self;
        if (std::find(list_.begin(), list_.end(), listener) == list_.end()) list_.push_back(std::move(listener));
    }

    // A report of the flow: to the receiver, or nowhere while none is set.
    template <typename... P, typename... A>
    void Report(void (L::*op)(P...), A&&... args) const {
        if (receiver_) (receiver_->*op)(std::forward<A>(args)...);
    }

    // The module's own implementation of a report: every non-null listener, in order. A copy is
    // walked, so a listener may register another one meanwhile.
    template <typename... P, typename... A>
    void FanOut(void (L::*op)(P...), const A&... args) const {
        auto listeners = list_;
        for (const auto& listener : listeners)
            if (listener) ((*listener).*op)(args...);
    }

    size_t Count() const { return list_.size(); }

private:
    L* receiver_ = nullptr;
    std::vector<std::shared_ptr<L>> list_;
};

}  // namespace VornSpace
