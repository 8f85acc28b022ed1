/*
 * Runs real downloads through DownloadManager against a dev server that the fixture starts for
 * each test. A typical test places files with Serve, may set a fault for one path, and hands the
 * beans to RunTask, which polls frames on the test thread until the outcome is reported. It then
 * compares the files on disk, the Range headers the server recorded, the callbacks gathered in
 * Outcome and the captured log lines. Tests that must act in mid-transfer create the manager
 * themselves. Workers are counted by their "DownloadJob end" lines, so a LogCapture has to exist
 * before the run starts.
 */
#include <gtest/gtest.h>

#include "Root/sdk/tests/DownloadTestSupport.h"
#include "apps/devserver/RaceDetectorSuppressions.h"

using namespace DownloadTest;

namespace {

class ThreadedDownload : public Fixture {
protected:
    // Constructed with the fixture, before SetUp turns the global log switch on, and destroyed
    // after TearDown.
    VornTest::LogSwitchGuard logSwitch_;
    void SetUp() override {
        Fixture::SetUp();
        VornSpace::Log::enable = true;
    }
    // The Range header of each request for a path, in order ("" when none).
    std::vector<std::string> Ranges(const std::string& path) {
        std::vector<std::string> out;
        // A request without the header still adds an entry, so the size of the result is also the
        // number of requests made for the path.
        for (const auto& r : server_->RequestsFor(path)) out.push_back(r["headers"].value("Range", ""));
        return out;
    }
};

}  // namespace

TEST_F(ThreadedDownload, ExistingFilesAreResumedReplacedOrKept) {
    std::string a = Bytes(50000, 1), b = Bytes(30000, 2), c = Bytes(20000, 3), d = Bytes(10000, 4);
    auto shorter = Serve("dir/shorter.bin", a);
    auto longer = Serve("longer.bin", b);
    auto valid = Serve("valid.bin", c);
    auto corrupt = Serve("corrupt.bin", d);
    // A correct prefix of 12345 bytes: the request has to start at byte 12345 and fetch only the
    // rest. The end of the expected range is the file size, one past the last byte index; HTTP
    // lets a server cut such an end back to the last byte.
    WriteFile(shorter->localPath, a.substr(0, 12345));
    // 30004 bytes on disk for a file of 30000. Nothing is left to resume, so the download starts
    // again at 0, and the four extra bytes must be gone afterwards.
    WriteFile(longer->localPath, b + "tail");
    WriteFile(valid->localPath, c);
    std::string bad = d;
    // One flipped bit keeps the size right, so only the MD5 check can tell this file from the
    // valid one.
    bad[0] ^= 1;
    WriteFile(corrupt->localPath, bad);

    VornTest::LogCapture log;
    Outcome out = RunTask({shorter, longer, valid, corrupt});
    ASSERT_TRUE(out.suc) << out.error.value_or("");
    EXPECT_EQ(*out.suc, save_.string());
    EXPECT_EQ(Ranges("/dir/shorter.bin"), std::vector<std::string>{"bytes=12345-50000"});
    EXPECT_EQ(Ranges("/longer.bin"), std::vector<std::string>{"bytes=0-30000"});
    EXPECT_EQ(Ranges("/valid.bin"), std::vector<std::string>{}) << "a complete valid file needs no request";
    EXPECT_EQ(Ranges("/corrupt.bin"), std::vector<std::string>{"bytes=0-10000"});
    EXPECT_EQ(ReadFile(shorter->localPath), a);
    EXPECT_EQ(ReadFile(longer->localPath), b);
    EXPECT_EQ(ReadFile(valid->localPath), c);
    EXPECT_EQ(ReadFile(corrupt->localPath), d);
    EXPECT_EQ(out.verified, 4);
    // The first report is the zero one; none exceeds the total; the valid file adds no bytes.
    ASSERT_FALSE(out.progress.empty());
    // The fields are downloaded bytes, total bytes, verified files, total files and speed. The
    // total is 50000 + 30000 + 20000 + 10000 = 110000, so it includes the file that needs no
    // request.
    EXPECT_EQ(out.progress[0], (std::vector<int64_t>{0, 110000, 0, 4, 0}));
    for (const auto& p : out.progress) EXPECT_LE(p[0], p[1]);
    // RunTask uses 5 threads by default, and each worker logs its end once, even though there are
    // only 4 files to share.
    EXPECT_EQ(log.Count("DownloadJob end"), 5u);
}

