#pragma once
// Shared by the benchmark programs: a reporter that keeps each benchmark's time per iteration, so a
// program can print ours-against-peer ratios after the runs.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace OrvaneBench {

// A file of `size` pseudo-random bytes (xorshift from `seed`), written in 256 KiB blocks.
inline void WriteNoiseFile(const std::filesystem::path& file, size_t size, uint32_t seed) {
    std::vector<uint32_t> block(1 << 16);
    std::ofstream out(file, std::ios::binary);
    uint32_t x = 2463534242u ^ (seed * 2654435761u);
    for (size_t written = 0; written < size;) {
        for (auto& w : block) {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            w = x;
        }
        size_t n = std::min(size - written, block.size() * sizeof(uint32_t));
        out.write(reinterpret_cast<const char*>(block.data()), static_cast<std::streamsize>(n));
        written += n;
    }
}

// Wall seconds since `since`.
inline double SecondsSince(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// The nginx binary of this machine, or empty when there is none.
inline std::string FindNginx() {
    for (const char* p : {"/usr/sbin/nginx", "/usr/local/sbin/nginx", "/usr/bin/nginx"})
        if (std::filesystem::exists(p)) return p;
    return {};
}

class RatioReporter : public benchmark::ConsoleReporter {
public:
    std::map<std::string, double> ns;  // benchmark name -> real ns per iteration

    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            if (r.run_type == Run::RT_Iteration && r.iterations > 0)
                ns[r.benchmark_name()] = r.real_accumulated_time * 1e9 / static_cast<double>(r.iterations);
        ConsoleReporter::ReportRuns(runs);
    }

    bool Has(const std::string& name) const { return ns.count(name) != 0; }

    // "ratio <label> <peer/ours>  (<peerName> N ns / <oursName> N ns)"; above 1 means ours is faster.
    void PrintRatio(const char* label, const std::string& ours, const std::string& peer, const char* peerName = "peer",
                    const char* oursName = "ours", int width = 34) const {
        if (!Has(ours) || !Has(peer)) return;
        double o = ns.at(ours), p = ns.at(peer);
        std::printf("ratio %-*s %.3g  (%s %.0f ns / %s %.0f ns)\n", width, label, p / o, peerName, p, oursName, o);
    }
};

}  // namespace OrvaneBench
