// Downloads 1,000 files of 16 KiB and 5 files of 200 MiB from a local nginx with 5 workers,
// beside `curl --parallel --parallel-max 5` fetching the same files in the same run; and the
// MD5 verification rate beside md5sum. Ratios above 1 mean faster than the peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <thread>

#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/DownloadManager.h"
#include "Root/sdk/Utils/VornUtils.h"
#include "apps/devserver/Nginx.h"
#include "bench/BenchSupport.h"

namespace fs = std::filesystem;
using namespace VornSpace;

namespace {

// names, md5s and sizes run in parallel: index i describes the same file in all three.
struct FileSet {
    std::string folder;  // under the content root
    std::vector<std::string> names;
    std::vector<std::string> md5s;
    std::vector<int64_t> sizes;
};

struct World {
    fs::path base;
    fs::path content;
    std::unique_ptr<DevServer::Nginx> nginx;
    FileSet small, big;
    bool ok = false;
};

// Creates the files, their checksums and the server on the first call and keeps them for the whole
// run. The benchmarks reach it before their timed loops, so writing and hashing about 1 GiB of
// data is not measured.
World& TheWorld() {
    static World w = [] {
        World w;
        // The process id in the folder name keeps two simultaneous runs from sharing files.
        w.base = fs::temp_directory_path() / ("bench-download-" + std::to_string(::getpid()));
        w.content = w.base / "content";
        auto make = [&](FileSet& set, const std::string& folder, int count, size_t size) {
            set.folder = folder;
            fs::create_directories(w.content / folder);
            for (int i = 0; i < count; ++i) {
                std::string name = "f" + std::to_string(i) + ".bin";
                fs::path p = w.content / folder / name;
                // The seed differs for every file: the small set uses 1000 to 1999 and the big set
                // 5 to 9.
                OrvaneBench::WriteNoiseFile(p, size, static_cast<uint32_t>(i + count));
                set.names.push_back(name);
                set.md5s.push_back(VornUtils::GetMD5HashFromFile(p.string(), false));
                set.sizes.push_back(static_cast<int64_t>(size));
            }
        };
        make(w.small, "small", 1000, 16 * 1024);
        make(w.big, "big", 5, 200u * 1024 * 1024);
        std::string nginx = OrvaneBench::FindNginx();
        // Without nginx the files and checksums still exist and ok stays false: the download
        // benchmarks skip themselves, while the MD5 benchmark needs only the files.
        if (nginx.empty()) return w;
        w.nginx = std::make_unique<DevServer::Nginx>(nginx, w.content.string());
        w.ok = w.nginx->Start();
        return w;
    }();
    return w;
}

// Our downloader, polled as the SDK's HTTP client polls it; returns wall seconds.
double RunOurs(const World& w, const FileSet& set, const fs::path& out) {
    // Starts from an empty folder, so files left by the previous iteration cannot stand in for
    // downloads.
    fs::remove_all(out);
    fs::create_directories(out);
    std::vector<std::shared_ptr<DownloadBean>> beans;
    for (size_t i = 0; i < set.names.size(); ++i)
        beans.push_back(std::make_shared<DownloadBean>(w.nginx->BaseUrl() + "/" + set.folder + "/" + set.names[i],
                                                       (out / set.names[i]).string(), set.md5s[i], set.names[i],
                                                       set.sizes[i], 3));
    bool failed = false;
    auto task = std::make_shared<DownloadTask>(
        "", out.string(), beans, [](const std::string&) {}, [](int64_t, int64_t, int64_t, int64_t, int64_t) {},
        [&](const std::string&) { failed = true; }, nullptr, 5);
    // The beans and the task are prepared before the clock starts.
    auto start = std::chrono::steady_clock::now();
    {
        // The inner scope destroys the manager before the elapsed time is read, so its teardown
        // counts toward our time.
        DownloadManager manager;
        manager.Download(task);
        // Waits for any of the three end states. Sleeping 500 microseconds between polls can add
        // about that much to the measured time.
        while (!task->IsSuc() && !task->IsError() && !task->IsWebException())
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    double s = OrvaneBench::SecondsSince(start);
    // Anything but success throws, so the time of an incomplete download never enters the ratio.
    if (!task->IsSuc()) throw std::runtime_error("download failed: " + task->GetMsg());
    return s;
}

// Fetches the set with a single curl process. The list of URLs and targets is written before the
// clock starts, while starting the shell and curl is timed.
double RunCurl(const World& w, const FileSet& set, const fs::path& out) {
    fs::remove_all(out);
    fs::create_directories(out);
    fs::path config = w.base / "curl.conf";
    {
        // The scope closes the stream, which flushes the list to disk before curl reads it.
        std::ofstream c(config);
        for (const auto& name : set.names)
            c << "url = \"" << w.nginx->BaseUrl() << "/" << set.folder << "/" << name << "\"\noutput = \""
              << (out / name).string() << "\"\n";
    }
    // -f turns an HTTP error status into a failing exit code; without it an error page would be
    // saved as if it were the file.
    std::string cmd = "curl --parallel --parallel-max 5 --no-progress-meter -s -f -K '" + config.string() + "'";
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    double s = OrvaneBench::SecondsSince(start);
    if (rc != 0) throw std::runtime_error("curl failed");
    return s;
}

// Runs both downloaders in turn within each iteration, so that changes in machine load affect
// both. Only our time becomes the benchmark's time; curl's appears in the counters.
void Compare(benchmark::State& state, const FileSet& set, const char* tag) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("nginx is not available");
        return;
    }
    double ours = 0, curl = 0;
    int64_t bytes = 0;
    for (int64_t s : set.sizes) bytes += s;
    for (auto _ : state) {
        double o = RunOurs(w, set, w.base / (std::string("ours-") + tag));
        double c = RunCurl(w, set, w.base / (std::string("curl-") + tag));
        state.SetIterationTime(o);
        ours += o;
        curl += c;
    }
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["curl_s"] = curl / state.iterations();
    // A ratio of summed times, not a mean of ratios: 6 s for curl against 5 s for ours gives 1.2.
    state.counters["ratio_vs_curl"] = curl / ours;  // >= 0.9 is the aim
    state.SetBytesProcessed(bytes * state.iterations());
    // Removes the outputs at once, because the big set leaves about 1000 MiB from each downloader.
    fs::remove_all(w.base / (std::string("ours-") + tag));
    fs::remove_all(w.base / (std::string("curl-") + tag));
}

