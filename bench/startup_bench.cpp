// Process start to the hand-off (`player --fast --until handoff`) on loopback: the dev server as
// back end, nginx serving a hot version of 200 files and 6 MiB (the sample code bundle among
// them); beside `curl --parallel --parallel-max 5` fetching the same files from that nginx in the
// same run. Ratios above 1 mean faster than curl; the aim is at least 1/1.3.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "apps/devserver/DevServer.h"
#include "apps/devserver/Nginx.h"
#include "bench/BenchSupport.h"

namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 200;
constexpr size_t kTotal = 6u * 1024 * 1024;

struct World {
    fs::path base;
    fs::path gameRes;
    std::vector<std::string> names;
    std::unique_ptr<DevServer::Nginx> nginx;
    std::unique_ptr<DevServer::Server> server;
    bool ok = false;
};

World& TheWorld() {
    static World w = [] {
        World w;
        w.base = fs::temp_directory_path() / ("bench-startup-" + std::to_string(::getpid()));
        w.gameRes = w.base / "served/cdn/1.0.0/h1/GameRes";
        fs::create_directories(w.gameRes / "files");
        const fs::path code = fs::path(ORVANE_BINARY_DIR) / "backend/cdn/1.0.0/h1/GameRes/bytes.ovb";
        fs::copy_file(code, w.gameRes / "bytes.ovb");
        w.names.push_back("bytes.ovb");
        const size_t rest = kTotal - fs::file_size(code);
        for (int i = 1; i < kFiles; ++i) {
            std::string name = "files/f" + std::to_string(i) + ".bin";
            OrvaneBench::WriteNoiseFile(w.gameRes / name, rest / (kFiles - 1), static_cast<uint32_t>(i));
            w.names.push_back(name);
        }
        const std::string list = std::string(ORVANE_BINARY_DIR) + "/bin/patchlist '" + w.gameRes.string() + "'";
        if (std::system(list.c_str()) != 0) return w;
        std::string nginx = OrvaneBench::FindNginx();
        if (nginx.empty()) return w;
        w.nginx = std::make_unique<DevServer::Nginx>(nginx, (w.base / "served").string());
        if (!w.nginx->Start()) return w;

        std::ifstream in(fs::path(ORVANE_SOURCE_DIR) / "samples/backend/sdk.json");
        Platform::Json script = Platform::Json::parse(in);
        for (auto& route : script["routes"])
            if (route.value("path", "") == "/api/p1/dynamic_update/o_system/android")
                route["json"]["data"]["hot_update_url"] = Platform::Json::array({w.nginx->BaseUrl() + "/cdn"});
        w.server = std::make_unique<DevServer::Server>();
        w.server->LoadScript(script);
        w.ok = w.server->Start() > 0;
        return w;
    }();
    return w;
}

double RunPlayer(const World& w) {
    const fs::path persistent = w.base / "persistent";
    fs::remove_all(persistent);
    const std::string cmd = std::string(ORVANE_BINARY_DIR) + "/bin/player --fast --until handoff --frames 1000000 --content '" +
                            ORVANE_CONTENT_DIR + "' --persistent '" + persistent.string() + "' --sdk-domain '" +
                            w.server->BaseUrl() + "' > '" + (w.base / "player.log").string() + "' 2>&1";
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    double s = OrvaneBench::SecondsSince(start);
    if (rc != 0) throw std::runtime_error("player failed: see " + (w.base / "player.log").string());
    return s;
}

double RunCurl(const World& w) {
    const fs::path out = w.base / "curl";
    fs::remove_all(out);
    fs::create_directories(out / "files");
    const fs::path config = w.base / "curl.conf";
    {
        std::ofstream c(config);
        for (const auto& name : w.names)
            c << "url = \"" << w.nginx->BaseUrl() << "/cdn/1.0.0/h1/GameRes/" << name << "\"\noutput = \""
              << (out / name).string() << "\"\n";
    }
    const std::string cmd = "curl --parallel --parallel-max 5 --no-progress-meter -s -f -K '" + config.string() + "'";
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    double s = OrvaneBench::SecondsSince(start);
    if (rc != 0) throw std::runtime_error("curl failed");
    return s;
}

void BM_StartToHandOff_200Files6MiB(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("nginx, patchlist or the dev server is not available");
        return;
    }
    double ours = 0, curl = 0;
    for (auto _ : state) {
        double o = RunPlayer(w);
        double c = RunCurl(w);
        state.SetIterationTime(o);
        ours += o;
        curl += c;
    }
    state.counters["ours_s"] = ours / state.iterations();
    state.counters["curl_s"] = curl / state.iterations();
    state.counters["ratio_vs_curl"] = curl / ours;  // >= 1/1.3 is the aim
}

}  // namespace

BENCHMARK(BM_StartToHandOff_200Files6MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const World& w = TheWorld();
    std::error_code ec;
    fs::remove_all(w.base, ec);
    return 0;
}
