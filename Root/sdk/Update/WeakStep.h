#pragma once
// A network callback that calls a step of a module only while the module still exists (tests
// drop the modules between runs while requests may still be answered).
#include <memory>
#include <utility>

namespace VornSpace {

template <typename T, typename F>
auto WeakStep(std::weak_ptr<T> self, F step) {
    return [self = std::move(self), step](const auto&... args) {
        if (auto module = self.lock()) ((*module).*step)(args...);
    };
}

}  // namespace VornSpace