TEST_F(ThreadedDownload, WholeBodyForARangeStartsTheFileOver) {
    std::string bytes = Bytes(40000, 5);
    auto bean = Serve("f.bin", bytes);
    WriteFile(bean->localPath, bytes.substr(0, 1000));
    // The answer to bytes=1000-40000 is then the whole 40000 bytes. Appending them to the 1000
    // kept bytes would give 41000 bytes and a failed MD5 check.
    server_->SetFault("/f.bin", {.ignoreRange = true, .times = 1});
    VornTest::LogCapture log;
    Outcome out = RunTask({bean}, 1);
    ASSERT_TRUE(out.suc) << out.error.value_or("");
    EXPECT_EQ(Ranges("/f.bin"), (std::vector<std::string>{"bytes=1000-40000"}));
    EXPECT_EQ(ReadFile(bean->localPath), bytes);
    EXPECT_EQ(log.Count("MD5不正确"), 0u) << "the body is written from the file's start, not appended";
    ASSERT_EQ(out.files.size(), 1u);
    // Serve creates beans with 3 retries, so 3 here means the restart was not treated as a failed
    // attempt.
    EXPECT_EQ(out.files[0]->retryCount, 3) << "no retry spent";
    for (const auto& p : out.progress) EXPECT_LE(p[0], p[1]);
}

TEST_F(ThreadedDownload, ChecksThatNeverMatchFailAfterFourAttempts) {
    auto bean = Serve("f.bin", Bytes(5000, 6));
    bean->md5 = std::string(32, '0');
    Outcome out = RunTask({bean}, 2);
    ASSERT_TRUE(out.error);
    EXPECT_EQ(*out.error, bean->localPath + " MD5不正确");
    // One first attempt plus the 3 retries of the bean.
    EXPECT_EQ(Ranges("/f.bin").size(), 4u);
    EXPECT_FALSE(fs::exists(bean->localPath));
}

TEST_F(ThreadedDownload, TheThirtyFirstWebErrorFailsTheTask) {
    auto good = Serve("good.bin", Bytes(3000, 7));
    auto broken = Serve("broken.bin", Bytes(3000, 8));
    // Set without a times limit, because the error has to last through all 31 requests.
    server_->SetFault("/broken.bin", {.status = 500});
    Outcome out = RunTask({broken, good}, 3);
    ASSERT_TRUE(out.error);
    // Here the path and the text are joined without a space, unlike in the MD5 message.
    EXPECT_EQ(*out.error, broken->localPath + "网络异常");
    EXPECT_EQ(Ranges("/broken.bin").size(), 31u) << "30 put back without spending a retry, the 31st fails";
}

