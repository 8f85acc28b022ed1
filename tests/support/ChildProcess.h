#pragma once
// Runs a test body in a forked child (gtest death-test style), for work that changes the process
// for good, such as loading code modules, which are never unloaded.
#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

extern char** environ;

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

// Starts this test program again in a child process that runs only the tests `filter` names, with
// `envEntry` ("NAME=value") added to its environment; the caller waits for it or kills it.
// Everything is made before the fork: the child only calls execve.
inline pid_t StartSelf(const std::string& filter, std::string envEntry) {
    std::vector<char*> env;
    for (char** e = environ; *e; ++e) env.push_back(*e);
    env.push_back(envEntry.data());
    env.push_back(nullptr);
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string(), name = "child",
                only = "--gtest_filter=" + filter;
    std::vector<char*> args{name.data(), only.data(), nullptr};
    pid_t child = ::fork();
    if (child == 0) {
        ::execve(self.c_str(), args.data(), env.data());
        ::_exit(127);
    }
    return child;
}

}  // namespace OrvaneTest
