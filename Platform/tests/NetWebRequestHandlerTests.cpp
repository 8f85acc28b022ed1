/*
 * Checks how a WebRequest hands over a response body: in chunks to a receive handler, up to a byte
 * limit, or not at all once disposed. The fixture serves a 50000-byte file from a local DevServer,
 * and Run sends a request and steps the Player until it is done, because completion is delivered
 * by those frames. A table pairs handler answers and limits with the expected result and error
 * text. The last test disposes one request in flight and one that has finished.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

#include "Platform/Net/WebRequest.h"
#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "apps/devserver/DevServer.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

constexpr size_t kBody = 50000;

// Each chunk as it comes: its thread checked, its bytes counted, then what `answer` says.
class Chunks final : public WebRequest::ReceiveHandler {
public:
    // Gets the running total with the current chunk already in it, since ReceiveData adds the
    // length before asking. Returning false stops the download.
    std::function<bool(size_t seen)> answer = [](size_t) { return true; };
    size_t bytes = 0;
    // Counted instead of asserted, so the test can check once at the end that it stayed 0. The
    // counters need no lock as long as that holds.
    int offMain = 0;
    bool ReceiveData(const uint8_t*, size_t length) override {
        if (!MainThreadQueue::IsMainThread()) ++offMain;
        bytes += length;
        return answer(bytes);
    }
};

class NetWebRequestHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        Player::Reset();
        root_ = fs::temp_directory_path() / ("net-web-handlers-" + std::to_string(::getpid()));
        fs::create_directories(root_);
        std::ofstream(root_ / "file.bin", std::ios::binary) << std::string(kBody, 'x');
        server_ = std::make_unique<DevServer::Server>(DevServer::Options(root_.string()));
        // A failed ASSERT in SetUp skips the test body, so no test runs against a server that did
        // not start. TearDown still runs.
        ASSERT_GT(server_->Start(), 0);
    }
    void TearDown() override {
        // The server goes first, as it serves from the folder removed below.
        server_.reset();
        Player::Reset();
        fs::remove_all(root_);
    }
    // Sends the request and steps frames until it is done or 30 real seconds have passed. It
    // returns the request so that a caller can pass a fresh one and keep it. `calls`, when given,
    // counts completions and must outlive the request's callback.
    std::shared_ptr<WebRequest> Run(std::shared_ptr<WebRequest> r, int* calls = nullptr) {
        r->Send([calls](WebRequest&) {
            if (calls) ++*calls;
        });
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!r->isDone() && std::chrono::steady_clock::now() < until) {
            Player::Step(1.0 / 60);
            // Gives the transfer real time to move on; without it the loop would only spin through
            // frames.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        EXPECT_TRUE(r->isDone());
        return r;
    }
    std::string Url() const { return server_->BaseUrl() + "/file.bin"; }

    fs::path root_;
    std::unique_ptr<DevServer::Server> server_;
};

TEST_F(NetWebRequestHandlers, StreamingHandlerAndBodyCap) {
    struct Row {
        std::string name;
        std::function<bool(size_t)> answer;  // none: the default handler
        // 0 means no limit: the first row leaves it at 0 and still receives all 50000 bytes.
        uint64_t maxBytes = 0;
        WebRequest::Result result = WebRequest::Result::Success;
        std::string error{};
    };
    // The limit is inclusive: 50000 passes, while 49999 fails and is named in the error. The last
    // row shows that it also holds when a handler would take everything.
    const std::vector<Row> rows = {
        {"every chunk taken", [](size_t) { return true; }},
        {"handler says stop", [](size_t) { return false; }, 0, WebRequest::Result::DataProcessingError,
         "Receive handler stopped the download"},
        {"handler throws", [](size_t) -> bool { throw std::runtime_error("boom"); }, 0, WebRequest::Result::DataProcessingError,
         "Receive handler failed: boom"},
        {"cap met exactly", nullptr, kBody},
        {"one byte past the cap", nullptr, kBody - 1, WebRequest::Result::DataProcessingError,
         "Response body longer than 49999 bytes"},
        {"cap before a streaming handler", [](size_t) { return true; }, 1000, WebRequest::Result::DataProcessingError,
         "Response body longer than 1000 bytes"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto r = WebRequest::Get(Url());
        auto chunks = std::make_shared<Chunks>();
        if (row.answer) {
            chunks->answer = row.answer;
            r->SetReceiveHandler(chunks);
        }
        r->SetMaxBytes(row.maxBytes);
        int calls = 0;
        Run(r, &calls);
        // The completion runs exactly once, for failed downloads as well as for good ones.
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(r->result(), row.result);
        EXPECT_EQ(r->error(), row.error);
        if (row.answer) {
            // With a handler set the body goes to it alone, so text() stays empty whatever the
            // result.
            EXPECT_TRUE(r->text().empty());
            EXPECT_EQ(chunks->offMain, 0);
            // The total is compared on success only, because a stopped download delivers just a
            // part.
            if (row.result == WebRequest::Result::Success) { EXPECT_EQ(chunks->bytes, kBody); }
        } else if (row.result == WebRequest::Result::Success) {
            EXPECT_EQ(r->text().size(), kBody);
        }
    }
}

TEST_F(NetWebRequestHandlers, DisposeAbortsAndFrees) {
    auto r = WebRequest::Get(Url());
    r->SetReceiveHandler(std::make_shared<Chunks>());
    int calls = 0;
    r->Send([&](WebRequest&) { ++calls; });
    // Disposed before any frame has run: the handler is let go at once, yet the completion still
    // has to come from a later frame, once, as an abort.
    r->Dispose();
    EXPECT_EQ(r->receiveHandler(), nullptr);
    // Five frames without sleeping must be enough, so an aborted request can't be waiting for the
    // rest of its transfer.
    for (int i = 0; i < 5 && !r->isDone(); ++i) Player::Step(1.0 / 60);
    EXPECT_TRUE(r->isDone());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(r->error(), "Request aborted");
    // A finished request gives its body back.
    auto done = Run(WebRequest::Get(Url()));
    // Asserted first, since the empty text after Dispose proves something only if there was a body
    // before.
    ASSERT_EQ(done->text().size(), kBody);
    done->Dispose();
    EXPECT_TRUE(done->text().empty());
    EXPECT_EQ(done->result(), WebRequest::Result::Success);
}

}  // namespace
