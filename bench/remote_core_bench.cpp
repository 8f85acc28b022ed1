// Remote-package core measurements: snapshot enumeration, pooled transfer buffers and quota asks.
// Allocations are counted with a replaced global operator new, so "allocs/call" shows what a call
// costs the heap in steady state.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "Remotepackage/Base/SafeOperateDict.h"
#include "Remotepackage/Base/SafeOperateList.h"
#include "Remotepackage/Base/SimpleObjectPool.h"
#include "Remotepackage/Download/SpeedLimiter.h"

#include "bench/CountingAllocator.h"

using OrvaneBench::g_allocs;

using namespace Remotepackage;

namespace {

constexpr int kItems = 100;
constexpr std::size_t kBuffer = 1 << 20;

void AllocsPerCall(benchmark::State& state, uint64_t before) {
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}

// A loop over a 100-item list: the copy comes from the warm global pool.
void BM_SnapshotLoop_SafeOperateList(benchmark::State& state) {
    SafeOperateList<int> list;
    for (int i = 0; i < kItems; ++i) list.Add(i);
    for (int x : list) benchmark::DoNotOptimize(x);  // warms the pool
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        int64_t sum = 0;
        for (int x : list) sum += x;
        benchmark::DoNotOptimize(sum);
    }
    AllocsPerCall(state, before);
}
BENCHMARK(BM_SnapshotLoop_SafeOperateList);

// The plain way: a fresh vector copied under a mutex.
void BM_SnapshotLoop_MutexVector(benchmark::State& state) {
    std::mutex lock;
    std::vector<int> items;
    for (int i = 0; i < kItems; ++i) items.push_back(i);
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        std::vector<int> copy;
        {
            std::lock_guard<std::mutex> l(lock);
            copy = items;
        }
        int64_t sum = 0;
        for (int x : copy) sum += x;
        benchmark::DoNotOptimize(sum);
    }
    AllocsPerCall(state, before);
}
BENCHMARK(BM_SnapshotLoop_MutexVector);

// The map's copy keeps its nodes between loops too.
void BM_SnapshotLoop_SafeOperateDict(benchmark::State& state) {
    SafeOperateDict<int, int> dict;
    for (int i = 0; i < kItems; ++i) dict.Add(i, i);
    for (const auto& entry : dict) benchmark::DoNotOptimize(entry.second);
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        int64_t sum = 0;
        for (const auto& [key, value] : dict) sum += value;
        benchmark::DoNotOptimize(sum);
    }
    AllocsPerCall(state, before);
}
BENCHMARK(BM_SnapshotLoop_SafeOperateDict);

void BM_Buffer_PoolSpwanRecycle(benchmark::State& state) {
    SimpleObjectPool<std::vector<uint8_t>> pool(1, [] { return std::make_shared<std::vector<uint8_t>>(kBuffer); });
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        auto buffer = pool.Spwan();
        (*buffer)[0] = 1;
        benchmark::DoNotOptimize(buffer->data());
        pool.Recycle(buffer);
    }
    AllocsPerCall(state, before);
}
BENCHMARK(BM_Buffer_PoolSpwanRecycle);

void BM_Buffer_MakeShared(benchmark::State& state) {
    const uint64_t before = g_allocs.load();
    for (auto _ : state) {
        auto buffer = std::make_shared<std::vector<uint8_t>>(kBuffer);
        (*buffer)[0] = 1;
        benchmark::DoNotOptimize(buffer->data());
    }
    AllocsPerCall(state, before);
}
BENCHMARK(BM_Buffer_MakeShared);

struct QuotaMember : ISpeedRestricted {
    int32_t Speed() const override { return std::numeric_limits<int32_t>::max(); }
    int32_t BufferLength() const override { return static_cast<int32_t>(kBuffer); }
    std::shared_ptr<SpeedLimiter> SpeedLimit() const override { return nullptr; }
    void SpeedLimit(const std::shared_ptr<SpeedLimiter>&) override {}
};

// One limiter in a parent, 16 members joined up front (a thread's setup would race the others').
struct QuotaTree {
    std::shared_ptr<SpeedLimiter> parent = std::make_shared<SpeedLimiter>();
    std::shared_ptr<SpeedLimiter> limiter = std::make_shared<SpeedLimiter>();
    std::vector<std::shared_ptr<QuotaMember>> members;
    QuotaTree() {
        parent->Speed(1'000'000'000);
        limiter->Speed(500'000'000);
        limiter->SpeedLimit(parent);
        for (int i = 0; i < 16; ++i) {
            members.push_back(std::make_shared<QuotaMember>());
            limiter->AddSpeedRestricted(members.back());
        }
    }
};
QuotaTree& Tree() {
    static QuotaTree tree;
    return tree;
}

// A grant and the give-back of what a short read left, through two levels. With 16 threads the
// time shown is the wall time over all threads' pairs together.
void BM_QuotaPair(benchmark::State& state) {
    auto& tree = Tree();
    const ISpeedRestricted* member = tree.members[static_cast<std::size_t>(state.thread_index())].get();
    for (auto _ : state) {
        int32_t grant = tree.limiter->GetQuota(member, std::numeric_limits<int32_t>::max());
        tree.limiter->ReturnQuota(member, grant - grant / 2);
        benchmark::DoNotOptimize(grant);
    }
}
BENCHMARK(BM_QuotaPair)->Threads(1)->Threads(16)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    (void)Tree();
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("snapshot loop, 100 items: list vs mutex+vector", "BM_SnapshotLoop_SafeOperateList",
                        "BM_SnapshotLoop_MutexVector", "mutex+vector");
    reporter.PrintRatio("1 MiB buffer: pool vs make_shared", "BM_Buffer_PoolSpwanRecycle", "BM_Buffer_MakeShared",
                        "make_shared");
    // Above 1: a pair costs that many times more with 16 contending threads than alone.
    reporter.PrintRatio("quota pair: 16 threads over 1 thread", "BM_QuotaPair/real_time/threads:1",
                        "BM_QuotaPair/real_time/threads:16", "16 threads", "1 thread");
    benchmark::Shutdown();
    return 0;
}
