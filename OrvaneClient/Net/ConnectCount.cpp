/*
 * Hands out request serials from one shared counter, wrapping before the increment could overflow
 * a signed integer.
 */
#include "OrvaneClient/Net/ConnectCount.h"

#include <limits>

namespace OrvaneClient {

ConnectCount& ConnectCount::getInstance() {
    static ConnectCount instance;
    return instance;
}

int32_t ConnectCount::number() {
    _number = _number == std::numeric_limits<int32_t>::max() ? 0 : _number + 1;
    return _number;
}

}  // namespace OrvaneClient
