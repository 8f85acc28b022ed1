// The whole server link beside its peers, in one run (ratio = peer time / ours; above 1 we are
// faster):
//   - 10,000 "echo" requests with 100 in flight through ConnectManager, DataAccess and the poll,
//     against the escript peer's client mode on the same escript server;
//   - one "echo" at a time, median round trip, against a bare TcpSocket round trip of a packet
//     of the same size through the peer's rawecho mode;
//   - one factory poll decoding 20 waiting frames with 1,000 requests pending, against
//     parseMessage of the same 20 frames.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Net/ConnectCount.h"
#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Net/DataAccess.h"
#include "OrvaneClient/Net/ErlConnect.h"
#include "OrvaneClient/Net/ErlString.h"
#include "OrvaneClient/Net/GameNetBase.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"
#include "Platform/Net/TcpSocket.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/Time.h"
#include "bench/BenchSupport.h"
#include "tests/support/ErlGameServer.h"
#include "tests/support/Peers.h"

using namespace OrvaneClient;
using OrvaneEngineCore::ByteBuffer;
using Clock = std::chrono::steady_clock;

namespace {

// These two counts drive our loop and are also passed to the peer client on its command line, so
// both sides do the same amount of work.
constexpr int kEchoes = 10000;
constexpr int kInFlight = 100;
const char* const kHost = "127.0.0.1";

struct RealTime : OrvaneEngineCore::IGetTime {
    float GetTime() override { return static_cast<float>(Platform::Time::realtimeSinceStartup()); }
    float GetUnscaledTime() override { return GetTime(); }
};

std::string PeerScript() { return std::string(ORVANE_SOURCE_DIR) + "/tests/peers/erl_peer.escript"; }

struct Peers {
    std::string escript;
    std::unique_ptr<OrvaneTest::ErlGameServer> server, raw;
    bool ok = false;
};

// Starts both peer processes on the first call and returns the same object afterwards. When
// escript is not found, ok stays false and both server pointers stay null, so callers test ok
// before they use a port.
Peers& Servers() {
    static Peers* p = [] {
        auto* peers = new Peers();
        peers->escript = OrvaneTest::FindProgram("escript");
        if (peers->escript.empty()) return peers;
        // Quiet: a pipe line per request would time the server's logging, which the raw echo has not.
        OrvaneTest::ErlGameServer::Options options;
        options.quiet = true;
        peers->server = std::make_unique<OrvaneTest::ErlGameServer>(peers->escript, PeerScript(), options);
        OrvaneTest::ErlGameServer::Options raw;
        raw.mode = "rawecho";
        peers->raw = std::make_unique<OrvaneTest::ErlGameServer>(peers->escript, PeerScript(), raw);
        // The raw echo server is started only if the first server came up, and ok needs both.
        peers->ok = peers->server->Start() && peers->raw->Start();
        return peers;
    }();
    return *p;
}

// Our connection to the escript server, past its handshake.
std::shared_ptr<ErlConnect> Ours() {
    // Runs once, on first use. It dereferences the server pointer, so callers must check
    // Servers().ok first, as the benchmarks do with their short-circuit test. A failed handshake
    // leaves a null pointer here that later calls return without another attempt.
    static std::shared_ptr<ErlConnect> c = [] {
        ErlConnect::loadKeyStreamOffsets(std::string(ORVANE_SOURCE_DIR) + "/content/net/keystream.json");
        OrvaneEngineCore::TimerManager::Init(std::make_shared<RealTime>());
        auto& m = ConnectManager::manager();
        m.init();
        // The largest possible delay keeps pings from falling due and mixing with the measured
        // traffic.
        m.factory->pingDelay = std::numeric_limits<int64_t>::max();
        GameNetBase::isUidOk = true;
        auto connect = std::dynamic_pointer_cast<ErlConnect>(m.factory->newConnect(kHost, Servers().server->Port(), {}));
        auto deadline = Clock::now() + std::chrono::seconds(30);
        // No frame loop runs here, so this loop does its work by hand: Drain runs callbacks queued
        // for the main thread and Update polls the connections. It gives up after 30 seconds.
        while (!connect->isActive() && Clock::now() < deadline) {
            Platform::MainThreadQueue::Drain();
            m.Update(0);
        }
        return connect->isActive() ? connect : nullptr;
    }();
    return c;
}

// Keeps a fixed window of requests open: 100 are sent up front and each reply sends one more.
// After 9,900 replies all 10,000 requests are out, and the last 100 replies only drain the window.
void BM_OursEcho(benchmark::State& state) {
    if (!Servers().ok || !Ours()) return state.SkipWithError("escript peer missing or no link");
    auto& m = ConnectManager::manager();
    int sent = 0, got = 0;
    ReceiveFun next;
    auto echo = [&] {
        ++sent;
        m.sendMessage(kHost, Servers().server->Port(), std::make_shared<ErlKVMessage>("echo"), next, {}, NetDef::SendType::SendNormal);
    };
    // The callback and echo refer to each other, so next is declared before echo and filled in
    // here, before the first request goes out. Both capture locals by reference, so all replies
    // must arrive before this function returns.
    next = ReceiveFun("next", [&](Connect&, const std::any&, NetDef::ReceiveFunState) {
        ++got;
        if (sent < kEchoes) echo();
    });
    for (auto _ : state) {
        sent = got = 0;
        auto start = Clock::now();
        for (int i = 0; i < kInFlight; ++i) echo();
        while (got < kEchoes) m.Update(0);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}

void BM_PeerEcho(benchmark::State& state) {
    if (!Servers().ok) return state.SkipWithError("escript peer missing");
    // The quotes keep paths with spaces whole in the shell, and standard error is dropped so that
    // only the result line is read from the pipe.
    std::string cmd = "'" + Servers().escript + "' '" + PeerScript() + "' client " + std::to_string(Servers().server->Port()) + " " +
                      std::to_string(kEchoes) + " " + std::to_string(kInFlight) + " 2>/dev/null";
    for (auto _ : state) {
        FILE* f = ::popen(cmd.c_str(), "r");
        long n = 0, us = -1;
        if (f) {
            // Both numbers must be read. A partial match sets us to -1, and the test below also
            // rejects a run with fewer or more than 10,000 replies.
            if (std::fscanf(f, "client %ld replies in %ld us", &n, &us) != 2) us = -1;
            ::pclose(f);
        }
        if (us < 0 || n != kEchoes) return state.SkipWithError("the peer client failed");
        // The peer's own timing, without the escript's start-up.
        state.SetIterationTime(static_cast<double>(us) / 1e6);
    }
}

// One sample in nanoseconds per iteration, filled by the two round-trip benchmarks. main takes
// medians from them, because the benchmark's own figure is a mean that a few slow trips can pull
// up.
std::vector<double> oursRtt, rawRtt;

// Takes a copy because sorting reorders it. An even count yields the upper middle value: 3,000
// samples give v[1500]. An empty list yields 0.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

void BM_OursRoundTrip(benchmark::State& state) {
    if (!Servers().ok || !Ours()) return state.SkipWithError("escript peer missing or no link");
    auto& m = ConnectManager::manager();
    int got = 0;
    ReceiveFun done("done", [&](Connect&, const std::any&, NetDef::ReceiveFunState) { ++got; });
    for (auto _ : state) {
        auto start = Clock::now();
        // Waits for exactly one more reply than before, so no second request is ever in flight.
        // The loop polls without sleeping, which keeps wake-up delays out of the sample.
        int want = got + 1;
        m.sendMessage(kHost, Servers().server->Port(), std::make_shared<ErlKVMessage>("echo"), done, {}, NetDef::SendType::SendNormal);
        while (got < want) m.Update(0);
        oursRtt.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
}

void BM_RawRoundTrip(benchmark::State& state) {
    if (!Servers().ok) return state.SkipWithError("escript peer missing");
    Platform::TcpSocket s;
    int done = 0;
    // The completion callback runs from the main-thread queue, so the wait below has to drain it.
    // The callback only says that the attempt ended; Connected() then tells whether it succeeded.
    s.ConnectAsync(Platform::TcpSocket::Resolve(kHost, Servers().raw->Port()), [&] { ++done; });
    auto deadline = Clock::now() + std::chrono::seconds(10);
    while (done == 0 && Clock::now() < deadline) Platform::MainThreadQueue::Drain();
    if (!s.Connected()) return state.SkipWithError("no raw link");
    // The size of an echo frame: a 2-byte length, then 18 bytes.
    std::vector<uint8_t> packet(20, 0x5A), back(20);
    packet[0] = 0;
    packet[1] = 18;
    for (auto _ : state) {
        auto start = Clock::now();
        s.SendAll(packet.data(), packet.size());
        // A read may return only part of the packet, so the loop adds up pieces until all 20 bytes
        // are back. Leaving bytes unread would shift them into the next sample.
        size_t have = 0;
        while (have < back.size()) have += s.Read(back.data() + have, back.size() - have);
        rawRtt.push_back(std::chrono::duration<double, std::nano>(Clock::now() - start).count());
    }
}

// A connection whose socket is a byte vector refilled before each poll.
class Fed : public ErlConnect {
public:
    std::vector<uint8_t> stream;
    // Read position in stream. It must go back to 0 whenever the stream is refilled, or the next
    // poll would find nothing to read.
    size_t at = 0;
    bool socketConnected() const override { return true; }
    // Outgoing bytes are dropped, so the requests that BM_FactoryPoll registers need no socket.
    void send(const std::vector<uint8_t>&, int, int) override {}
    size_t socketRead(uint8_t* out, size_t n) override {
        // Hands out at most what is left, and returns 0 once the stream is used up.
        size_t k = std::min(n, stream.size() - at);
        std::copy(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + k), out);
        at += k;
        return k;
    }
};

// A server side that frames r_ok replies with the client's receive stream.
class Framer : public ErlConnect {
public:
    std::vector<uint8_t> out;
    Framer() { _active = true; }
    using ErlConnect::send;
    void send(const std::vector<uint8_t>& bytes, int offset, int count) override {
        // Appends, so successive frames lie back to back in sending order, as they would in a
        // socket's stream.
        out.insert(out.end(), bytes.begin() + offset, bytes.begin() + offset + count);
    }
};

constexpr int kPending = 1000;
constexpr int kFrames = 20;

struct PollSetup {
    std::vector<uint8_t> stream;  // 20 frames, length fields included
    std::vector<std::vector<uint8_t>> frames;  // each after its length field
    // The key state before the first frame. Both poll benchmarks copy it in before every pass.
    ErlConnect::KeyState receive{};
};

// Builds the frames once with a single server connection, so its sending key state runs on from
// one frame to the next. They have to be decoded in this order, starting from receive.
const PollSetup& Frames() {
    static PollSetup s = [] {
        ErlConnect::loadKeyStreamOffsets(std::string(ORVANE_SOURCE_DIR) + "/content/net/keystream.json");
        PollSetup p;
        Framer server;
        server.initChallengeCodes(2002, 1001);
        // 2002 is the code the server sends with, so the client's receive state starts from it.
        // The other code, 1001, seeds the client's send state in BM_FactoryPoll.
        p.receive = ErlConnect::getPK(2002);
        for (int i = 0; i < kFrames; ++i) {
            ConnectCount::getInstance()._number = 50 * i;  // serials 50i + 1 among the pending 1..1000
            ErlKVMessage reply("r_ok");
            reply.addValue("data", std::make_shared<ErlString>("some reply text"));
            ByteBuffer b;
            reply.bytesWrite(b);
            // Marks where this frame begins in the joined output. The slice below starts two bytes
            // later, past the length field.
            size_t from = server.out.size();
            server.sendErl(b, 1, 1, 1, 1);
            p.frames.emplace_back(server.out.begin() + static_cast<std::ptrdiff_t>(from) + 2, server.out.end());
        }
        p.stream = server.out;
        return p;
    }();
    return s;
}

void Ignore(Connect&, const std::any&, NetDef::ReceiveFunState) {}

void BM_FactoryPoll(benchmark::State& state) {
    const PollSetup& setup = Frames();
    auto& m = ConnectManager::manager();
    m.init();
    m.factory->pingDelay = std::numeric_limits<int64_t>::max();
    // The manager and DataAccess are singletons that the live link also uses, so their connections
    // and pending list are set aside here and put back at the end.
    auto saved = m.factory->connectArray;
    auto c = std::make_shared<Fed>();
    // No handshake takes place on this connection, so its flags and send key are set by hand.
    c->_active = true;
    c->_isConnectReady = true;
    c->_sendChallengeCode = ErlConnect::getPK(1001);
    c->portHandler(DataAccess::getInstance());
    m.factory->connectArray = {c};
    auto& access = *DataAccess::getInstance();
    auto savedList = access._list;
    access._list.clear();
    ReceiveFun ignore(&Ignore, "ignore");
    auto pend = [&](int serial) {
        // The next request takes the number after this one, so serial 51 needs the counter at 50.
        ConnectCount::getInstance()._number = serial - 1;
        access.access(nullptr, std::make_shared<ErlKVMessage>("ask"), ignore, {}, NetDef::SendType::SendNormal);
    };
    for (int i = 1; i <= kPending; ++i) pend(i);
    for (auto _ : state) {
        state.PauseTiming();
        // Adds one request for each of the 20 replies: serials 1, 51 and so on up to 951. The list
        // should grow from 1,000 to 1,020 before a poll and return to 1,000 once the replies are
        // matched, which is what the check after the loop tests.
        for (int i = 0; i < kFrames; ++i) pend(50 * i + 1);
        c->stream = setup.stream;
        c->at = 0;
        c->length = 0;
        // The same encrypted bytes are replayed in each pass, so the key state must return to
        // where the first frame expects it. Otherwise only the first pass would decode.
        c->_receiveChallengeCode = setup.receive;
        state.ResumeTiming();
        m.factory->run();
    }
    if (access._list.size() != static_cast<size_t>(kPending)) state.SkipWithError("replies were not matched");
    access._list = savedList;
    m.factory->connectArray = saved;
}

class Sink : public PortHandler {
public:
    int got = 0;
    void erlReceive(Connect&, std::shared_ptr<ErlKVMessage>) override { ++got; }
};

void BM_ParseFrames(benchmark::State& state) {
    const PollSetup& setup = Frames();
    ErlConnect c;
    auto sink = std::make_shared<Sink>();
    c.portHandler(sink);
    for (auto _ : state) {
        state.PauseTiming();
        c._receiveChallengeCode = setup.receive;
        // The buffers are built anew while the timer is paused, so copying the frames does not
        // count against parseMessage.
        std::vector<ByteBuffer> frames;
        for (auto& f : setup.frames) frames.emplace_back(f);
        state.ResumeTiming();
        for (auto& f : frames) c.parseMessage(f);
    }
    // Every pass must deliver all 20 messages, so 100 passes must leave got at 2,000.
    if (sink->got != static_cast<int>(state.iterations()) * kFrames) state.SkipWithError("a frame did not decode");
}

}  // namespace

// The fixed iteration count and manual timing become part of the reported name, as in
// BM_OursEcho/iterations:3/manual_time. Changing either here means changing the names in main as
// well.
BENCHMARK(BM_OursEcho)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerEcho)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursRoundTrip)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRoundTrip)->Iterations(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FactoryPoll)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ParseFrames)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("10,000 echo, 100 in flight", "BM_OursEcho/iterations:3/manual_time", "BM_PeerEcho/iterations:3/manual_time",
                        "escript client");
    if (!oursRtt.empty() && !rawRtt.empty()) {
        double o = Median(oursRtt), r = Median(rawRtt);
        // Peer time over ours, as in the other ratios: 20,000 ns raw against 25,000 ns ours prints
        // 0.8.
        std::printf("ratio %-34s %.3g  (TcpSocket rawecho %.0f ns / ours %.0f ns, medians)\n", "echo round trip", r / o, r, o);
    }
    reporter.PrintRatio("poll of 20 frames, 1,000 pending", "BM_FactoryPoll", "BM_ParseFrames", "parseMessage");
    benchmark::Shutdown();
    // The object behind Servers() is never deleted, so the two servers are destroyed explicitly
    // here.
    Servers().server.reset();
    Servers().raw.reset();
}
