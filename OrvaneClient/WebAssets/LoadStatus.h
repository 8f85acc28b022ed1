#pragma once
// The downloader's result values and its event type.
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "OrvaneEngineCore/Base/Delegate.h"

namespace OrvaneURLAssetManager {

class LoadStatus {
public:
    enum state : int32_t { LOADING = 0, OK = 1, ERROR = 2, AsyncTIMEOUT = 3, SyncTIMEOUT = 4, WARNING = 5 };
};

struct LoadResult {
    LoadStatus::state state = LoadStatus::LOADING;
    std::string url;  // the local path
};

struct LoadBytesResult {
    LoadStatus::state state = LoadStatus::LOADING;
    std::optional<std::vector<uint8_t>> bytes;  // none unless OK
};

using LoadCallback = OrvaneEngineCore::Delegate<void(const LoadResult&)>;
using LoadBytesCallback = OrvaneEngineCore::Delegate<void(const LoadBytesResult&)>;

struct LoadCommand {
    std::string path;  // the relative name
    LoadCallback call;
};

// The event of `loadAssetEvent`: handlers taking a LoadStatus::state as an int, raised from the
// main thread or a pool thread. Handlers run outside its lock, in the order added, on a copy of
// the list, so a handler may add or remove handlers.
class MultiDelegate {
public:
    using Handler = OrvaneEngineCore::Delegate<void(int)>;

    MultiDelegate() = default;
    MultiDelegate(const MultiDelegate&) = delete;
    MultiDelegate& operator=(const MultiDelegate&) = delete;

    MultiDelegate& operator+=(Handler handler) {
        std::lock_guard<std::mutex> l(lock_);
        handlers_.push_back(std::move(handler));
        return *this;
    }
    // Removes the last handler equal to `handler`.
    MultiDelegate& operator-=(const Handler& handler) {
        std::lock_guard<std::mutex> l(lock_);
        for (auto it = handlers_.rbegin(); it != handlers_.rend(); ++it)
            if (*it == handler) {
                handlers_.erase(std::next(it).base());
                break;
            }
        return *this;
    }
    void operator()(int state) const {
        std::vector<Handler> copy;
        {
            std::lock_guard<std::mutex> l(lock_);
            copy = handlers_;
        }
        for (const auto& h : copy) h(state);
    }
    size_t size() const {
        std::lock_guard<std::mutex> l(lock_);
        return handlers_.size();
    }
    void Clear() {
        std::lock_guard<std::mutex> l(lock_);
        handlers_.clear();
    }

private:
    mutable std::mutex lock_;
    std::vector<Handler> handlers_;
};

// A callback the game code sets while pool threads call it.
template <typename D>
class SharedCallback {
public:
    SharedCallback& operator=(D callback) {
        std::lock_guard<std::mutex> l(lock_);
        callback_ = std::move(callback);
        return *this;
    }
    D get() const {
        std::lock_guard<std::mutex> l(lock_);
        return callback_;
    }
    explicit operator bool() const { return static_cast<bool>(get()); }
    template <typename... A>
    void operator()(A&&... args) const {
        if (D d = get()) d(std::forward<A>(args)...);
    }

private:
    mutable std::mutex lock_;
    D callback_;
};

}  // namespace OrvaneURLAssetManager