TEST_F(ThreadedDownload, EveryRetryIsLoggedWithItsCountAndReason) {
    struct Case {
        std::string name;
        DevServer::Fault fault;
        std::vector<std::string> lines;  // after "retry "
    };
    // The number after "of" shows which budget a failure draws on: time-outs and error statuses
    // count toward the task's 30 web errors, wrong content toward the bean's 3 retries. %s stands
    // for the local path, which is known only once the bean exists.
    const std::vector<Case> cases = {
        {"stalled twice", {.stallBeforeHeadersMs = 5000, .times = 2},
         {"1 of 30: %s The operation has timed out", "2 of 30: %s The operation has timed out"}},
        {"an error status", {.status = 503, .times = 1}, {"1 of 30: %s The remote server returned an error: (503)"}},
        {"wrong bytes twice", {.wrongContent = true, .times = 2}, {"1 of 3: %s MD5不正确", "2 of 3: %s MD5不正确"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bean = Serve("f.bin", Bytes(20000, 21));
        // The previous case left a complete, valid file here. It would be accepted without a
        // request, and the fault would never be met.
        fs::remove(bean->localPath);
        server_->SetFault("/f.bin", c.fault);
        VornTest::LogCapture log;
        Outcome out = RunTask({bean}, 1, [](DownloadManager& m) {
            // Far below the 5000 ms stall, so a stalled request times out instead of being
            // answered late. The third attempt then gets through.
            m.SetTimeouts({std::chrono::milliseconds(400), std::chrono::milliseconds(400)});
        });
        ASSERT_TRUE(out.suc) << out.error.value_or("");
        std::vector<std::string> retries;
        for (const auto& l : log.Lines())
            if (l.text.find("retry ") != std::string::npos) {
                // 6 is the length of "retry ", so the text kept starts at the count.
                std::string line = l.text.substr(l.text.find("retry ") + 6);
                while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
                retries.push_back(line);
            }
        std::vector<std::string> expected;
        // The loop variable is a copy, so replacing the two characters of %s leaves the case table
        // unchanged.
        for (auto line : c.lines) expected.push_back(line.replace(line.find("%s"), 2, bean->localPath));
        // Comparing whole lists also catches an extra retry, a missing one or a wrong order.
        EXPECT_EQ(retries, expected);
        server_->ClearFaults();
    }
}

TEST_F(ThreadedDownload, TheDeadlineFailsAStalledTaskAndNamesWhatItWaitedFor) {
    auto good = Serve("good.bin", Bytes(3000, 22));
    auto stalled = Serve("stalled.bin", Bytes(3000, 23));
    // The server stalls for 60 s and the time-outs are 30 s, so only the 1.5 s deadline can end
    // the task within the limits checked below.
    server_->SetFault("/stalled.bin", {.stallBeforeHeadersMs = 60000});
    VornTest::LogCapture log;
    const auto start = std::chrono::steady_clock::now();
    Outcome out = RunTask({good, stalled}, 2, [](DownloadManager& m) {
        // The answer time-out alone would hold the stalled file for 30 s.
        m.SetTimeouts({std::chrono::milliseconds(30000), std::chrono::milliseconds(30000)});
        m.SetDeadline(std::chrono::milliseconds(1500));
    });
    // RunTask destroys its manager before it returns, so this time includes the shutdown of the
    // workers and not just the wait for the error.
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(out.error);
    const std::string expected =
        "update deadline of 1.5 s passed: 1 of 2 files verified, waiting for " + stalled->localPath;
    EXPECT_EQ(*out.error, expected);
    EXPECT_TRUE(log.Contains(expected));
    // The bound is 100 ms under the deadline, to leave room for timer inaccuracy.
    EXPECT_GE(took, std::chrono::milliseconds(1400));
    EXPECT_LT(took, std::chrono::seconds(6)) << "the stalled transfer was ended, not waited out";
    EXPECT_EQ(log.Count("DownloadJob end"), 2u);

    // A run that ends in time leaves nothing behind that fires later.
    Outcome fine = RunTask({good}, 1, [](DownloadManager& m) { m.SetDeadline(std::chrono::milliseconds(200)); });
    // good.bin was verified in the first run and is still on disk, so this run only has to check
    // it, which fits in 200 ms.
    ASSERT_TRUE(fine.suc) << fine.error.value_or("");
}

TEST_F(ThreadedDownload, BrokenTransfersResumeWhereTheyStopped) {
    struct Case {
        std::string name;
        DevServer::Fault fault;
    };
    std::vector<Case> cases = {
        {"cut", {.cutAfter = 20000, .times = 1}},
        {"stall mid-body (read time-out)", {.stallAfter = 20000, .stallMs = 5000, .times = 1}},
        {"stall before headers (answer time-out)", {.stallBeforeHeadersMs = 5000, .times = 1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = Bytes(60000, 9);
        auto bean = Serve("f.bin", bytes);
        fs::remove(bean->localPath);
        // Without this, Ranges would also return the requests of earlier cases, since they all use
        // the same path.
        server_->ClearLog();
        server_->SetFault("/f.bin", c.fault);
        Outcome out = RunTask({bean}, 1, [](DownloadManager& m) {
            // Shorter than both 5000 ms stalls, so those cases end by time-out; the cut connection
            // breaks without one.
            m.SetTimeouts({std::chrono::milliseconds(1500), std::chrono::milliseconds(1500)});
        });
        ASSERT_TRUE(out.suc) << out.error.value_or("");
        EXPECT_EQ(ReadFile(bean->localPath), bytes);
        auto ranges = Ranges("/f.bin");
        ASSERT_EQ(ranges.size(), 2u);
        EXPECT_EQ(ranges[0], "bytes=0-60000");
        // A stall before the headers leaves no bytes on disk, so the second request starts at 0
        // again. The other two faults strike after 20000 bytes, and the second request continues
        // from there.
        EXPECT_EQ(ranges[1], c.fault.stallBeforeHeadersMs ? "bytes=0-60000" : "bytes=20000-60000");
        EXPECT_EQ(out.files.at(0)->retryCount, 3) << "web errors spend no retry";
    }
}

TEST_F(ThreadedDownload, StopEndsEveryWorkerAndKeepsPartialFiles) {
    // Throttled so that no file can end on its own while the test runs (400 s each): every
    // worker is inside its transfer when the stop comes, however slow the machine.
    std::vector<std::shared_ptr<DownloadBean>> beans;
    for (int i = 0; i < 3; ++i) {
        std::string name = "slow" + std::to_string(i) + ".bin";
        beans.push_back(Serve(name, Bytes(400000, 10 + i)));
        server_->SetFault("/" + name, {.bytesPerSecond = 1000});
    }
    VornTest::LogCapture log;
    // The callbacks of the task keep a reference to this object, so it is declared before the task
    // and must outlive it.
    Outcome out;
    auto task = Task(beans, out, 3);
    DownloadManager manager;
    Poller poller(task, manager);
    poller.Start();
    // Stop once every worker is inside a transfer: each file has bytes on disk.
    auto allStarted = [&] {
        return std::all_of(beans.begin(), beans.end(), [](const auto& b) {
            // The error_code overloads do not throw, which matters because the workers are
            // creating and writing these files at the same time.
            std::error_code ec;
            return fs::exists(b->localPath, ec) && fs::file_size(b->localPath, ec) > 0;
        });
    };
    while (!allStarted()) {
        ASSERT_FALSE(poller.Frame()) << out.error.value_or("");
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    manager.StopDownload();
    EXPECT_TRUE(manager.isStoped());
    // Frames go on until all three workers have logged their end, so a success or error reported
    // late by a stopping worker would still be noticed.
    while (log.Count("DownloadJob end") < 3) {
        EXPECT_FALSE(poller.Frame()) << "a stopped run reports nothing";
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    for (int i = 0; i < 3; ++i) {
        std::string name = "Thread-" + std::to_string(i);
        EXPECT_EQ(log.Count("线程" + name + "已被停止。"), 1u) << name;
        EXPECT_EQ(log.Count(name + "DownloadJob end"), 1u) << name;
    }
    // Only success and error reports are put in events; progress reports made before the stop do
    // not count here.
    EXPECT_TRUE(out.events.empty());
    EXPECT_TRUE(task->IsStop());
    for (const auto& b : beans) {
        auto size = fs::exists(b->localPath) ? fs::file_size(b->localPath) : 0;
        EXPECT_GT(size, 0u) << b->localPath;
        // A partial file is neither deleted nor completed by a stop, so a later run can resume it.
        EXPECT_LT(size, 400000u) << b->localPath;
    }
}

TEST_F(ThreadedDownload, ThreadCountsAreClamped) {
    struct Case {
        int asked;
        int started;
    };
    // Requests below 1 are raised to 1 and 1000 is cut to 16. The number asked for is also part of
    // the file name, so no case finds a file left by another.
    for (const auto& c : std::vector<Case>{{0, 1}, {-3, 1}, {1000, 16}}) {
        SCOPED_TRACE(c.asked);
        VornTest::LogCapture log;
        Outcome out = RunTask({Serve("f" + std::to_string(c.asked) + ".bin", Bytes(1000, 20))}, c.asked);
        EXPECT_TRUE(out.suc);
        EXPECT_EQ(log.Count("DownloadJob end"), static_cast<size_t>(c.started));
    }
}

TEST_F(ThreadedDownload, OneLocalPathListedTwiceHasOneWriterAndCountsTwice) {
    std::string bytes = Bytes(200000, 21);
    auto first = Serve("same.bin", bytes);
    // A separate bean with its own state but the same local path, so two workers can pick up the
    // same target.
    auto second = std::make_shared<DownloadBean>(*first);
    // 200000 bytes at 2000000 bytes per second take about 0.1 s, long enough for another worker to
    // reach the second bean while the first is still being written.
    server_->SetFault("/same.bin", {.bytesPerSecond = 2000000});
    VornTest::LogCapture log;
    Outcome out = RunTask({first, second}, 4);
    ASSERT_TRUE(out.suc) << out.error.value_or("");
    EXPECT_EQ(log.Count(first->localPath + " 文件已存在列表中"), 1u);
    EXPECT_EQ(Ranges("/same.bin").size(), 1u) << "the second sees the verified file and asks nothing";
    EXPECT_EQ(ReadFile(first->localPath), bytes);
    // The count goes by bean and not by path; otherwise the task would stay at 1 of 2 and never
    // succeed.
    EXPECT_EQ(out.verified, 2);
}

TEST_F(ThreadedDownload, LocalFailuresSpendRetriesAndThenFailTheTask) {
    struct Case {
        std::string name;
        std::function<std::shared_ptr<DownloadBean>()> make;
    };
    // Each setup is a function called just before its own run, because one of them replaces the
    // shared hasher and would otherwise affect the other cases.
    std::vector<Case> cases = {
        {"folder cannot be made",
         [&] {
             auto bean = Serve("blocked/f.bin", Bytes(100, 22));
             // A regular file now has the name of the folder that the download needs, so creating
             // that folder fails.
             WriteFile(save_ / "blocked", "a file where the folder goes");
             return bean;
         }},
        {"hashing fails",
         [&] {
             auto bean = Serve("h.bin", Bytes(100, 23));
             // The file already has its full size, so the run gets as far as hashing it. The
             // expected MD5 comes from md5sum and does not pass through the replaced hasher.
             WriteFile(bean->localPath, Bytes(100, 23));
             DownloadManager::SetFileHasher([](const std::string&) -> std::string { throw std::runtime_error("disk"); });
             return bean;
         }},
        {"outside the save folder",
         [&] {
             auto bean = Serve("x.bin", Bytes(100, 24));
             // Resolves to escaped.bin in the folder above the save folder, the place checked
             // after the loop.
             bean->localPath = save_.string() + "/../escaped.bin";
             return bean;
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bean = c.make();
        Outcome out = RunTask({bean}, 2);
        // The hasher is static and shared by all managers. It is reset before the assertions, so
        // the next case starts with the default again.
        DownloadManager::SetFileHasher(nullptr);
        ASSERT_TRUE(out.error);
        EXPECT_EQ(*out.error, bean->localPath + " 文件下载异常1");
    }
    EXPECT_FALSE(fs::exists(base_ / "escaped.bin"));
}

TEST_F(ThreadedDownload, BackslashesInLocalPathsAreFolders) {
    auto bean = Serve("sub/f.bin", Bytes(100, 25));
    // On Linux a backslash is an ordinary file name character. Unless it is converted, the result
    // would be a single file called "sub\f.bin" directly in the save folder.
    bean->localPath = save_.string() + "/sub\\f.bin";
    Outcome out = RunTask({bean}, 1);
    ASSERT_TRUE(out.suc) << out.error.value_or("");
    EXPECT_TRUE(fs::exists(save_ / "sub" / "f.bin"));
}

TEST_F(ThreadedDownload, NullAndEmptyTasks) {
    VornTest::LogCapture log;
    DownloadManager manager;
    manager.Download(nullptr);
    EXPECT_TRUE(log.Contains("任务为空！"));
    Outcome out;
    auto task = Task({}, out);
    manager.Download(task);
    EXPECT_TRUE(log.Contains("没有需要下载的文件。"));
    // Zero verified files out of zero already count as success, so a poller would report it on its
    // first frame.
    EXPECT_TRUE(task->IsSuc());
    EXPECT_EQ(manager.GetTask(), nullptr) << "an empty task does not become the current one";
    EXPECT_FALSE(log.Contains("DownloadJob end"));
}

TEST_F(ThreadedDownload, ASecondRunOnOneManagerEndsTheFirst) {
    // The first run's one worker stalls in its transfer until it is ended (or the server stops).
    auto slow = Serve("slow.bin", Bytes(2000000, 26));
    // The stall lasts 10 minutes, so the first worker cannot finish by itself during the test.
    server_->SetFault("/slow.bin", {.stallAfter = 1000, .stallMs = 600000});
    VornTest::LogCapture log;
    Outcome first;
    auto firstTask = Task({slow}, first, 1);
    DownloadManager manager;
    // Started without a Poller, since the test only needs the worker to be inside its transfer.
    // The loop below waits for that by watching the downloaded size.
    manager.Download(firstTask);
    while (firstTask->GetDownloadedSize() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    Outcome second;
    auto secondTask = Task({Serve("quick.bin", Bytes(1000, 27))}, second, 1);
    Poller poller(secondTask, manager);
    poller.Start();
    // Start returns once the old worker is ended and joined, so its lines are already there.
    EXPECT_EQ(log.Count("Running  True"), 1u) << "the stalled worker was still running";
    EXPECT_EQ(log.Count("Stopped  False"), 0u);
    EXPECT_EQ(log.Count("线程Thread-0已被停止。"), 1u) << "it was ended, not left to its stall";
    ASSERT_TRUE(poller.RunToEnd());
    EXPECT_TRUE(second.suc);
    EXPECT_EQ(manager.GetTask(), secondTask);
    // The success of the second run must not be credited to the task it displaced.
    EXPECT_FALSE(firstTask->IsSuc());
}
