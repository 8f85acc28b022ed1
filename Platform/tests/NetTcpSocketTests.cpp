// TcpSocket against plain loopback listeners: lookup, the posted completion, reads, whole sends
// and their time-out, how a link ends, the fault injector, and the completion racing a close.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include "Platform/Net/TcpSocket.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "tests/support/LoopbackListener.h"

using namespace Platform;

namespace {

using Listener = OrvaneTest::LoopbackListener;

// Drains the main-thread queue until the condition holds (real time bounds it).
bool DrainUntil(const std::function<bool()>& holds, double seconds = 10) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!holds()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        MainThreadQueue::Drain();
    }
    return true;
}

class TcpSocketTest : public ::testing::Test {
protected:
    void TearDown() override {
        TcpSocket::FaultInjector::Reset();
        MainThreadQueue::Clear();
    }
    // A connected socket and the listener's side of it.
    void Connected(TcpSocket& s, Listener& l, int& peer) {
        int done = 0;
        s.ConnectAsync(TcpSocket::Resolve("127.0.0.1", l.Port()), [&] { ++done; });
        peer = l.Accept();
        ASSERT_TRUE(DrainUntil([&] { return done == 1; }));
        ASSERT_TRUE(s.Connected());
    }
};

}  // namespace

TEST_F(TcpSocketTest, LookupTakesTheFirstAddress) {
    Endpoint e = TcpSocket::Resolve("127.0.0.1", 4242);
    EXPECT_EQ(e.family(), AF_INET);
    EXPECT_EQ(e.ToString(), "127.0.0.1:4242");
    EXPECT_EQ(TcpSocket::Resolve("::1", 80).ToString(), "[::1]:80");
    EXPECT_EQ(TcpSocket::Resolve("localhost", 7, AF_INET).ToString(), "127.0.0.1:7");
    EXPECT_THROW(TcpSocket::Resolve("no-such-host.invalid", 80), SocketError);
    EXPECT_THROW(TcpSocket::Resolve("127.0.0.1", 70000), SocketError);
}

TEST_F(TcpSocketTest, CompletionIsPostedToTheMainThreadAndReadsTakeWhatWaits) {
    Listener l;
    TcpSocket s;
    std::atomic<int> done{0};
    bool onMain = false;
    s.ConnectAsync(TcpSocket::Resolve("127.0.0.1", l.Port()), [&] {
        onMain = MainThreadQueue::IsMainThread();
        ++done;
    });
    int peer = l.Accept();
    // Nothing runs until the queue is drained.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(done, 0);
    ASSERT_TRUE(DrainUntil([&] { return done == 1; }));
    EXPECT_TRUE(onMain);
    EXPECT_TRUE(s.Connected());
    s.ReceiveBufferSize(20480);
    EXPECT_GE(s.ReceiveBufferSize(), 20480);

    uint8_t buf[16];
    EXPECT_EQ(s.Read(buf, sizeof buf), 0u);
    EXPECT_TRUE(s.Connected());
    ASSERT_EQ(::send(peer, "abcde", 5, 0), 5);
    ASSERT_TRUE(DrainUntil([&] { return s.Available() == 5; }));
    EXPECT_EQ(s.Read(buf, 2), 2u);
    EXPECT_EQ(s.Available(), 3u);
    EXPECT_EQ(s.Read(buf + 2, sizeof buf), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf), 5), "abcde");

    s.SendAll(reinterpret_cast<const uint8_t*>("xyz"), 3);
    char got[3];
    ASSERT_EQ(::recv(peer, got, 3, MSG_WAITALL), 3);
    EXPECT_EQ(std::string(got, 3), "xyz");

    // EOF ends the link at the read that meets it.
    l.Drop(peer, false);
    ASSERT_TRUE(DrainUntil([&] { return s.Read(buf, sizeof buf) == 0 && !s.Connected(); }));
    EXPECT_EQ(s.LastError(), 0);
    EXPECT_THROW(s.SendAll(buf, 1), SocketError);
    s.Close();
    EXPECT_FALSE(s.IsOpen());
}

