#pragma once
// Helpers of the buffer and codec tests: the text of an expected error, and the peers' folder.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "tests/support/Programs.h"

namespace BuffersPeer {

using namespace OrvaneTest;

// The what() text of the error of type E that f raises, or "<no error>".
template <typename E, typename F>
std::string ErrorOf(F&& f) {
    try {
        f();
    } catch (const E& e) {
        return e.what();
    }
    return "<no error>";
}

inline std::string PeerPath(const std::string& file) {
    return std::string(ORVANE_SOURCE_DIR) + "/OrvaneEngineCore/tests/peers/" + file;
}

}  // namespace BuffersPeer
