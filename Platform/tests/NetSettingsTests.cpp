#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Platform/Net/HttpClient.h"
#include "Platform/Net/Net.h"
#include "Platform/Net/Url.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Scene/Player.h"
#include "apps/devserver/DevServer.h"
#include "apps/devserver/Nginx.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/Peers.h"
#include "tests/support/SelfSignedCert.h"

using namespace Platform;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

std::string ReadAll(HttpClient& client) {
    std::string out;
    char buf[4096];
    while (size_t n = client.Read(buf, sizeof buf)) out.append(buf, n);
    return out;
}

void RunUntilDone(WebRequest& r) {
    auto until = std::chrono::steady_clock::now() + 30s;
    while (!r.isDone() && std::chrono::steady_clock::now() < until) {
        Player::Step(1.0 / 60);
        std::this_thread::sleep_for(1ms);
    }
}

}  // namespace

TEST(NetUrl, EscapePathAndMask) {
    struct Case {
        std::string in, escaped;
    };
    for (const auto& c : std::vector<Case>{
             {"http://h/a b/c", "http://h/a%20b/c"},
             {"http://h/%20ok/%zz", "http://h/%20ok/%zz"},
             {"http://h/\xC3\xBC?q=x y\t", "http://h/%C3%BC?q=x%20y%09"},
             {std::string("http://h/\x7F\x01", 11), "http://h/%7F%01"},
             {"http://h/a-b_c.d~e/f?x=1&y=%2B#frag", "http://h/a-b_c.d~e/f?x=1&y=%2B#frag"},
         }) {
        EXPECT_EQ(Url::EscapePath(c.in), c.escaped) << c.in;
    }
    for (const auto& c : std::vector<Case>{
             {"https://user:pass@cdn.test:8443/p/a.bin?sig=abc&e=1#top", "https://***@cdn.test:8443/p/a.bin?***#top"},
             {"http://cdn.test/p/a.bin?", "http://cdn.test/p/a.bin?"},
             {"http://cdn.test/p/a@b.bin", "http://cdn.test/p/a@b.bin"},
             {"http://tok@cdn.test", "http://***@cdn.test"},
             {"p/a.bin?token=1", "p/a.bin?***"},
             {"http://cdn.test/a#b?c", "http://cdn.test/a#b?c"},
         }) {
        EXPECT_EQ(Url::Mask(c.in), c.escaped) << c.in;
    }
}

// Both clients send spaces, controls and non-ASCII bytes escaped, and keep escapes already there.
TEST(NetUrl, BothClientsSendTheEscapedAddress) {
    Player::Reset();
    DevServer::Server server;
    server.AddRoute("GET", "/a b/\xC3\xBC", [](const DevServer::Json&) { return DevServer::Answer{200, "text/plain", "ok"}; });
    ASSERT_GT(server.Start(), 0);
    HttpClient client;
    client.Open({server.BaseUrl() + "/a b/\xC3\xBC?q=x y&r=%2B", {{"Connection", "close"}}});
    EXPECT_EQ(ReadAll(client), "ok");
    auto web = WebRequest::Get(server.BaseUrl() + "/a b/\xC3\xBC?q=x y&r=%2B");
    web->SetRequestHeader("Connection", "close");  // the server stops without waiting for it
    web->Send();
    RunUntilDone(*web);
    EXPECT_EQ(web->text(), "ok");
    auto log = server.Requests();
    ASSERT_EQ(log.size(), 2u);
    for (const auto& entry : log) EXPECT_EQ(entry["target"], "/a%20b/%C3%BC?q=x%20y&r=%2B");
    Player::Reset();
}

