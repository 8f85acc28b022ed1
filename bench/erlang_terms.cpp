// A 60 KB payload of mixed nested terms (records of atoms, integers, lists, strings, tuples),
// decoded by natureAnalyse and encoded by the writer forms, beside the Erlang runtime's own
// binary_to_term and term_to_binary on the same term (timed by the escript peer in this run).
// ratio = peer time / our time: above 1 we are faster.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneClient/Net/ErlTerms.h"
#include "OrvaneClient/Net/OrvaneCoreByteKit.h"
#include "bench/BenchSupport.h"

using namespace OrvaneClient;

namespace {

struct Peer {
    std::vector<uint8_t> payload;
    double decodeNs = 0;
    double encodeNs = 0;
    bool ok = false;
};

Peer PeerOnce() {
    Peer p;
    std::string cmd = "escript '" + std::string(ORVANE_SOURCE_DIR) + "/tests/peers/erl_peer.escript' bench 300 2>/dev/null";
    FILE* f = ::popen(cmd.c_str(), "r");
    if (!f) return p;
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    if (::pclose(f) != 0) return p;
    std::istringstream in(out);
    std::string hex, key;
    in >> hex >> key >> p.decodeNs >> key >> p.encodeNs;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) p.payload.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    p.ok = !p.payload.empty() && p.decodeNs > 0;
    return p;
}

// The peer's times are the medians of three escript runs, as ours are medians of repetitions:
// the machine's load moves single runs by half their time.
const Peer& PeerRun() {
    static Peer peer = [] {
        std::vector<Peer> runs;
        for (int i = 0; i < 3; ++i) {
            Peer p = PeerOnce();
            if (!p.ok) return p;
            runs.push_back(std::move(p));
        }
        auto median = [&](double Peer::*field) {
            std::vector<double> v;
            for (auto& r : runs) v.push_back(r.*field);
            std::sort(v.begin(), v.end());
            return v[v.size() / 2];
        };
        Peer p = runs.front();
        p.decodeNs = median(&Peer::decodeNs);
        p.encodeNs = median(&Peer::encodeNs);
        return p;
    }();
    return peer;
}

// Keeps the median of the repetitions as each benchmark's time.
struct MedianReporter : OrvaneBench::RatioReporter {
    void ReportRuns(const std::vector<Run>& runs) override {
        RatioReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median" && r.iterations > 0)
                ns[r.run_name.function_name] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
    }
};

template <typename F>
void Timed(benchmark::State& state, double peerNs, F&& step) {
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) step();
    double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count() /
                static_cast<double>(state.iterations());
    state.counters["peer_ns"] = peerNs;
    state.counters["ours_ns"] = ns;
    state.counters["ratio"] = peerNs / ns;
}

void BM_DecodeVsBinaryToTerm(benchmark::State& state) {
    const Peer& peer = PeerRun();
    if (!peer.ok) {
        state.SkipWithError("escript peer missing");
        return;
    }
    state.SetBytesProcessed(0);
    OrvaneEngineCore::ByteBuffer b(peer.payload);
    Timed(state, peer.decodeNs, [&] {
        b.position(0);
        benchmark::DoNotOptimize(OrvaneCoreByteKit::natureAnalyse(b));
    });
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * peer.payload.size()));
}

void BM_EncodeVsTermToBinary(benchmark::State& state) {
    const Peer& peer = PeerRun();
    if (!peer.ok) {
        state.SkipWithError("escript peer missing");
        return;
    }
    OrvaneEngineCore::ByteBuffer in(peer.payload);
    ErlTypePtr term = OrvaneCoreByteKit::natureAnalyse(in);
    OrvaneEngineCore::ByteBuffer out(static_cast<int>(peer.payload.size() * 2));
    Timed(state, peer.encodeNs, [&] {
        out.clear();
        term->bytesWrite(out);
        benchmark::DoNotOptimize(out.top());
    });
}

}  // namespace

BENCHMARK(BM_DecodeVsBinaryToTerm)->Unit(benchmark::kMicrosecond)->Repetitions(5);
BENCHMARK(BM_EncodeVsTermToBinary)->Unit(benchmark::kMicrosecond)->Repetitions(5);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    MedianReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The peer's times come from the escript, measured in this run before ours; ours are medians.
    const Peer& peer = PeerRun();
    auto ratio = [&](const char* label, const char* ours, double peerNs, const char* peerName) {
        if (!peer.ok || !reporter.Has(ours)) return;
        double o = reporter.ns.at(ours);
        std::printf("ratio %-34s %.3g  (%s %.0f ns / ours %.0f ns)\n", label, peerNs / o, peerName, peerNs, o);
    };
    std::printf("\n");
    ratio("decode 60 KB mixed terms", "BM_DecodeVsBinaryToTerm", peer.decodeNs, "binary_to_term");
    ratio("encode 60 KB mixed terms", "BM_EncodeVsTermToBinary", peer.encodeNs, "term_to_binary");
    benchmark::Shutdown();
}
