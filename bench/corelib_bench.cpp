// Core foundation measurements. Allocations are counted with a replaced global operator new,
// so "allocs/call" shows what a call costs the heap in steady state.
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <new>
#include <stdexcept>
#include <thread>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Containers/ConcurrentQueue.h"
#include "OrvaneEngineCore/Events/MessageCenter.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimerManager.h"

#include "bench/CountingAllocator.h"

using OrvaneBench::g_allocs;

using namespace OrvaneEngineCore;

namespace {

// Takes each line without any output, so the log benchmarks measure the cost of producing a line
// and not of writing it.
struct NullSink : LoggerUtility {
    void Debug(const std::string& m) override { benchmark::DoNotOptimize(m.data()); }
    void Info(const std::string& m) override { benchmark::DoNotOptimize(m.data()); }
    void Warning(const std::string& m) override { benchmark::DoNotOptimize(m.data()); }
    void Error(const std::string& m) override { benchmark::DoNotOptimize(m.data()); }
};

// Its text of 64 characters is too long for the in-object buffer of the common std::string
// implementations, so a call to ToString would show up in the allocation count.
struct Costly {
    std::string ToString() const { return std::string(64, 'x'); }
};

// Reports the allocations since before, divided by the number of iterations: 3000 over 1000
// iterations gives 3. The caller must read before after its setup and right ahead of the loop, or
// the setup is counted too.
void AllocsPerCall(benchmark::State& state, uint64_t before) {
    state.counters["allocs/call"] =
        benchmark::Counter(static_cast<double>(g_allocs.load() - before), benchmark::Counter::kAvgIterations);
}

// A Debug call while the level is Error: the level test comes before any text.
void BM_CoreLogSilent(benchmark::State& state) {
    Log::Init(std::make_shared<NullSink>());
    Log::Level = Log::LogLevel::Error;
    Costly value;
    const uint64_t before = g_allocs.load();
    for (auto _ : state) Log::Debug("position ", 42, " of ", value);
    AllocsPerCall(state, before);
    // Log state is global, so it is put back to off with no sink before the next benchmark runs.
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);
}
BENCHMARK(BM_CoreLogSilent);

// Kept out of line so that the warm-up call and the measured loop log from the same call site. The
// clobber after Log::Info also stops that call from becoming a tail call, which would remove this
// frame from the stack.
[[gnu::noinline]] void EmitOne() {
    Log::Info("position ", 42, " of ", 3.5);
    benchmark::ClobberMemory();
}

// An emitted line: text, the caller's stack with file and line (symbolised, then cached).
void BM_CoreLogEmitted(benchmark::State& state) {
    Log::Init(std::make_shared<NullSink>());
    Log::Level = Log::LogLevel::All;
    EmitOne();  // the first line loads the debug information
    const uint64_t before = g_allocs.load();
    for (auto _ : state) EmitOne();
    AllocsPerCall(state, before);
    Log::Level = Log::LogLevel::Off;
    Log::Init(nullptr);
}
BENCHMARK(BM_CoreLogEmitted);

// Four producers hand items to one consumer: ConcurrentQueue's batch switch against a
// std::mutex + std::deque queue popped item by item; the ratio is printed after the runs.
template <typename Push, typename DrainAll>
double HandOffSeconds(int producers, int perProducer, Push push, DrainAll drain) {
    // The two flags form a start gate: each producer reports ready and spins until go, so creating
    // the threads is not part of the measured time.
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    // p is captured by value, since the loop may already have changed it when the thread reads it.
    for (int p = 0; p < producers; ++p)
        threads.emplace_back([&, p] {
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            // Values do not overlap between producers: with 50000 items each, producer 2 pushes
            // 100000 to 149999.
            for (int i = 0; i < perProducer; ++i) push(p * perProducer + i);
        });
    while (ready.load() < producers) std::this_thread::yield();
    // The clock is read before the gate opens; read afterwards, it could miss the first pushes.
    auto start = std::chrono::steady_clock::now();
    go.store(true);
    // Widened before the multiplication, so large counts do not overflow int.
    int64_t total = static_cast<int64_t>(producers) * perProducer, got = 0;
    while (got < total) {
        // drain must return exactly the number of items it took, with 0 for an empty queue. The
        // loop ends only when the sum reaches total, so a lost item would keep it running forever.
        int n = drain();
        if (n == 0) std::this_thread::yield();
        got += n;
    }
    // Taken before the joins, so thread shutdown is not timed. The joins must still come before
    // the return, as the threads refer to locals of this function.
    auto end = std::chrono::steady_clock::now();
    for (auto& t : threads) t.join();
    return std::chrono::duration<double>(end - start).count();
}

constexpr int kProducers = 4, kPerProducer = 50000;