// No time-out at all: a slow answer and a stalled body both get through.
TEST(NetHttpClientTimeouts, NoneWaitsAsLongAsItTakes) {
    fs::path root = OrvaneTest::ScratchDir("net-none");
    std::ofstream(root / "f.bin", std::ios::binary) << std::string(40000, 'n');
    DevServer::Server server(DevServer::Options{root.string()});
    ASSERT_GT(server.Start(), 0);
    server.SetFault("/f.bin", {.stallBeforeHeadersMs = 1200, .stallAfter = 20000, .stallMs = 1200, .times = 1});
    HttpClient client(HttpClient::Timeouts::None);
    client.Open({server.BaseUrl() + "/f.bin"});
    EXPECT_EQ(ReadAll(client).size(), 40000u);
    fs::remove_all(root);
}

// The per-host gate: two answers open at once to one host; a third waits for a slot within its
// answer time-out, an abort ends the wait, and a freed slot lets the next one in. Another host is
// not counted against it.
TEST(ThreadedNetHostGate, WaitsForASlotWithinTheAnswerTimeout) {
    OrvaneTest::LoopbackListener listener;  // accepts, never answers
    OrvaneTest::LoopbackListener other;
    std::atomic<int> accepted{0};
    std::thread acceptor([&] {
        while (listener.Accept() >= 0) ++accepted;
    });
    const std::string url = "http://127.0.0.1:" + std::to_string(listener.Port()) + "/x";
    HttpClient::SetConnectionLimitPerHost(2);
    HttpClient a(HttpClient::Timeouts::None), b(HttpClient::Timeouts::None), d(HttpClient::Timeouts::None);
    std::thread ta([&] { EXPECT_THROW(a.Open({url}), HttpError); });
    std::thread tb([&] { EXPECT_THROW(b.Open({url}), HttpError); });
    while (accepted < 2) std::this_thread::sleep_for(5ms);

    HttpClient c({300ms, 300ms});
    try {
        c.Open({url});
        ADD_FAILURE() << "no error";
    } catch (const HttpWebError& e) {
        EXPECT_EQ(e.kind(), HttpWebError::Kind::Timeout) << e.what();
    }
    // A different port is a different host.
    HttpClient e({300ms, 300ms});
    std::thread te([&] { EXPECT_THROW(e.Open({"http://127.0.0.1:" + std::to_string(other.Port()) + "/y"}), HttpWebError); });
    EXPECT_GE(other.Accept(), 0);
    te.join();

    std::thread td([&] { EXPECT_THROW(d.Open({url}), HttpError); });
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(accepted.load(), 2) << "the fourth waits for a slot";
    a.Abort();
    ta.join();
    while (accepted < 3) std::this_thread::sleep_for(5ms);
    b.Abort();
    d.Abort();
    tb.join();
    td.join();
    HttpClient::SetConnectionLimitPerHost(0);
    listener.StopAccepting();
    acceptor.join();
    EXPECT_EQ(accepted.load(), 3);
}

// A CA file trusts a server the system does not know, for both clients.
TEST(NetTlsCaFile, BothClientsTrustTheAddedAuthority) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    Player::Reset();
    fs::path dir = OrvaneTest::ScratchDir("net-ca");
    fs::create_directories(dir / "root");
    std::ofstream(dir / "root" / "x.txt") << "trusted";
    OrvaneTest::SelfSignedCert cert;
    ASSERT_TRUE(OrvaneTest::MakeSelfSignedCert(openssl, dir, cert));
    DevServer::Nginx server(nginx, (dir / "root").string());
    server.UseTls(cert.cert, cert.key);
    ASSERT_TRUE(server.Start());
    {
        HttpClient refused;
        EXPECT_THROW(refused.Open({server.BaseUrl() + "/x.txt"}), HttpWebError);
    }
    Net::SetCaFile(cert.cert);
    HttpClient client;
    client.Open({server.BaseUrl() + "/x.txt"});
    EXPECT_EQ(ReadAll(client), "trusted");
    auto web = WebRequest::Get(server.BaseUrl() + "/x.txt");
    web->Send();
    RunUntilDone(*web);
    EXPECT_EQ(web->result(), WebRequest::Result::Success) << web->error();
    EXPECT_EQ(web->text(), "trusted");
    Net::SetCaFile("");
    Player::Reset();
    server.Stop();
    fs::remove_all(dir);
}
