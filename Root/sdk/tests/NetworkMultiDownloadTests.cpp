// The HTTP client's multi-file download: one task at a time, reported from the per-frame poll.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Scene/SceneObject.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/tests/DownloadTestSupport.h"
#include "Root/sdk/tests/NetworkTestSupport.h"
#include "Root/sdk/tests/SdkWorld.h"

using namespace VornSpace;

namespace {

// Each test gets a new world and the client found in it, on top of the download fixture that
// serves the files.
class ThreadedSdkMultiDownload : public DownloadTest::Fixture {
protected:
    void SetUp() override {
        Fixture::SetUp();
        world_ = std::make_unique<VornTest::KitWorld>();
        net_ = VornNetwork::Instance();
        ASSERT_TRUE(net_);
    }
    void TearDown() override {
        // The world goes before the base fixture is torn down, the reverse of the order in SetUp.
        world_.reset();
        Fixture::TearDown();
    }

    // A task over `count` files whose callbacks write to `events` ("file:<name>", "suc", "error:<msg>",
    // "ing:<a,b,c,d,e>").
    std::shared_ptr<DownloadTask> NewTask(const std::string& prefix, int count, std::vector<std::string>& events,
                                          size_t size = 2000) {
        std::vector<std::shared_ptr<DownloadBean>> beans;
        for (int i = 0; i < count; ++i)
            beans.push_back(Serve(prefix + std::to_string(i) + ".bin", DownloadTest::Bytes(size, i + 1)));
        // The callbacks keep a reference to the caller's vector, so it must outlive every report
        // the task can still make.
        return std::make_shared<DownloadTask>(
            prefix, save_.string(), beans, [&events](const std::string&) { events.push_back("suc"); },
            [&events](int64_t a, int64_t b, int64_t c, int64_t d, int64_t e) {
                events.push_back("ing:" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + "," +
                                 std::to_string(d) + "," + std::to_string(e));
            },
            [&events](const std::string& msg) { events.push_back("error:" + msg); },
            [&events](std::shared_ptr<DownloadBean> bean) { events.push_back("file:" + bean->name); }, 3);
    }
    static bool Has(const std::vector<std::string>& events, const std::string& e) {
        return std::find(events.begin(), events.end(), e) != events.end();
    }

    std::unique_ptr<VornTest::KitWorld> world_;
    Platform::Ref<VornNetwork> net_;
};

}  // namespace

TEST_F(ThreadedSdkMultiDownload, OneTaskAtATime) {
    VornTest::LogCapture log;
    std::vector<std::string> first, second, third;
    auto task = NewTask("a", 2, first);
    EXPECT_FALSE(net_->MultiDownload(nullptr));
    EXPECT_TRUE(net_->MultiDownload(task));
    // Two files of 2000 bytes give the 4000 and the 2; the zeros are progress not yet made. No
    // frame has run at this point.
    EXPECT_EQ(first, (std::vector<std::string>{"ing:0,4000,0,2,0"})) << "reported at once";

    EXPECT_FALSE(net_->MultiDownload(NewTask("b", 1, second)));
    EXPECT_EQ(log.Count("当前已有下载任务，本次下载无效!"), 1u);
    EXPECT_TRUE(second.empty()) << "the refused task hears nothing";

    ASSERT_TRUE(VornTest::FramesUntil([&] { return Has(first, "suc"); }));
    // The slot is free in the same frame, so the next task is accepted without waiting for another
    // one.
    EXPECT_TRUE(net_->downloadTasks.empty()) << "removed in the frame that reported it";
    EXPECT_TRUE(net_->MultiDownload(NewTask("c", 1, third)));
    ASSERT_TRUE(VornTest::FramesUntil([&] { return Has(third, "suc"); }));
    // One for "a" and one for "c"; the refused "b" adds none.
    EXPECT_EQ(log.Count("下载成功"), 2u);
    // Checked only after the frames that "c" needed, so a finished task that was polled again
    // would show up as a second entry.
    EXPECT_EQ(std::count(first.begin(), first.end(), "suc"), 1);
}

TEST_F(ThreadedSdkMultiDownload, FilesVerifiedTogetherAreEachAnnouncedBeforeSuccess) {
    std::vector<std::string> events;
    auto task = NewTask("f", 5, events);
    ASSERT_TRUE(net_->MultiDownload(task));
    // No frame runs while the workers verify every file.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The loop sleeps without running a frame, so the workers finish while no callback can fire.
    // The deadline of 60 seconds turns a hang into a failure.
    while (!task->IsSuc() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(task->IsSuc());
    // Drops the progress report made at the start, leaving only what the next frame adds.
    events.clear();
    VornTest::Frames(1);
    // Five files and one success, with no progress event in between. The order among the files is
    // left open, hence the sort; only success has a fixed place, at the end.
    ASSERT_EQ(events.size(), 6u);
    std::vector<std::string> files(events.begin(), events.end() - 1);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"file:f0.bin", "file:f1.bin", "file:f2.bin", "file:f3.bin", "file:f4.bin"}));
    EXPECT_EQ(events.back(), "suc");
}

TEST_F(ThreadedSdkMultiDownload, DestroyingTheClientStopsTheTask) {
    std::vector<std::string> events;
    auto task = NewTask("s", 1, events, 400000);
    // The stall of 30000 ms is far longer than the whole test waits, so the file cannot be
    // complete when the client is destroyed.
    server_->SetFault("/s0.bin", {.stallAfter = 1000, .stallMs = 30000});
    ASSERT_TRUE(net_->MultiDownload(task));
    // Taken now, because the map belongs to the client that is about to be destroyed, and the
    // manager is asked for its state afterwards.
    auto manager = net_->downloadTasks.begin()->first;
    VornTest::Frames(2);
    const auto before = events;
    Platform::DestroyNow(net_->gameObject());
    EXPECT_TRUE(manager->isStoped());
    // Twenty frames with 5 ms pauses, at least 100 ms in all, give a poll or worker that is still
    // alive the chance to report.
    for (int i = 0; i < 20; ++i) {
        VornTest::Frames(1);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(events, before) << "nothing reported once the client is gone";
    EXPECT_FALSE(task->IsCallbacked());
}
