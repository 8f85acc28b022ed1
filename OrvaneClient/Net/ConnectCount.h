#pragma once
// The process-wide request serial: 1 first; 2147483647 is followed by 0. Main thread only.
#include <cstdint>

namespace OrvaneClient {

class ConnectCount {
public:
    static ConnectCount& getInstance();

    int32_t _number = 0;

    // Advances and returns the next serial.
    int32_t number();
};

}  // namespace OrvaneClient
