#pragma once
// Outside peers (java, erl, nginx, lz4, python3...) used by tests to check formats. A missing
// peer skips the test, except under ORVANE_REQUIRE_PEERS=1 (CI), where it fails.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include <unistd.h>

namespace OrvaneTest {

// Full path of a program on PATH, or empty.
inline std::string FindProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path) return {};
    std::stringstream ss(path);
    std::string dir;
    while (std::getline(ss, dir, ':')) {
        std::filesystem::path p = std::filesystem::path(dir) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec) && access(p.c_str(), X_OK) == 0) return p.string();
    }
    for (const char* extra : {"/usr/sbin/", "/sbin/"}) {
        std::filesystem::path p = std::filesystem::path(extra) / name;
        std::error_code ec;
        if (std::filesystem::is_regular_file(p, ec)) return p.string();
    }
    return {};
}

inline bool PeersRequired() {
    const char* v = std::getenv("ORVANE_REQUIRE_PEERS");
    return v && std::string(v) == "1";
}

}  // namespace OrvaneTest

// Use at the top of a test: ORVANE_REQUIRE_PROGRAM(path, "java");
#define ORVANE_REQUIRE_PROGRAM(var, name)                                             \
    std::string var = OrvaneTest::FindProgram(name);                                  \
    if (var.empty()) {                                                                \
        if (OrvaneTest::PeersRequired()) FAIL() << "peer program missing: " << name;  \
        GTEST_SKIP() << "peer program missing: " << name;                             \
    }

// Use at the top of a test whose peer is a library found at configure time:
// ORVANE_REQUIRE_LIBRARY(ORVANE_HAVE_FFTW_VALUE, "fftw3f").
#define ORVANE_REQUIRE_LIBRARY(available, name)                                       \
    if (!(available)) {                                                               \
        if (OrvaneTest::PeersRequired()) FAIL() << "peer library missing: " << name;  \
        GTEST_SKIP() << "peer library missing: " << name;                             \
    }
