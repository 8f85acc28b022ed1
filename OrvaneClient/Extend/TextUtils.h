#pragma once
// A shared text joiner: items' texts joined by ",", built in one shared builder under a lock so
// any thread may call it.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Text/ToText.h"

namespace OrvaneClient {

class TextUtils {
public:
    static inline std::mutex LOCK;
    static inline std::string SB;

    // No text for an absent array.
    template <typename T>
    static std::optional<std::string> ToString(const std::vector<T>* items) {
        if (!items) return std::nullopt;
        std::lock_guard<std::mutex> hold(LOCK);
        return ToString(*items, SB);
    }
    template <typename T>
    static std::string ToString(const std::vector<T>& items) {
        return *ToString(&items);
    }
    // Built in the caller's builder (emptied first), which the caller keeps to itself.
    template <typename T>
    static std::string ToString(const std::vector<T>& items, std::string& sb) {
        sb.clear();
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) sb += ',';
            sb += Platform::ToText(items[i]);
        }
        return sb;
    }
};

}  // namespace OrvaneClient
