/*
 * Drives single download requests through their operations and events, and checks the state they
 * end in, what they send to the package host and what their receivers hear. The first three tests
 * run without a queue manager: the host then only records the forwarded calls, and success or
 * failure is played by calling the request's event methods directly. The last test attaches a real
 * manager to show that the state changes before a wrong thread is refused.
 */
#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "Remotepackage/Queue/DownloadQueueManager.h"
#include "Remotepackage/tests/PackageTestSupport.h"

using namespace PackageTest;

namespace {

class PackageRequests : public PackageQueueTest {
protected:
    // Steps, comma separated: Start, Stop, Pause, Resume, Fail, Succeed, Recycle, Expect=Load,
    // Expect=Silent.
    void Apply(PackageDownloadHandlerProxy& r, const std::string& steps) {
        // The steps run from left to right. An empty text gives no step, as the first getline
        // already fails, so a row with an empty `before` tests a fresh request.
        std::stringstream in(steps);
        std::string step;
        while (std::getline(in, step, ',')) {
            if (step == "Start") r.Start();
            else if (step == "Stop") r.Stop();
            else if (step == "Pause") r.Pause();
            else if (step == "Resume") r.Resume();
            else if (step == "Fail") r.OnFailed(*handler, 10, "x");
            else if (step == "Succeed") r.OnSuccess(*handler);
            else if (step == "Recycle") r.OnRecycled();
            else if (step == "Expect=Load") r.ExpectQueue(load);
            else if (step == "Expect=Silent") r.ExpectQueue(silent);
            else FAIL() << step;
        }
    }
    // Passed only as the argument of the event calls; it is never registered, so no transfer
    // stands behind Fail or Succeed.
    std::shared_ptr<PackageDownloadHandler> handler = std::make_shared<PackageDownloadHandler>(&host);
    std::shared_ptr<DownloadQueue> load = std::make_shared<DownloadQueue>();
    std::shared_ptr<DownloadQueue> silent = std::make_shared<DownloadQueue>();
};

TEST_F(PackageRequests, StateTableAndForwardedRequests) {
    struct Row {
        std::string before, op;
        DownloadState to;
        std::string sent;  // what the operation forwards, comma separated
    };
    // Only a change is passed on. A second Start, Pause or Stop sends nothing, nor does a queue
    // change while the request is paused or not started. After Fail a new Start is sent again,
    // after Succeed it is not.
    const std::vector<Row> rows = {
        {"", "Start", DownloadState::Downloading, "Start"},
        {"Start,Stop", "Start", DownloadState::Downloading, "Start"},
        {"Start", "Start", DownloadState::Downloading, ""},
        {"Start,Fail", "Start", DownloadState::Downloading, "Start"},
        {"Start,Succeed", "Start", DownloadState::Downloading, ""},
        {"", "Stop", DownloadState::Stoped, "Stop"},
        {"Start", "Stop", DownloadState::Stoped, "Stop"},
        {"Start,Pause", "Stop", DownloadState::Stoped, "Stop"},
        {"Stop", "Stop", DownloadState::Stoped, ""},
        {"Start", "Pause", DownloadState::Paused, "Pause"},
        {"", "Pause", DownloadState::None, ""},
        {"Start,Pause", "Pause", DownloadState::Paused, ""},
        {"Start,Pause", "Resume", DownloadState::Downloading, "Resume"},
        {"Start", "Resume", DownloadState::Downloading, ""},
        {"Start", "Expect=Load", DownloadState::Downloading, "Change"},
        {"Start,Expect=Load", "Expect=Load", DownloadState::Downloading, ""},
        {"Start,Pause", "Expect=Load", DownloadState::Paused, ""},
        {"", "Expect=Silent", DownloadState::None, ""},
        {"Start,Pause", "Recycle", DownloadState::None, ""},
    };
    auto p = Package("a.ab");
    for (const auto& row : rows) {
        SCOPED_TRACE(row.before + " -> " + row.op);
        auto r = Request(p);
        Apply(*r, row.before);
        // Drops what the preparing steps sent: for Start,Pause followed by Stop the record then
        // holds just Stop:a.ab, which the loop below cuts to Stop.
        host.forwarded.clear();
        Apply(*r, row.op);
        EXPECT_EQ(r->State(), row.to);
        std::string sent;
        for (const auto& f : host.forwarded) sent += (sent.empty() ? "" : ",") + f.substr(0, f.find(':'));
        EXPECT_EQ(sent, row.sent);
    }
}

TEST_F(PackageRequests, PackageLengthsRecyclingAndArgumentError) {
    try {
        PackageDownloadHandlerProxy r(nullptr);
        FAIL() << "no error";
    } catch (const ArgumentNullException& e) {
        EXPECT_EQ(e.ParamName, "package");
    }
    auto r = Request(Package("big.ab", 123456789));
    EXPECT_EQ(r->TotalDonwloadLength(), 123456789);
    EXPECT_EQ(r->DownloadedLength(), 0);
    r->Start();
    r->OnSuccess(*handler);
    EXPECT_FLOAT_EQ(r->Progress(), 1.0f);
    // At this size a float moves in steps of 8: 123456789 becomes 123456792, which is 3 off and
    // inside the tolerance.
    EXPECT_NEAR(static_cast<double>(r->DownloadedLength()), 123456789.0, 8.0);  // single precision

    // Gives the fields values other than their defaults first, so that the checks after OnRecycled
    // would notice one that is not reset.
    r->isLoadRequest = true;
    r->OnFailed(*handler, 1, "");
    r->AddReceiver(std::make_shared<Events>());
    r->OnRecycled();
    EXPECT_EQ(r->Package(), nullptr);
    EXPECT_EQ(r->State(), DownloadState::None);
    EXPECT_EQ(r->Progress(), 0.0f);
    EXPECT_FALSE(r->isLoadRequest);
    EXPECT_EQ(r->TotalDonwloadLength(), 0);
}

// Every receiver hears each event; one that throws is logged and the others still hear it; one
// may add a receiver from inside the relay.
TEST_F(PackageRequests, RelaysAreGuardedAndReentrant) {
    auto r = Request(Package("a.ab"));
    auto first = std::make_shared<Events>(), late = std::make_shared<Events>(), last = std::make_shared<Events>();
    bool added = false;
    // Events writes the event to its text before it calls the hook, so `first` has a full record
    // although each call throws.
    first->hook = [&](const std::string& e) {
        if (!added) {
            added = true;
            r->AddReceiver(late);
        }
        throw std::runtime_error("receiver fails: " + e);
    };
    r->AddReceiver(first);
    r->AddReceiver(last);
    r->OnStart(*handler);
    r->OnFailed(*handler, 90, "crc validate failed");
    r->OnStop(*handler);
    EXPECT_EQ(first->Text(), "OnStart,OnFailed(90,crc validate failed),OnStop");
    EXPECT_EQ(last->Text(), first->Text());
    EXPECT_EQ(late->Text(), "OnFailed(90,crc validate failed),OnStop");
    // A failed request may start again.
    r->Start();
    r->Start();
    r->OnFailed(*handler, 10, "x");
    r->Start();
    // The Start after OnStop is sent, the one right behind it is ignored as the request is already
    // downloading, and the one after the failure is sent: two in all.
    EXPECT_EQ(std::count(host.forwarded.begin(), host.forwarded.end(), "Start:a.ab"), 2);
}

// Off the main thread the queue manager refuses the request after its state has changed; Stop
// has no guard.
TEST_F(PackageRequests, OffMainThreadStartIsRefusedAfterTheStateChanged) {
    auto& m = Manager();
    auto r = Request(Package("a.ab"));
    std::string error;
    // The exception is caught inside the thread, since one that leaves a thread function ends the
    // process.
    std::thread([&] {
        try {
            r->Start();
        } catch (const AccessViolationException& e) {
            error = e.what();
        }
    }).join();
    EXPECT_EQ(error, "只能在主线程中调用方法");
    EXPECT_EQ(r->State(), DownloadState::Downloading);
    EXPECT_EQ(m.RegisteredHandlerCount(), 0);
    std::thread([&] { r->Stop(); }).join();
    EXPECT_EQ(r->State(), DownloadState::Stoped);
}

}  // namespace
