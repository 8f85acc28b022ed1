// sendErl and parseMessage of a 200-byte and a 60 KB message, beside a baseline that only
// copies the bytes, takes zlib's adler32 and XORs them with a fixed block (ratio = baseline
// time / our time, above 1 we are faster), and the key-stream XOR rate of encryptionCode.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <vector>

#include "OrvaneClient/Net/ErlConnect.h"
#include "OrvaneClient/Net/ErlString.h"
#include "bench/BenchSupport.h"

using namespace OrvaneClient;
using OrvaneEngineCore::ByteBuffer;

namespace {

// Stands in for a connection without a socket: frames that sendErl passes to the three-argument
// send land in last. The using-declaration keeps the base class's other send overloads visible,
// which the override would otherwise hide.
struct Loopback : ErlConnect {
    Loopback() { _active = true; }
    using ErlConnect::send;
    std::vector<uint8_t> last;
    void send(const std::vector<uint8_t>& bytes, int offset, int count) override {
        // Replaces the former contents, so last holds just the latest send. BM_SendAndParse
        // therefore has to consume each frame before it sends the next.
        last.assign(bytes.begin() + offset, bytes.begin() + offset + count);
    }
};

struct Sink : PortHandler {
    size_t received = 0;
    void erlReceive(Connect&, std::shared_ptr<ErlKVMessage>) override { ++received; }
};

// The text takes bytes - 16 characters, so 200 gives 184. The argument must be at least 16,
// because the unsigned subtraction would wrap below that.
ByteBuffer Message(size_t bytes) {
    ErlKVMessage m("bench");
    m.addValue("t", std::make_shared<ErlString>(std::string(bytes - 16, 'b')));
    ByteBuffer b;
    m.bytesWrite(b);
    return b;
}

void BM_Baseline(benchmark::State& state) {
    std::vector<uint8_t> data = Message(static_cast<size_t>(state.range(0))).toArray();
    std::vector<uint8_t> copy(data.size());
    uint8_t block[32];
    // The cast keeps the low eight bits: i = 7 gives 270, stored as 14.
    for (int i = 0; i < 32; ++i) block[i] = static_cast<uint8_t>(i * 37 + 11);
    for (auto _ : state) {
        std::memcpy(copy.data(), data.data(), data.size());
        uLong a = adler32(1, copy.data(), static_cast<uInt>(copy.size()));
        // The mask repeats the 32-byte block, so byte 33 uses block[1]. The memcpy at the top of
        // the loop restores the plain bytes for each pass.
        for (size_t i = 0; i < copy.size(); ++i) copy[i] ^= block[i & 31];
        benchmark::DoNotOptimize(a);
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(data.size()));
}

void BM_SendAndParse(benchmark::State& state) {
    ErlConnect::loadKeyStreamOffsets(std::string(ORVANE_SOURCE_DIR) + "/content/net/keystream.json");
    Loopback client, server;
    // The codes are mirrored because one side's sending stream has to be the other's receiving
    // stream.
    client.initChallengeCodes(1, 2);
    server.initChallengeCodes(2, 1);
    auto sink = std::make_shared<Sink>();
    server.portHandler(sink);
    ByteBuffer message = Message(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        client.sendErl(message, 1, 1, 1, 1);
        // Skips the two-byte length field, since parseMessage takes the frame after it. This copy
        // is part of the measured time.
        ByteBuffer frame(std::vector<uint8_t>(client.last.begin() + 2, client.last.end()));
        server.parseMessage(frame);
    }
    // Each sent frame must reach the sink once. Without this check, frames that were dropped early
    // would show up as a fast result.
    if (static_cast<int64_t>(sink->received) != state.iterations()) state.SkipWithError("a frame did not decode");
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * message.length());
}

void BM_KeyStreamXor(benchmark::State& state) {
    ErlConnect::loadKeyStreamOffsets(std::string(ORVANE_SOURCE_DIR) + "/content/net/keystream.json");
    ErlConnect c;
    auto key = ErlConnect::getPK(12345);
    ByteBuffer data(std::vector<uint8_t>(static_cast<size_t>(state.range(0)), 0x5A));
    for (auto _ : state) benchmark::DoNotOptimize(c.encryptionCode(data, key));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}

}  // namespace

// 60 * 1024 is 61440, and the argument becomes part of the reported name. The names passed to
// PrintRatio in main must change along with these arguments.
BENCHMARK(BM_SendAndParse)->Arg(200)->Arg(60 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Baseline)->Arg(200)->Arg(60 * 1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KeyStreamXor)->Arg(200)->Arg(60 * 1024)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("sendErl + parseMessage, 200 B", "BM_SendAndParse/200", "BM_Baseline/200", "baseline");
    reporter.PrintRatio("sendErl + parseMessage, 60 KB", "BM_SendAndParse/61440", "BM_Baseline/61440", "baseline");
    reporter.PrintRatio("key-stream XOR vs copy+adler+XOR, 60 KB", "BM_KeyStreamXor/61440", "BM_Baseline/61440", "baseline");
    benchmark::Shutdown();
}