void BM_QueueHandOff_ConcurrentQueue(benchmark::State& state) {
    for (auto _ : state) {
        ConcurrentQueue<int> cq;
        state.SetIterationTime(HandOffSeconds(
            kProducers, kPerProducer, [&](int v) { cq.Enqueue(v); },
            [&] {
                auto& batch = cq.Switch();
                // The size is read before clear() because HandOffSeconds counts its progress by
                // it.
                int n = static_cast<int>(batch.size());
                for (int v : batch) benchmark::DoNotOptimize(v);
                batch.clear();
                return n;
            }));
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kPerProducer);
}
// With manual time the reported figure is the value given to SetIterationTime, so building the
// queue and the threads is left out. It also appends /manual_time to the benchmark's name, which
// main has to include in its lookup.
BENCHMARK(BM_QueueHandOff_ConcurrentQueue)->Unit(benchmark::kMillisecond)->UseManualTime();

void BM_QueueHandOff_MutexDeque(benchmark::State& state) {
    for (auto _ : state) {
        std::mutex m;
        std::deque<int> dq;
        state.SetIterationTime(HandOffSeconds(
            kProducers, kPerProducer,
            [&](int v) {
                std::lock_guard<std::mutex> g(m);
                dq.push_back(v);
            },
            [&] {
                // The consumer takes the lock once for each item, and also for each look at an
                // empty queue, competing with all four producers every time.
                std::lock_guard<std::mutex> g(m);
                if (dq.empty()) return 0;
                benchmark::DoNotOptimize(dq.front());
                dq.pop_front();
                return 1;
            }));
    }
    state.SetItemsProcessed(state.iterations() * kProducers * kPerProducer);
}
BENCHMARK(BM_QueueHandOff_MutexDeque)->Unit(benchmark::kMillisecond)->UseManualTime();

struct Receiver {
    int hits = 0;
    void On(MessageArgs&) { ++hits; }
};

void BM_MessageCenterSend10Handlers(benchmark::State& state) {
    MessageCenter hub;
    std::vector<Receiver> receivers(10);
    // The listeners hold pointers into the vector, so it must not grow or be destroyed while
    // messages are being sent.
    for (auto& r : receivers) hub.AddListener(7, MessageEventParams(&r, &Receiver::On, "Receiver::On"));
    MessageArgs args{std::any(1)};
    // Sent once before counting, so that one-time allocations of a first send do not appear in
    // allocs/call.
    hub.SendMessage(7, args);  // steady state
    const uint64_t before = g_allocs.load();
    for (auto _ : state) hub.SendMessage(7, args);
    AllocsPerCall(state, before);
    benchmark::DoNotOptimize(receivers[9].hits);
}
BENCHMARK(BM_MessageCenterSend10Handlers);

// Time stands still at 100, so timers with an interval of 0 stay due however often Update runs.
struct StillClock : IGetTime {
    float t = 100;
    float GetTime() override { return t; }
    float GetUnscaledTime() override { return t; }
};

// 1,000 repeating timers, all due at every update: each runs and is re-armed in place.
void BM_TimerManagerUpdate1000(benchmark::State& state) {
    TimerManager::Init(std::make_shared<StillClock>());
    std::vector<Receiver> receivers(1000);
    for (auto& r : receivers)
        TimerManager::AddTimer(0.0f, Action(&r, "tick", [&r] { ++r.hits; }), false, false);
    TimerManager::Update();  // steady state
    const uint64_t before = g_allocs.load();
    for (auto _ : state) TimerManager::Update();
    AllocsPerCall(state, before);
    // The manager is static and its actions refer to receivers, so the timers are dropped while
    // that vector still exists.
    TimerManager::Dispose();
}
BENCHMARK(BM_TimerManagerUpdate1000);

// Constructing one of the core's errors: the stack is stored as addresses, not symbolised,
// beside a plain std::runtime_error as the baseline.
void BM_CoreErrorConstruct(benchmark::State& state) {
    // The error is built and destroyed but not thrown, so neither side includes the cost of
    // unwinding.
    for (auto _ : state) {
        ArgumentException e("bad row");
        benchmark::DoNotOptimize(&e);
    }
}
BENCHMARK(BM_CoreErrorConstruct);

void BM_PlainErrorConstruct(benchmark::State& state) {
    for (auto _ : state) {
        std::runtime_error e("bad row");
        benchmark::DoNotOptimize(&e);
    }
}
BENCHMARK(BM_PlainErrorConstruct);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    // Names must match the registered ones exactly, including the suffix that manual timing adds.
    reporter.PrintRatio("ConcurrentQueue vs mutex+deque (4 producers)", "BM_QueueHandOff_ConcurrentQueue/manual_time",
                        "BM_QueueHandOff_MutexDeque/manual_time", "mutex+deque");
    reporter.PrintRatio("core error vs std::runtime_error (construct)", "BM_CoreErrorConstruct", "BM_PlainErrorConstruct",
                        "runtime_error");
    benchmark::Shutdown();
    return 0;
}
