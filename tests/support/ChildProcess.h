#pragma once
// Runs a test body in a forked child (gtest death-test style), for work that changes the process
// for good, such as loading code modules, which are never unloaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace OrvaneTest {

// Runs `body` in a child process; its text, when not empty, is the failure.
inline void InChild(const std::function<std::string()>& body) {
    EXPECT_EXIT(
        {
            std::string failure = body();
            if (!failure.empty()) std::fprintf(stderr, "%s\n", failure.c_str());
            std::fflush(stderr);
            std::_Exit(failure.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace OrvaneTest