void BM_Download_1000x16KiB(benchmark::State& state) { Compare(state, TheWorld().small, "small"); }
void BM_Download_5x200MiB(benchmark::State& state) { Compare(state, TheWorld().big, "big"); }

void BM_Md5Verify_5x200MiB(benchmark::State& state) {
    World& w = TheWorld();
    std::string files;
    // Each path is quoted and preceded by a space, so the list can be appended directly to the
    // md5sum command.
    for (const auto& name : w.big.names) files += " '" + (w.content / w.big.folder / name).string() + "'";
    double ours = 0, peer = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        for (const auto& name : w.big.names)
            benchmark::DoNotOptimize(VornUtils::GetMD5HashFromFile((w.content / w.big.folder / name).string(), false));
        double o = OrvaneBench::SecondsSince(start);
        start = std::chrono::steady_clock::now();
        if (std::system(("md5sum" + files + " > /dev/null").c_str()) != 0) state.SkipWithError("md5sum failed");
        double p = OrvaneBench::SecondsSince(start);
        state.SetIterationTime(o);
        ours += o;
        peer += p;
    }
    // 1000 is the size of the big set in MiB, 5 files of 200. Two iterations in 4 s in total give
    // 500 MiB/s. The constant has to follow any change to the set made in TheWorld.
    state.counters["ours_MiB_per_s"] = 1000.0 * state.iterations() / ours;
    state.counters["md5sum_MiB_per_s"] = 1000.0 * state.iterations() / peer;
    state.counters["ratio_vs_md5sum"] = peer / ours;
    state.SetBytesProcessed(int64_t{5} * 200 * 1024 * 1024 * state.iterations());
}

}  // namespace

// Iteration counts are fixed, so the library does not repeat these large transfers until its own
// minimum time is reached.
BENCHMARK(BM_Download_1000x16KiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Download_5x200MiB)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Md5Verify_5x200MiB)->UseManualTime()->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Log::EnableLog(false);  // the workers' info lines would only measure the console
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    World& w = TheWorld();
    // The server is stopped before its content folder is deleted. The pointer is null when no
    // nginx was found.
    if (w.nginx) w.nginx->Stop();
    fs::remove_all(w.base);
    return 0;
}
