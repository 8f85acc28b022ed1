// The device's memory size: the kernel's total unless set.
#include <gtest/gtest.h>

#include <sys/sysinfo.h>

#include "Platform/App/Application.h"

// Compares the reported memory size with sysinfo's total, before a value is set, while one is set,
// and after Reset drops it.
TEST(ApplicationMemory, KernelTotalInMebibytesUnlessSet) {
    Platform::Application::Reset();
    struct sysinfo info {};
    ASSERT_EQ(sysinfo(&info), 0);
    const long long kernel = static_cast<long long>(info.totalram) * info.mem_unit / (1024 * 1024);
    // The tolerance of 1 MiB lets the two sides round differently.
    EXPECT_NEAR(Platform::Application::systemMemorySize(), kernel, 1);
    Platform::Application::systemMemorySize(3072);
    EXPECT_EQ(Platform::Application::systemMemorySize(), 3072);
    Platform::Application::Reset();
    EXPECT_NEAR(Platform::Application::systemMemorySize(), kernel, 1);
}