TEST_F(TcpSocketTest, HowALinkEnds) {
    {
        SCOPED_TRACE("refused");
        Listener l;
        int port = l.Port();
        l.CloseListening();
        TcpSocket s;
        int done = 0;
        s.ConnectAsync(TcpSocket::Resolve("127.0.0.1", port), [&] { ++done; });
        ASSERT_TRUE(DrainUntil([&] { return done == 1; }));
        EXPECT_FALSE(s.Connected());
        EXPECT_EQ(s.LastError(), ECONNREFUSED);
    }
    {
        SCOPED_TRACE("reset: the read that meets it ends the link");
        Listener l;
        TcpSocket s;
        int peer;
        Connected(s, l, peer);
        l.Drop(peer, true);
        uint8_t buf[4];
        ASSERT_TRUE(DrainUntil([&] { return s.Read(buf, sizeof buf) == 0 && !s.Connected(); }));
        EXPECT_EQ(s.LastError(), ECONNRESET);
    }
    {
        SCOPED_TRACE("sends to a closed peer: an error, no SIGPIPE");
        Listener l;
        TcpSocket s;
        int peer;
        Connected(s, l, peer);
        l.Drop(peer, false);
        std::vector<uint8_t> data(4096, 7);
        int failures = 0;
        for (int i = 0; i < 100 && failures == 0; ++i) {
            try {
                s.SendAll(data.data(), data.size());
            } catch (const SocketError& e) {
                ++failures;
                EXPECT_TRUE(e.errorNumber() == EPIPE || e.errorNumber() == ECONNRESET) << e.errorNumber();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        EXPECT_EQ(failures, 1);
        EXPECT_FALSE(s.Connected());
    }
    {
        SCOPED_TRACE("a peer that does not read: the send time-out");
        Listener l;
        TcpSocket s;
        int peer;
        Connected(s, l, peer);
        s.SendTimeout(0.2);
        std::vector<uint8_t> data(1 << 20, 1);
        try {
            for (int i = 0; i < 200; ++i) s.SendAll(data.data(), data.size());
            FAIL() << "no time-out";
        } catch (const SocketError& e) {
            EXPECT_EQ(e.errorNumber(), ETIMEDOUT);
            EXPECT_NE(std::string(e.what()).find("timed out"), std::string::npos);
        }
        EXPECT_FALSE(s.Connected());
    }
}

TEST_F(TcpSocketTest, FaultInjector) {
    Listener l;
    {
        SCOPED_TRACE("a held completion comes only when released");
        TcpSocket::FaultInjector::HoldConnects();
        TcpSocket s;
        int done = 0;
        s.ConnectAsync(TcpSocket::Resolve("127.0.0.1", l.Port()), [&] { ++done; });
        l.Accept();
        ASSERT_TRUE(DrainUntil([] { return TcpSocket::FaultInjector::HeldConnects() == 1; }));
        MainThreadQueue::Drain();
        EXPECT_EQ(done, 0);
        EXPECT_TRUE(s.Connecting());
        TcpSocket::FaultInjector::ReleaseConnects();
        ASSERT_TRUE(DrainUntil([&] { return done == 1; }));
        EXPECT_TRUE(s.Connected());
    }
    {
        SCOPED_TRACE("a failing send writes nothing");
        TcpSocket s;
        int peer;
        Connected(s, l, peer);
        TcpSocket::FaultInjector::FailSends(EPIPE);
        uint8_t b = 1;
        EXPECT_THROW(s.SendAll(&b, 1), SocketError);
        EXPECT_FALSE(s.Connected());
        uint8_t got;
        EXPECT_EQ(::recv(peer, &got, 1, MSG_DONTWAIT), -1);
    }
}

// The socket thread finds completions while the main thread closes sockets (as the connect
// time-out does): the callback comes exactly once, and a closed socket never reads as connected.
TEST(ThreadedTcpSocket, CompletionAgainstClose) {
    Listener l;
    Endpoint e = TcpSocket::Resolve("127.0.0.1", l.Port());
    std::thread acceptor([&] {
        while (l.Accept() >= 0) {
        }
    });
    for (int i = 0; i < 200; ++i) {
        TcpSocket s;
        int done = 0;
        bool connectedInCallback = false;
        s.ConnectAsync(e, [&] {
            ++done;
            connectedInCallback = s.Connected();
        });
        if (i % 4 == 1) {
            s.Close();
        } else if (i % 4 == 2) {
            // A varying pause, so the close lands before, during or after the thread's look.
            std::this_thread::sleep_for(std::chrono::microseconds(20 * (i % 11)));
            s.Close();
        } else if (i % 4 == 3) {
            // Found and posted, then closed before the callback runs.
            while (MainThreadQueue::Pending() == 0) std::this_thread::yield();
            s.Close();
        }
        ASSERT_TRUE(DrainUntil([&] { return done == 1; }));
        if (i % 4 != 0) {
            EXPECT_FALSE(connectedInCallback);
            EXPECT_FALSE(s.Connected());
        } else {
            EXPECT_TRUE(connectedInCallback);
        }
        MainThreadQueue::Drain();
        EXPECT_EQ(done, 1);
    }
    l.StopAccepting();
    acceptor.join();
    MainThreadQueue::Clear();
}
