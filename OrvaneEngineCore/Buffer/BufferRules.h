#pragma once
// Rules ByteBuffer and CharBuffer share: the store growth and the constructor checks.
#include <climits>
#include <cstdint>
#include <string>

#include "OrvaneEngineCore/Base/Exceptions.h"

namespace OrvaneEngineCore::detail {

// The capacity after growing c towards target: c becomes 2c + 1 until it reaches it
// (32 -> 65 -> 131; 0 -> 1 -> 3). c itself when it already does.
inline int64_t GrownCapacity(int64_t c, int64_t target) {
    while (c < target) c = 2 * c + 1;
    return c > INT_MAX ? INT_MAX : c;
}

// Constructor checks; a refused buffer has no store yet, so the texts carry no text form.
inline void CheckInitCapacity(int capacity) {
    if (capacity <= 0) throw ArgumentException(" <init>, invalid capatity:" + std::to_string(capacity));
}

inline int CheckInitSize(size_t size) {
    if (size > INT_MAX) throw ArgumentException(" <init>, invalid length:" + std::to_string(size));
    return static_cast<int>(size);
}

inline void CheckInitRange(size_t size, int index, int length) {
    if (index < 0 || static_cast<size_t>(index) > size)
        throw ArgumentException(" <init>, invalid index:" + std::to_string(index));
    if (length < 0 || static_cast<size_t>(index) + static_cast<size_t>(length) > size)
        throw ArgumentException(" <init>, invalid length:" + std::to_string(length));
}

}  // namespace OrvaneEngineCore::detail
