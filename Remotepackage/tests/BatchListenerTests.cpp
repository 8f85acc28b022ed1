#include <gtest/gtest.h>

#include "Remotepackage/Download/BatchDownloadPackageListener.h"
#include "Remotepackage/tests/PackageTestSupport.h"

using namespace PackageTest;

namespace {

class BatchListeners : public PackageQueueTest {
protected:
    // A package on disk fetched by a handler of its own: its requests hear start, success, stop.
    std::shared_ptr<PackageDownloadHandler> Arrive(const std::shared_ptr<PackageDownloadHandlerProxy>& r,
                                                   std::shared_ptr<PackageDownloadHandler> h = nullptr) {
        if (!h) h = std::make_shared<PackageDownloadHandler>(&host);
        h->Package(r->Package());
        host.downloaded.insert(r->Package()->Path);
        r->Start();
        h->AddProxy(r);
        h->Start();
        return h;
    }
    std::shared_ptr<BatchDownloadPackageListener> Listener(bool autoCompleted) {
        auto l = std::make_shared<BatchDownloadPackageListener>("sample", &host);
        l->autoCompleted = autoCompleted;
        l->OnProgressChanged.push_back([this] { log += "progress,"; });
        l->OnCompleted.push_back([this] { log += "completed,"; });
        l->OnSpeedChanged.push_back([this](int64_t bytes) { log += "speed" + std::to_string(bytes) + ","; });
        return l;
    }
    std::string log;
};

// Completion only for a sampling listener, and only on a success after Stop that completes the set.
TEST_F(BatchListeners, CompletionRules) {
    struct Row {
        bool autoCompleted;
        int successesBeforeStop;
        std::string tail;  // the log after the last success
        bool ticking;
    };
    const std::vector<Row> rows = {
        {true, 1, "progress,completed,", false},
        {true, 2, "", true},
        {false, 1, "", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.autoCompleted) + "/" + std::to_string(row.successesBeforeStop));
        host.ticks.clear();
        auto l = Listener(row.autoCompleted);
        l->Start();
        ASSERT_EQ(host.ticks.size(), 1u);
        auto a = Request(Package("a" + std::to_string(row.successesBeforeStop) + std::to_string(row.autoCompleted)));
        auto b = Request(Package("b" + std::to_string(row.successesBeforeStop) + std::to_string(row.autoCompleted)));
        l->Add(a);
        l->Add(b);
        host.Frame();
        Arrive(a);
        if (row.successesBeforeStop == 2) Arrive(b);
        l->Stop();
        log.clear();
        if (row.successesBeforeStop == 1) Arrive(b);
        EXPECT_EQ(log, row.tail);
        EXPECT_EQ(l->DownloadedCount(), 2);
        EXPECT_EQ(host.ticks.size(), row.ticking ? 1u : 0u);
    }
}

// One request per package; totals above 2 GiB; a package's final length kept when its handler
// goes back to the pool and fetches another package; Clear forgets the set.
TEST_F(BatchListeners, TotalsAndReusedHandlers) {
    auto l = Listener(false);
    l->Start();
    auto big1 = Package("big1", 1500000000), big2 = Package("big2", 1500000000, 2);
    auto r1 = Request(big1), r2 = Request(big2);
    l->Add(r1);
    l->Add(Request(big1));
    l->Add(r2);
    EXPECT_EQ(l->TotalCount(), 2);
    EXPECT_EQ(l->TotalDonwloadLength(), 3000000000LL);
    auto h = Arrive(r1);
    EXPECT_EQ(l->DownloadedLength(), 1500000000LL);
    EXPECT_FLOAT_EQ(l->Progress(), 0.5f);

    h->OnRecycled();
    Arrive(Request(Package("other", 700000000, 3)), h);
    EXPECT_EQ(l->DownloadedLength(), 1500000000LL);

    l->Clear();
    EXPECT_EQ(l->TotalCount(), 0);
    EXPECT_EQ(l->TotalDonwloadLength(), 0);
    EXPECT_EQ(l->DownloadedCount(), 1);
    Arrive(r2);
    EXPECT_EQ(l->DownloadedCount(), 1);  // no longer watched
}

// Progress at most once a frame after a change; the bytes of each second of frame time.
TEST_F(BatchListeners, ProgressAndSpeedEvents) {
    auto l = Listener(false);
    l->Start();
    auto r = Request(Package("s"));
    l->Add(r);
    auto h = std::make_shared<PackageDownloadHandler>(&host);
    std::vector<std::string> frames;
    for (int i = 0; i < 9; ++i) {
        if (i == 1 || i == 2) {
            r->OnReceiveData(*h, 100);
            r->OnReceiveData(*h, 50);
        }
        log.clear();
        host.Frame(0.25);
        frames.push_back(log);
    }
    EXPECT_EQ(frames, (std::vector<std::string>{"progress,", "progress,", "progress,", "speed300,", "", "", "",
                                                "speed0,", ""}));
}

}  // namespace
