#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Net/HttpClient.h"
#include "apps/devserver/DevServer.h"
#include "apps/devserver/Nginx.h"
#include "tests/support/Peers.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

std::string Pattern(size_t n) {
    std::string s(n, '\0');
    for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return s;
}

class NetHttpClient : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("net-http-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(root_);
        body_ = Pattern(100000);
        std::ofstream(root_ / "file.bin", std::ios::binary) << body_;
        server_ = std::make_unique<DevServer::Server>(DevServer::Options{root_.string()});
        ASSERT_GT(server_->Start(), 0);
    }
    void TearDown() override {
        server_.reset();
        fs::remove_all(root_);
    }
    std::string Url(const std::string& path) { return server_->BaseUrl() + path; }

    static std::string ReadAll(HttpClient& client, size_t chunk = 8192) {
        std::string out;
        std::vector<char> buf(chunk);
        while (size_t n = client.Read(buf.data(), buf.size())) out.append(buf.data(), n);
        return out;
    }

    fs::path root_;
    std::string body_;
    std::unique_ptr<DevServer::Server> server_;
};

HttpClient::Timeouts Short() { return {std::chrono::milliseconds(1000), std::chrono::milliseconds(1000)}; }

}  // namespace

TEST_F(NetHttpClient, StreamsWholeBodyAndRangesOverOneKeptConnection) {
    HttpClient client;
    client.Open({Url("/file.bin"), {{"X-Test", "1"}}});
    EXPECT_EQ(client.Status(), 200);
    EXPECT_EQ(client.ContentLength(), 100000);
    EXPECT_EQ(ReadAll(client, 1000), body_);

    // The range's upper bound may reach past the last byte; the server clamps it.
    client.Open({Url("/file.bin"), {}, 99990, 100000});
    EXPECT_EQ(client.Status(), 206);
    EXPECT_EQ(client.Header("content-range").value_or(""), "bytes 99990-99999/100000");
    EXPECT_EQ(ReadAll(client), body_.substr(99990));

    auto log = server_->RequestsFor("/file.bin");
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0]["headers"]["X-Test"], "1");
    EXPECT_EQ(log[1]["headers"]["Range"], "bytes=99990-100000");
    EXPECT_EQ(log[0]["remotePort"], log[1]["remotePort"]) << "the second request reuses the connection";
}

TEST_F(NetHttpClient, ErrorsSplitIntoWebErrorsAndOthers) {
    HttpClient client(Short());
    struct Case {
        std::string name;
        std::function<void()> setup;
        std::string url;
        bool web;
        HttpWebError::Kind kind;
        int status;
    };
    server_->AddRoute("GET", "/redirect", [](const DevServer::Json&) {
        return DevServer::Answer{302, "text/plain", "", {{"Location", "file:///etc/passwd"}}};
    });
    std::vector<Case> cases = {
        {"404", [] {}, Url("/missing.bin"), true, HttpWebError::Kind::Status, 404},
        {"500", [&] { server_->SetFault("/file.bin", {.status = 500, .times = 1}); }, Url("/file.bin"), true,
         HttpWebError::Kind::Status, 500},
        {"refused", [] {}, "http://127.0.0.1:1/x", true, HttpWebError::Kind::Connect, 0},
        {"answer time-out", [&] { server_->SetFault("/file.bin", {.stallBeforeHeadersMs = 3000, .times = 1}); },
         Url("/file.bin"), true, HttpWebError::Kind::Timeout, 0},
        {"scheme", [] {}, "file:///etc/passwd", false, {}, 0},
        {"redirect to file", [] {}, Url("/redirect"), false, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setup();
        try {
            client.Open({c.url});
            ADD_FAILURE() << "no error";
        } catch (const HttpWebError& e) {
            EXPECT_TRUE(c.web) << e.what();
            EXPECT_EQ(e.kind(), c.kind) << e.what();
            EXPECT_EQ(e.status(), c.status);
        } catch (const HttpError& e) {
            EXPECT_FALSE(c.web) << e.what();
        }
    }
    // The client still works after every failure.
    client.Open({Url("/file.bin")});
    EXPECT_EQ(ReadAll(client), body_);
}

TEST_F(NetHttpClient, BrokenBodiesAreWebErrorsAfterTheBytesThatCame) {
    struct Case {
        std::string name;
        DevServer::Fault fault;
        HttpWebError::Kind kind;
    };
    std::vector<Case> cases = {
        {"cut", {.cutAfter = 30000, .times = 1}, HttpWebError::Kind::Transfer},
        {"stall mid-body", {.stallAfter = 30000, .stallMs = 3000, .times = 1}, HttpWebError::Kind::Timeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetFault("/file.bin", c.fault);
        HttpClient client(Short());
        client.Open({Url("/file.bin")});
        std::string got;
        std::vector<char> buf(8192);
        try {
            while (size_t n = client.Read(buf.data(), buf.size())) got.append(buf.data(), n);
            ADD_FAILURE() << "no error";
        } catch (const HttpWebError& e) {
            EXPECT_EQ(e.kind(), c.kind) << e.what();
        }
        EXPECT_EQ(got, body_.substr(0, 30000));
    }
}

TEST(ThreadedNetHttpClient, AbortFromAnotherThreadEndsTheWait) {
    DevServer::Server server;
    server.AddRoute("GET", "/slow", [](const DevServer::Json&) { return DevServer::Answer{200, "text/plain", "x"}; });
    server.SetFault("/slow", {.stallBeforeHeadersMs = 20000});
    ASSERT_GT(server.Start(), 0);
    HttpClient client;  // default time-outs: only the abort can end the wait soon
    std::thread aborter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        client.Abort();
    });
    auto start = std::chrono::steady_clock::now();
    EXPECT_THROW(
        {
            try {
                client.Open({server.BaseUrl() + "/slow"});
            } catch (const HttpWebError&) {
                ADD_FAILURE() << "an abort is not a web error";
                throw;
            }
        },
        HttpError);
    aborter.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_TRUE(client.IsAborted());
    EXPECT_THROW(client.Open({server.BaseUrl() + "/slow"}), HttpError);
}

// TLS is verified: a server whose certificate no authority signed is refused before any request.
TEST(NetHttpClientTls, AnUntrustedCertificateIsRefused) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    fs::path dir = fs::temp_directory_path() / ("net-tls-" + std::to_string(::getpid()));
    fs::create_directories(dir / "root");
    std::ofstream(dir / "root" / "x.txt") << "secret";
    std::string cmd = "'" + openssl + "' req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -addext "
                      "subjectAltName=IP:127.0.0.1 -keyout '" + (dir / "key.pem").string() + "' -out '" +
                      (dir / "cert.pem").string() + "' 2>/dev/null";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    DevServer::Nginx server(nginx, (dir / "root").string());
    server.UseTls((dir / "cert.pem").string(), (dir / "key.pem").string());
    ASSERT_TRUE(server.Start());
    HttpClient client;
    try {
        client.Open({server.BaseUrl() + "/x.txt"});
        ADD_FAILURE() << "an untrusted certificate was accepted";
    } catch (const HttpWebError& e) {
        EXPECT_EQ(e.kind(), HttpWebError::Kind::Connect) << e.what();
    }
    server.Stop();
    fs::remove_all(dir);
}
