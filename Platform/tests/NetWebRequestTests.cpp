/*
 * Runs WebRequest end to end against a local DevServer: plain gets, forms, raw posts, timeouts,
 * aborts, downloads to a file and redirects. Each test configures a request, sends it, steps the
 * Player until it is done and then reads the result, the error, the body and the files left on
 * disk. What the server received is checked through its own request log or an echo route.
 * Configuration comes before Send, and results are read only after the frames have delivered the
 * completion.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/IO/Files.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/TestClock.h"
#include "apps/devserver/DevServer.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

class NetWebRequest : public ::testing::Test {
protected:
    void SetUp() override {
        Player::Reset();
        // Process id and test name together give each test a folder of its own, so leftovers of
        // one can't satisfy the file checks of another.
        root_ = fs::temp_directory_path() / ("net-web-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_);
        std::ofstream(root_ / "file.txt", std::ios::binary) << std::string(50000, 'x');
        server_ = std::make_unique<DevServer::Server>(DevServer::Options(root_.string()));
        ASSERT_GT(server_->Start(), 0);
        // Sends the server's own JSON view of the request back as the body, so a test can read the
        // form, body and headers exactly as they arrived.
        server_->AddRoute("POST", "/echo", [](const DevServer::Json& request) {
            return DevServer::Answer(200, "application/json", request.dump());
        });
    }
    void TearDown() override {
        // Stopped before its folder is removed, so it never serves from a vanished root.
        server_.reset();
        Player::Reset();
        fs::remove_all(root_);
    }
    std::string Url(const std::string& path) { return server_->BaseUrl() + path; }

    // Frames until the request is done (a generous bound, real waits between frames).
    void RunUntilDone(WebRequest& r) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!r.isDone() && std::chrono::steady_clock::now() < until) {
            Player::Step(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // An ASSERT in a helper returns from the helper only; the calling test goes on after the
        // failure is recorded.
        ASSERT_TRUE(r.isDone());
    }

    TestClock clock_;
    fs::path root_;
    std::unique_ptr<DevServer::Server> server_;
};

}  // namespace

TEST_F(NetWebRequest, CompletesOnceOnTheMainThreadFromTheFramePump) {
    auto r = WebRequest::Get(Url("/file.txt"));
    r->SetRequestHeader("X-A", "1");
    int calls = 0;
    bool onMain = false;
    // Captures `r` by reference, so the request's callback doesn't hold a shared pointer to the
    // request itself.
    r->Send([&](WebRequest& done) {
        ++calls;
        onMain = MainThreadQueue::IsMainThread();
        EXPECT_EQ(&done, r.get());
    });
    // Checked before any frame has run, when even a finished transfer may not have called back
    // yet.
    EXPECT_EQ(calls, 0) << "never inside Send";
    RunUntilDone(*r);
    // Extra frames after completion would expose a second call.
    for (int i = 0; i < 3; ++i) Player::Step(1.0 / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(onMain);
    EXPECT_EQ(r->result(), WebRequest::Result::Success);
    EXPECT_EQ(r->responseCode(), 200);
    EXPECT_EQ(r->text(), std::string(50000, 'x'));
    EXPECT_EQ(r->contentLength(), 50000);
    EXPECT_EQ(r->downloadedBytes(), 50000u);
    EXPECT_FLOAT_EQ(r->progress(), 1.f);
    // Read from the server's log, which shows that the header was really sent and not merely
    // stored on the request.
    EXPECT_EQ(server_->RequestsFor("/file.txt").at(0)["headers"]["X-A"], "1");
}

TEST_F(NetWebRequest, FormFieldsArriveDecodedInTheirOrder) {
    // "z" before "a" would show any sorting, and the other fields carry multi-byte text, the
    // form's own separators, plus and percent signs, and an empty value. Each must survive
    // encoding and decoding unchanged.
    WebRequest::Fields fields = {{"z", "last first"}, {"a", "中文"}, {"k&=", "+%/?"}, {"empty", ""}};
    auto r = WebRequest::PostForm(Url("/echo"), fields);
    r->Send();
    RunUntilDone(*r);
    ASSERT_EQ(r->result(), WebRequest::Result::Success) << r->error();
    auto seen = DevServer::Json::parse(r->text());
    ASSERT_TRUE(seen.contains("form"));
    // Asserted, because the loop below indexes the answer by the number of fields sent.
    ASSERT_EQ(seen["form"].size(), fields.size());
    for (size_t i = 0; i < fields.size(); ++i) {
        EXPECT_EQ(seen["form"][i][0], fields[i].first);
        EXPECT_EQ(seen["form"][i][1], fields[i].second);
    }

    // A raw body is passed through as it is, and the content type keeps its charset suffix.
    auto raw = WebRequest::PostRaw(Url("/echo"), "{\"x\":1}", "application/json;charset=utf-8");
    raw->Send();
    RunUntilDone(*raw);
    auto rawSeen = DevServer::Json::parse(raw->text());
    EXPECT_EQ(rawSeen["body"], "{\"x\":1}");
    EXPECT_EQ(rawSeen["headers"]["Content-Type"], "application/json;charset=utf-8");
}

TEST_F(NetWebRequest, TimeOutAbortAndErrorStatus) {
    // The server holds its headers back for 10 seconds, far beyond the 300 ms timeout below, so
    // the timeout is what ends the first request.
    server_->SetFault("/file.txt", {.stallBeforeHeadersMs = 10000});
    auto slow = WebRequest::Get(Url("/file.txt"));
    slow->SetTimeout(std::chrono::milliseconds(300));
    slow->Send();
    RunUntilDone(*slow);
    EXPECT_EQ(slow->result(), WebRequest::Result::ConnectionError);
    EXPECT_EQ(slow->error(), "Request timeout");

    int calls = 0;
    // The same path is still stalled, so the abort finds the request unfinished.
    auto aborted = WebRequest::Get(Url("/file.txt"));
    aborted->Send([&](WebRequest&) { ++calls; });
    Player::Step(1.0 / 60);
    aborted->Abort();
    // A second abort must neither fail nor add another completion; `calls` is 1 at the end.
    aborted->Abort();
    EXPECT_FALSE(aborted->isDone()) << "the completion comes from the pump";
    // Two frames without sleeping are enough to deliver the abort, though the server is still
    // stalling.
    Player::Step(1.0 / 60);
    Player::Step(1.0 / 60);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(aborted->error(), "Request aborted");

    auto missing = WebRequest::Get(Url("/missing.txt"));
    // An error status must not leave its body in the target: neither "out" nor its ".part" file
    // may exist after the 404.
    missing->DownloadToFile((root_ / "out" ).string());
    missing->Send();
    RunUntilDone(*missing);
    EXPECT_EQ(missing->result(), WebRequest::Result::ProtocolError);
    EXPECT_EQ(missing->responseCode(), 404);
    EXPECT_EQ(missing->error(), "HTTP/1.1 404 Not Found");
    EXPECT_FALSE(fs::exists(root_ / "out"));
    EXPECT_FALSE(fs::exists(root_ / "out.part"));
}

TEST_F(NetWebRequest, DownloadsIntoAFileAndReadsLocalFiles) {
    auto r = WebRequest::Get(Url("/file.txt"));
    r->DownloadToFile((root_ / "copy.txt").string());
    r->Send();
    RunUntilDone(*r);
    ASSERT_EQ(r->result(), WebRequest::Result::Success) << r->error();
    EXPECT_EQ(fs::file_size(root_ / "copy.txt"), 50000u);
    // The body is collected in a ".part" file beside the target, which must be gone once the
    // download has succeeded.
    EXPECT_FALSE(fs::exists(root_ / "copy.txt.part"));
    // A body sent to a file is not kept in memory as well.
    EXPECT_TRUE(r->text().empty());

    // A plain path without a scheme is read from disk through the same request interface. It reads
    // the copy made above, so this half depends on the download before it.
    auto local = WebRequest::Get((root_ / "copy.txt").string());
    local->Send();
    RunUntilDone(*local);
    EXPECT_EQ(local->result(), WebRequest::Result::Success) << local->error();
    EXPECT_EQ(local->text().size(), 50000u);
}

TEST_F(NetWebRequest, ADownloadNeverWritesThroughALinkAndReplacesOnlyWhole) {
    const fs::path target = root_ / "kept.txt";
    std::ofstream(target, std::ios::binary) << "previous";
    std::ofstream(root_ / "victim.txt", std::ios::binary) << "victim";
    // The link sits exactly where the download wants its part file. Opening it for writing in the
    // ordinary way would follow it and overwrite victim.txt.
    fs::create_symlink(root_ / "victim.txt", root_ / "kept.txt.part");
    auto linked = WebRequest::Get(Url("/file.txt"));
    linked->DownloadToFile(target.string());
    linked->Send();
    RunUntilDone(*linked);
    EXPECT_EQ(linked->result(), WebRequest::Result::DataProcessingError);
    // rfind with position 0 tests for a prefix; what follows the path in the message is left open.
    EXPECT_EQ(linked->error().rfind("Cannot create " + target.string(), 0), 0u) << linked->error();
    // Removes the link and not the file it points to, so the rounds below can create their own
    // part file.
    fs::remove(root_ / "kept.txt.part");

    // Torn by a full disk, or a rename that fails: the part file goes, the previous file stays.
    for (auto fault : {+[] { FaultInjector::FailWritesAfter(20000, ENOSPC); }, +[] { FaultInjector::FailRename(); }}) {
        // The unary plus turns each lambda into a plain function pointer, which gives the list one
        // element type. The first fault strikes after 20000 of the 50000 bytes, the second only
        // when the finished part file is renamed.
        fault();
        auto r = WebRequest::Get(Url("/file.txt"));
        r->DownloadToFile(target.string());
        r->Send();
        RunUntilDone(*r);
        // Disarmed before the checks, so the fault can't reach the next round's request or later
        // tests.
        FaultInjector::Reset();
        EXPECT_EQ(r->result(), WebRequest::Result::DataProcessingError);
        EXPECT_EQ(r->error().rfind("Cannot write " + target.string() + ": ", 0), 0u) << r->error();
        EXPECT_FALSE(fs::exists(root_ / "kept.txt.part"));
    }
    // Read after all three failed downloads: neither the link's target nor the earlier file may
    // have changed.
    std::ifstream victim(root_ / "victim.txt"), kept(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(victim), {}), "victim");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "previous");
}

// A same-origin request follows a redirect by hand: the redirect's own body is not kept (not in
// memory, not in the file), the next hop's headers and body are the answer's, and another
// origin is refused before anything goes there. Without the setting any http(s) redirect is
// followed, as before.
TEST_F(NetWebRequest, SameOriginRedirectsKeepOnlyTheLastAnswer) {
    // Serves the same folder from a second address, so the file exists there too and a refusal
    // can't be mistaken for a missing file. Being local, it stops before TearDown removes the
    // folder.
    DevServer::Server other(DevServer::Options(root_.string()));
    ASSERT_GT(other.Start(), 0);
    server_->SetFault("/here", {.status = 302, .location = "/file.txt"});
    server_->SetFault("/away", {.status = 302, .location = other.BaseUrl() + "/file.txt"});

    auto memory = WebRequest::Get(Url("/here"));
    memory->SetSameOriginRedirects();
    memory->Send();
    RunUntilDone(*memory);
    EXPECT_EQ(memory->result(), WebRequest::Result::Success) << memory->error();
    EXPECT_EQ(memory->text(), std::string(50000, 'x'));
    EXPECT_EQ(memory->responseCode(), 200);
    // The length is that of the last hop, not of the redirect's own answer.
    EXPECT_EQ(memory->contentLength(), 50000);

    const fs::path target = root_ / "saved.txt";
    auto file = WebRequest::Get(Url("/here"));
    file->SetSameOriginRedirects();
    file->DownloadToFile(target.string());
    file->Send();
    RunUntilDone(*file);
    EXPECT_EQ(file->result(), WebRequest::Result::Success) << file->error();
    // Comparing the whole content would show any bytes of the redirect's body written ahead of the
    // file.
    EXPECT_EQ(Files::ReadAllText(target.string()), std::string(50000, 'x'));

    auto refused = WebRequest::Get(Url("/away"));
    refused->SetSameOriginRedirects();
    refused->Send();
    RunUntilDone(*refused);
    EXPECT_EQ(refused->result(), WebRequest::Result::ProtocolError);
    EXPECT_EQ(refused->error().rfind("Redirect to another origin refused: " + other.BaseUrl(), 0), 0u) << refused->error();
    EXPECT_TRUE(refused->text().empty());
    // An empty log on the second server proves that the refusal came before any request was sent
    // there.
    EXPECT_TRUE(other.Requests().empty());

    auto plain = WebRequest::Get(Url("/away"));
    plain->Send();
    RunUntilDone(*plain);
    EXPECT_EQ(plain->result(), WebRequest::Result::Success) << plain->error();
    // The same redirect without the setting reaches the other server, exactly once.
    EXPECT_EQ(other.Requests().size(), 1u);
}
