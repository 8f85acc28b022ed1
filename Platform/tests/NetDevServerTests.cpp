#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Net/HttpClient.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "apps/devserver/DevServer.h"
#include "apps/devserver/RaceDetectorSuppressions.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

class ThreadedNetDevServer : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = fs::temp_directory_path() / ("net-dev-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(base_ / "root" / "sub");
        body_.resize(20000);
        for (size_t i = 0; i < body_.size(); ++i) body_[i] = static_cast<char>('a' + i % 26);
        std::ofstream(base_ / "root" / "sub" / "f.txt", std::ios::binary) << body_;
        std::ofstream(base_ / "secret.txt") << "outside";
        server_ = std::make_unique<DevServer::Server>(
            DevServer::Options((base_ / "root").string(), (base_ / "requests.jsonl").string()));
        ASSERT_GT(server_->Start(), 0);
    }
    void TearDown() override {
        server_.reset();
        fs::remove_all(base_);
    }

    // Status and body of one GET; a broken transfer gives status -1 and the bytes that came.
    std::pair<int, std::string> Fetch(const std::string& path, int64_t from = -1, int64_t to = -1) {
        HttpClient client({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
        std::string got;
        try {
            client.Open({server_->BaseUrl() + path, {}, from, to});
            std::vector<char> buf(4096);
            while (size_t n = client.Read(buf.data(), buf.size())) got.append(buf.data(), n);
            return {client.Status(), got};
        } catch (const HttpWebError& e) {
            return {e.status() ? e.status() : -1, got};
        }
    }

    fs::path base_;
    std::string body_;
    std::unique_ptr<DevServer::Server> server_;
};

}  // namespace

TEST_F(ThreadedNetDevServer, ServesTheFolderWithRangesAndNothingOutsideIt) {
    EXPECT_TRUE(Fetch("/sub/f.txt") == std::make_pair(200, body_));
    EXPECT_TRUE(Fetch("/sub/f.txt", 100, 199) == std::make_pair(206, body_.substr(100, 100)));
    EXPECT_TRUE(Fetch("/sub/f.txt", 19990, -1) == std::make_pair(206, body_.substr(19990)));
    EXPECT_EQ(Fetch("/sub/f.txt", 20000, -1).first, 416);
    EXPECT_EQ(Fetch("/sub/%2e%2e/%2e%2e/secret.txt").first, 404);
    EXPECT_EQ(Fetch("/missing").first, 404);
}

TEST_F(ThreadedNetDevServer, FaultsSpoilTheirPathForTheirCount) {
    std::string wrong = body_;
    for (char& c : wrong) c = static_cast<char>(c ^ 0x5A);
    struct Case {
        std::string name;
        DevServer::Fault fault;
        std::pair<int, std::string> expected;
    };
    std::vector<Case> cases = {
        {"cut", {.cutAfter = 5000, .times = 1}, {-1, body_.substr(10, 5000)}},
        {"ignore range", {.ignoreRange = true, .times = 1}, {200, body_}},
        {"wrong content", {.wrongContent = true, .times = 1}, {206, wrong.substr(10)}},
        {"status", {.status = 500, .times = 1}, {500, ""}},
        {"throttle", {.bytesPerSecond = 400000, .times = 1}, {206, body_.substr(10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetFault("/sub/f.txt", c.fault);
        auto got = Fetch("/sub/f.txt", 10, -1);
        EXPECT_EQ(got.first, c.expected.first);
        EXPECT_TRUE(got.second == c.expected.second) << got.second.size() << " bytes";
        EXPECT_TRUE(Fetch("/sub/f.txt", 10, -1) == std::make_pair(206, body_.substr(10))) << "the fault is used up";
    }
}

TEST_F(ThreadedNetDevServer, LogsEveryRequestAndTakesCommands) {
    server_->AddJsonRoute("GET", "/api/info", {{"status", 1}, {"msg", "ok"}});
    EXPECT_EQ(Fetch("/api/info?b=2&a=x%20y"), std::make_pair(200, std::string(R"({"status":1,"msg":"ok"})")));
    auto log = server_->RequestsFor("/api/info");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["query"].dump(), R"({"b":"2","a":"x y"})") << "in the order sent";
    std::ifstream lines(base_ / "requests.jsonl");
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(DevServer::Json::parse(first)["path"], "/api/info");

    // Commands over HTTP, as the executable takes them: a fault, then the log.
    Player::Reset();
    TestClock clock;
    auto post = WebRequest::PostRaw(server_->BaseUrl() + "/_dev/fault",
                                    R"({"path":"/sub/f.txt","status":404,"times":1})", "application/json");
    post->Send();
    for (int i = 0; i < 20000 && !post->isDone(); ++i) {
        Player::Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(post->responseCode(), 200);
    EXPECT_EQ(Fetch("/sub/f.txt").first, 404);
    EXPECT_EQ(Fetch("/sub/f.txt").first, 200);
    auto get = WebRequest::Get(server_->BaseUrl() + "/_dev/log");
    get->Send();
    for (int i = 0; i < 20000 && !get->isDone(); ++i) {
        Player::Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto all = DevServer::Json::parse(get->text());
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[1]["path"], "/_dev/fault");
    EXPECT_EQ(all[1]["body"], R"({"path":"/sub/f.txt","status":404,"times":1})");
    Player::Reset();
}
