/*
 * Tests DownloadTask and DownloadBean alone, without a manager, workers or a server. The tests
 * play both sides: they add bytes, files and web errors as a worker would, then ask for success,
 * due progress, speed and finished files as the frame poll does. Times are passed in as
 * milliseconds, so throttling and speed are checked without waiting.
 */
#include <gtest/gtest.h>

#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Update/DownloadTask.h"

using namespace VornSpace;

namespace {

std::shared_ptr<DownloadTask> MakeTask(std::vector<int64_t> sizes) {
    std::vector<std::shared_ptr<DownloadBean>> beans;
    for (size_t i = 0; i < sizes.size(); ++i)
        beans.push_back(std::make_shared<DownloadBean>("u", "/p" + std::to_string(i), "m", "n", sizes[i], 3));
    // The callbacks do nothing and the last one, for finished files, is null, so a test that
    // announces files has to build its own task.
    return std::make_shared<DownloadTask>(
        "", "/save", beans, [](const std::string&) {}, [](int64_t, int64_t, int64_t, int64_t, int64_t) {},
        [](const std::string&) {}, nullptr, 5);
}

}  // namespace

TEST(DownloadBean, TextForm) {
    DownloadBean bean("http://h/a.bin", "/data/a.bin", "ABC", "a.bin", 42, 3);
    EXPECT_EQ(bean.ToString(),
              "DownloadBean{url='http://h/a.bin', localPath='/data/a.bin', md5='ABC', name='a.bin', size=42}");
    // With the last argument left out, a bean gets 3 retries.
    EXPECT_EQ(DownloadBean("u", "l", "m", "n", -1).retryCount, 3);
}

TEST(DownloadTask, CountersAndTotals) {
    auto task = MakeTask({100, 50});
    EXPECT_EQ(task->GetTotalSize(), 150);
    EXPECT_EQ(task->GetTotalCount(), 2);
    task->AddDownloadSize(400);
    EXPECT_EQ(task->GetDownloadedSize(), 150) << "capped at the total";
    task->ReduceDownloadSize(1000);
    EXPECT_EQ(task->GetDownloadedSize(), 0) << "never below 0";
    task->AddFileCount(1, task->downloadBeanList[0]);
    EXPECT_FALSE(task->IsSuc());
    // A null bean still counts as a file, which brings the count to 2 of 2 and makes the task
    // successful.
    task->AddFileCount(1, nullptr);
    EXPECT_TRUE(task->IsSuc());
    EXPECT_TRUE(task->isHaveFinishFileOperation());
    task->AddWebExceptionCount(30);
    EXPECT_FALSE(task->IsWebException());
    // Exactly 30 web errors are tolerated; the 31st is the first to fail the task.
    task->AddWebExceptionCount(1);
    EXPECT_TRUE(task->IsWebException());
    // The null argument here is the success callback, which is required. The finished-file
    // callback is null as well, but MakeTask shows that this is accepted.
    EXPECT_THROW(DownloadTask("", "", {}, nullptr, [](int64_t, int64_t, int64_t, int64_t, int64_t) {},
                              [](const std::string&) {}, nullptr, 5),
                 ArgumentNullException);
}

TEST(DownloadTask, ProgressIsThrottledByShareOrTime) {
    auto task = MakeTask({100000});
    const int64_t t0 = 1'700'000'000'000;
    EXPECT_TRUE(task->NeedCallback(t0)) << "the first poll reports";
    task->SetLastCallbackTimeStamp(t0);
    struct Case {
        int64_t grown;
        int64_t afterMs;
        bool due;
    };
    for (const auto& c : std::vector<Case>{{50, 0, false},   // 0.0005 of the total is not more than it
                                           {51, 0, true},
                                           {0, 1000, false},
                                           {0, 1001, true}}) {
        SCOPED_TRACE(std::to_string(c.grown) + " bytes, " + std::to_string(c.afterMs) + " ms");
        // A fresh task per case, so growth is measured from a last reported size of 0.
        auto t = MakeTask({100000});
        t->SetLastCallbackTimeStamp(t0);
        t->AddDownloadSize(c.grown);
        EXPECT_EQ(t->NeedCallback(t0 + c.afterMs), c.due);
    }
    // Without a total only the time rule applies (no division by 0).
    auto empty = MakeTask({0});
    empty->SetLastCallbackTimeStamp(t0);
    empty->AddDownloadSize(10);
    EXPECT_FALSE(empty->NeedCallback(t0 + 10));
    EXPECT_TRUE(empty->NeedCallback(t0 + 1001));
}

TEST(DownloadTask, SpeedIsTheMeanOfTheLastHundredSamples) {
    // The total is large enough that the cap on downloaded bytes never affects the samples below.
    auto task = MakeTask({1'000'000'000});
    const int64_t t0 = 1'700'000'000'000;
    task->AddDownloadSize(5000);
    // 5000 bytes over 1.7e12 ms is far less than 1 byte per second and is cut to 0. The sample is
    // still kept and halves the next mean.
    EXPECT_EQ(task->GetSpeed(t0), 0) << "the first sample is taken against time 0";
    task->SetLastCallbackTimeStamp(t0);
    task->SetLastCallbackSize(5000);
    task->AddDownloadSize(2000);                 // 2000 bytes in 500 ms
    EXPECT_EQ(task->GetSpeed(t0 + 500), 2000);   // (0 + 4000) / 2
    EXPECT_EQ(task->GetSpeed(t0), 2000) << "a 0 ms interval takes no sample";

    auto many = MakeTask({1'000'000'000});
    many->SetLastCallbackTimeStamp(t0);
    many->AddDownloadSize(1000);
    // The last reported size stays 0 and the interval stays 1000 ms, so each call adds an equal
    // sample. 150 calls overfill the window of 100.
    for (int i = 0; i < 150; ++i) many->GetSpeed(t0 + 1000);  // 1000 B/s each
    // Raises the downloaded size to 100000, still measured from 0. The mean becomes (99000 +
    // 100000) / 100 = 1990.
    many->AddDownloadSize(100000 - 1000);
    // One sample of 100000 B/s among 99 of 1000: the oldest fell out.
    EXPECT_EQ(many->GetSpeed(t0 + 1000), (99 * 1000 + 100000) / 100);
}

TEST(DownloadTask, FinishedFilesAreAnnouncedOldestFirst) {
    std::vector<std::string> seen;
    auto beans = std::vector<std::shared_ptr<DownloadBean>>{std::make_shared<DownloadBean>("u", "/a", "m", "a", 1),
                                                            std::make_shared<DownloadBean>("u", "/b", "m", "b", 1)};
    DownloadTask task("", "/save", beans, [](const std::string&) {}, [](int64_t, int64_t, int64_t, int64_t, int64_t) {},
                      [](const std::string&) {}, [&](std::shared_ptr<DownloadBean> b) { seen.push_back(b->name); }, 1);
    // Finished in the reverse of their list order, to show that announcements follow the order of
    // finishing.
    task.AddFileCount(1, beans[1]);
    task.AddFileCount(1, beans[0]);
    while (task.isHaveFinishFileOperation()) task.operationFinishFile();
    EXPECT_EQ(seen, (std::vector<std::string>{"b", "a"}));
}
