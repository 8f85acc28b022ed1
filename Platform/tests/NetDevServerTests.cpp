#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>
#include <tuple>

#include "Platform/IO/Files.h"
#include "Platform/Net/HttpClient.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "apps/devserver/DevServer.h"
#include "apps/devserver/RaceDetectorSuppressions.h"
#include "tests/support/HostileFiles.h"
#include "tests/support/Programs.h"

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

    // A request sent the way the SDK sends one, pumped to its end on this thread.
    std::shared_ptr<WebRequest> Send(std::shared_ptr<WebRequest> request) {
        Player::Reset();
        TestClock clock;
        request->Send();
        for (int i = 0; i < 20000 && !request->isDone(); ++i) {
            Player::Step(1.0 / 60);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        Player::Reset();
        return request;
    }
    std::shared_ptr<WebRequest> Control(const std::string& path, const std::string& body, bool withToken = true) {
        auto post = WebRequest::PostRaw(server_->BaseUrl() + path, body, "application/json");
        if (withToken) post->SetRequestHeader("X-Devserver-Token", server_->ControlToken());
        return Send(post);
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
    fs::create_symlink(base_ / "secret.txt", base_ / "root" / "link.txt");
    fs::create_symlink(base_, base_ / "root" / "up");
    fs::create_hard_link(base_ / "secret.txt", base_ / "root" / "hard.txt");
    for (const char* path :
         {"/sub/%2e%2e/%2e%2e/secret.txt", "/missing", "/link.txt", "/up/secret.txt", "/%ff", "/sub", "/hard.txt"}) {
        auto got = Fetch(path);
        EXPECT_EQ(got.first, 404) << path;
        EXPECT_EQ(got.second.find("outside"), std::string::npos) << path;
    }
    EXPECT_EQ(Fetch("/_dev/log").first, 200) << "a request that is not UTF-8 leaves the log readable";
    std::ifstream lines(base_ / "requests.jsonl");
    for (std::string line; std::getline(lines, line);) EXPECT_FALSE(DevServer::Json::parse(line, nullptr, false).is_discarded()) << line;
}

TEST_F(ThreadedNetDevServer, ALinkSwappedInIsNeverServed) {
    std::optional<OrvaneTest::LinkFlipper> flipper;
    flipper.emplace(base_ / "root" / "s.txt", base_ / "secret.txt");
    int served = 0, refused = 0;
    for (int i = 0; i < 300 || served == 0 || refused == 0; ++i) {
        auto got = Fetch("/s.txt");
        EXPECT_NE(got.second, "outside");
        (got.first == 200 ? served : refused) += 1;
        if (i > 5000) break;
    }
    flipper.reset();
    EXPECT_GT(served, 0);
    EXPECT_GT(refused, 0);
}

TEST_F(ThreadedNetDevServer, SecretsStayOutOfItsLogAndCommandsTakeTheToken) {
    const std::string planted = "planted-secret-7f3a";
    auto login = WebRequest::PostRaw(server_->BaseUrl() + "/api/login?token=" + planted,
                                     R"({"user":"u","password":")" + planted + R"("})", "application/json");
    login->SetRequestHeader("X-V-Token", planted);
    Send(login);
    Send(WebRequest::PostForm(server_->BaseUrl() + "/api/form", {{"password", planted}, {"note", "kept"}}));
    EXPECT_NE(server_->RequestsFor("/api/login").at(0)["body"].get<std::string>().find(planted), std::string::npos)
        << "in-process the request stays as sent";
    std::string file = OrvaneTest::Run("cat " + OrvaneTest::Quote((base_ / "requests.jsonl").string()));
    auto log = Send(WebRequest::Get(server_->BaseUrl() + "/_dev/log"));
    for (const std::string& text : {file, log->text()}) {
        EXPECT_EQ(text.find(planted), std::string::npos) << text;
        EXPECT_NE(text.find("kept"), std::string::npos) << "only secrets are replaced";
    }
    struct stat st {};
    ASSERT_EQ(::stat((base_ / "requests.jsonl").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Without the run's token the control endpoints change nothing.
    const std::string fault = R"({"path":"/sub/f.txt","status":404})";
    const std::string route = R"({"method":"GET","path":"/api/x","json":{"a":1}})";
    for (const auto& [path, body] : {std::pair{"/_dev/fault", fault}, std::pair{"/_dev/route", route}}) {
        EXPECT_EQ(Control(path, body, false)->responseCode(), 403) << path;
        auto wrong = WebRequest::PostRaw(server_->BaseUrl() + path, body, "application/json");
        wrong->SetRequestHeader("X-Devserver-Token", std::string(server_->ControlToken().size(), '0'));
        EXPECT_EQ(Send(wrong)->responseCode(), 403) << path;
    }
    EXPECT_EQ(Fetch("/sub/f.txt").first, 200);
    EXPECT_EQ(Fetch("/api/x").first, 404);
    EXPECT_EQ(Control("/_dev/route", route)->responseCode(), 200);
    EXPECT_EQ(Fetch("/api/x").first, 200);
    EXPECT_EQ(server_->ControlToken().size(), 32u);
    EXPECT_NE(DevServer::Server().ControlToken(), server_->ControlToken()) << "one per run";
    EXPECT_EQ(log->text().find(server_->ControlToken()), std::string::npos);
}

TEST_F(ThreadedNetDevServer, TheProgramRefusesBadArgumentsWithItsUsage) {
    const fs::path program = fs::path(ORVANE_BINARY_DIR) / "bin" / "devserver";
    ASSERT_TRUE(fs::exists(program));
    Files::WriteAllText(base_ / "broken.json", "{\"routes\": [");
    Files::WriteAllText(base_ / "wrong.json", R"({"routes": [{"path": 1}]})");
    for (const std::string& args : {std::string("--port abc"), std::string("--port 80000"), std::string("--port -1"),
                                    std::string("--root"), std::string("--bogus x"),
                                    "--script " + (base_ / "broken.json").string(),
                                    "--script " + (base_ / "wrong.json").string(),
                                    "--script " + (base_ / "absent.json").string()}) {
        int status = -1;
        std::string out = OrvaneTest::Run(program.string() + " " + args + " 2>&1", &status);
        EXPECT_EQ(status, 2) << args << ": " << out;
        EXPECT_NE(out.find("usage: devserver --root DIR"), std::string::npos) << args << ": " << out;
    }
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
        {"truncate", {.truncateTo = 3000, .times = 1}, {206, body_.substr(10, 3000)}},
        {"chunked", {.chunked = true, .times = 1}, {206, body_.substr(10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetFault("/sub/f.txt", c.fault);
        auto got = Fetch("/sub/f.txt", 10, -1);
        EXPECT_EQ(got.first, c.expected.first);
        EXPECT_TRUE(got.second == c.expected.second) << got.second.size() << " bytes";
        EXPECT_TRUE(Fetch("/sub/f.txt", 10, -1) == std::make_pair(206, body_.substr(10))) << "the fault is used up";
    }

    // What the two body faults announce: the cut length as the whole answer, or no length at all;
    // both from a script as the program loads them.
    server_->LoadScript(DevServer::Json::parse(R"({"faults": [{"path": "/sub/f.txt", "truncateTo": 7, "times": 1},
                                                             {"path": "/sub/g.txt", "chunked": true}]})"));
    std::ofstream(base_ / "root" / "sub" / "g.txt", std::ios::binary) << body_;
    for (auto [path, length, bytes] : {std::tuple{"/sub/f.txt", int64_t{7}, size_t{7}},
                                       std::tuple{"/sub/g.txt", int64_t{-1}, body_.size()}}) {
        SCOPED_TRACE(path);
        HttpClient client({std::chrono::milliseconds(2000), std::chrono::milliseconds(2000)});
        client.Open({server_->BaseUrl() + path});
        EXPECT_EQ(client.ContentLength(), length);
        std::string got;
        std::vector<char> buf(4096);
        while (size_t n = client.Read(buf.data(), buf.size())) got.append(buf.data(), n);
        EXPECT_TRUE(got == body_.substr(0, bytes)) << got.size() << " bytes, complete";
    }
    auto back = DevServer::Fault::FromJson(DevServer::Fault{.truncateTo = 5, .chunked = true}.ToJson());
    EXPECT_EQ(back.truncateTo, 5);
    EXPECT_TRUE(back.chunked);
}

TEST_F(ThreadedNetDevServer, LogsEveryRequestAndTakesCommands) {
    server_->AddJsonRoute("GET", "/api/info", {{"status", 1}, {"msg", "ok"}});
    EXPECT_EQ(Fetch("/api/info?b=2&a=x%20y"), std::make_pair(200, std::string(R"({"status":1,"msg":"ok"})")));
    auto log = server_->RequestsFor("/api/info");
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0]["method"], "GET");
    EXPECT_EQ(log[0]["query"].dump(), R"({"b":"2","a":"x y"})") << "in the order sent";
    EXPECT_EQ(log[0]["target"], "/api/info?b=2&a=x%20y") << "as received, escapes kept";
    std::ifstream lines(base_ / "requests.jsonl");
    std::string first;
    std::getline(lines, first);
    EXPECT_EQ(DevServer::Json::parse(first)["path"], "/api/info");

    // Commands over HTTP, as the executable takes them: a fault, then the log.
    auto post = Control("/_dev/fault", R"({"path":"/sub/f.txt","status":404,"times":1})");
    EXPECT_EQ(post->responseCode(), 200);
    EXPECT_EQ(Fetch("/sub/f.txt").first, 404);
    EXPECT_EQ(Fetch("/sub/f.txt").first, 200);
    auto get = Send(WebRequest::Get(server_->BaseUrl() + "/_dev/log"));
    auto all = DevServer::Json::parse(get->text());
    ASSERT_GE(all.size(), 4u);
    EXPECT_EQ(all[1]["path"], "/_dev/fault");
    EXPECT_EQ(all[1]["body"], R"({"path":"/sub/f.txt","status":404,"times":1})");
}
