#pragma once
// Enumeration over a private copy of a lock-guarded container. The copy comes from the global pool
// of its exact type and goes back to it, cleared, when the enumeration ends (the loop finishes,
// leaves early or throws), so a warm pool makes enumeration allocation-free. Single pass.
//
//   for (const auto& item : safeList) ...      // range-for: begin() takes the copy
//   auto e = safeList.GetEnumerator(); while (e.MoveNext()) use(e.Current());
#include <cstddef>
#include <memory>
#include <utility>

#include "Remotepackage/Base/SimpleObjectPool.h"

namespace Remotepackage {

template <typename Copy>
class SnapshotEnumerator {
public:
    using Element = typename Copy::value_type;

    // Takes ownership of a copy spawned from SimpleObjectPool<Copy>::Global().
    explicit SnapshotEnumerator(std::shared_ptr<Copy> copy) : copy_(std::move(copy)) {}
    SnapshotEnumerator(SnapshotEnumerator&& other) noexcept
        : copy_(std::move(other.copy_)), it_(other.it_), started_(other.started_) {}
    SnapshotEnumerator& operator=(SnapshotEnumerator&& other) noexcept {
        if (this != &other) {
            Dispose();
            copy_ = std::move(other.copy_);
            it_ = other.it_;
            started_ = other.started_;
        }
        return *this;
    }
    SnapshotEnumerator(const SnapshotEnumerator&) = delete;
    SnapshotEnumerator& operator=(const SnapshotEnumerator&) = delete;
    ~SnapshotEnumerator() { Dispose(); }

    // Advances to the next element; false once past the last (and after Dispose).
    bool MoveNext() {
        if (!copy_) return false;
        if (!started_) {
            it_ = copy_->cbegin();
            started_ = true;
        } else if (it_ != copy_->cend()) {
            ++it_;
        }
        return it_ != copy_->cend();
    }
    // The element MoveNext last reached.
    const Element& Current() const { return *it_; }
    // Does not restart: a new enumeration is asked for instead.
    void Reset() {}

    // Clears the copy and gives it back to its pool; later MoveNext calls find nothing.
    void Dispose() noexcept {
        if (!copy_) return;
        copy_->clear();
        try {
            SimpleObjectPool<Copy>::Global().Recycle(copy_);
        } catch (...) {
            // a lost copy costs one allocation later, never a wrong enumeration
        }
        copy_.reset();
    }

    // Only while the enumeration runs; for tests.
    const Copy* Snapshot() const { return copy_.get(); }

private:
    std::shared_ptr<Copy> copy_;
    typename Copy::const_iterator it_{};
    bool started_ = false;
};

struct SnapshotEnd {};

// The range-for face of an enumerator: move-only, so the loop's one iterator owns the copy.
template <typename Copy>
class SnapshotIterator {
public:
    using value_type = typename Copy::value_type;
    using difference_type = std::ptrdiff_t;

    explicit SnapshotIterator(SnapshotEnumerator<Copy> e) : e_(std::move(e)) { more_ = e_.MoveNext(); }
    SnapshotIterator(SnapshotIterator&&) noexcept = default;
    SnapshotIterator& operator=(SnapshotIterator&&) noexcept = default;

    const value_type& operator*() const { return e_.Current(); }
    SnapshotIterator& operator++() {
        more_ = e_.MoveNext();
        return *this;
    }
    void operator++(int) { ++*this; }
    bool operator==(SnapshotEnd) const { return !more_; }

private:
    SnapshotEnumerator<Copy> e_;
    bool more_ = false;
};

}  // namespace Remotepackage
