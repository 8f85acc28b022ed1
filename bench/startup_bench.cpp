// Process start to the hand-off (`player --fast --until handoff`) on loopback: the dev server as
// back end, nginx serving a hot version of 200 files and 6 MiB (the sample code bundle among
// them). Two peers in the same run: curl making the road's own requests in its order (the SDK's
// requests as the dev server logged them, then list.settings, then the files 5 at a time), and
// `curl --parallel --parallel-max 5` fetching the files alone. The player's console lines are
// timed as they are written, so each road step gets its share of the whole. Ratios above 1 mean
// faster than curl; the aim is at least 1/1.3 against the same requests.
#include <benchmark/benchmark.h>

#include <stdio.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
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

// User and system seconds of every waited-for child so far (the shell and the player).
double ChildrenCpuSeconds() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6; };
    return seconds(u.ru_utime) + seconds(u.ru_stime);
}

struct Line {
    double at;  // seconds since the player's start
    std::string text;
};

struct PlayerRun {
    double seconds = 0;
    double cpu = 0;  // the player's user and system seconds, all its threads
    std::vector<Line> lines;
};

// Runs the player with its console on a pipe, reading the time of every line as it is written
// (the console flushes each line).
PlayerRun RunPlayer(const World& w) {
    const fs::path persistent = w.base / "persistent";
    fs::remove_all(persistent);
    w.server->ClearLog();
    const std::string cmd = std::string(ORVANE_BINARY_DIR) + "/bin/player --fast --until handoff --frames 1000000 --content '" +
                            ORVANE_CONTENT_DIR + "' --persistent '" + persistent.string() + "' --sdk-domain '" +
                            w.server->BaseUrl() + "' 2>&1";
    PlayerRun run;
    const double cpuBefore = ChildrenCpuSeconds();
    auto start = std::chrono::steady_clock::now();
    FILE* out = ::popen(cmd.c_str(), "r");
    if (!out) throw std::runtime_error("player did not start");
    std::string pending;
    char buffer[65536];
    while (std::fgets(buffer, sizeof buffer, out)) {
        pending += buffer;
        if (pending.back() != '\n') continue;
        pending.pop_back();
        run.lines.push_back({OrvaneBench::SecondsSince(start), std::move(pending)});
        pending.clear();
    }
    int rc = ::pclose(out);
    run.seconds = OrvaneBench::SecondsSince(start);
    run.cpu = ChildrenCpuSeconds() - cpuBefore;
    std::ofstream log(w.base / "player.log");
    for (const auto& l : run.lines) log << l.at * 1e3 << " ms  " << l.text << '\n';
    if (rc != 0) throw std::runtime_error("player failed: see " + (w.base / "player.log").string());
    return run;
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

// The curl config of the road's requests to the back end (the dev server's log, in order, without
// the analytics posts, which nothing on the road waits for) and of its list, one after another.
std::string RoadRequestsConfig(const World& w, const std::vector<Platform::Json>& logged, const std::string& list) {
    std::string config;
    for (const auto& r : logged) {
        const std::string path = r.value("path", "");
        if (path == "/analytics") continue;
        config += "next\nurl = \"" + w.server->BaseUrl() + r.value("target", path) + "\"\noutput = \"/dev/null\"\n";
        if (r.value("method", "GET") == "POST") config += "data-binary = \"" + r.value("body", "") + "\"\n";
    }
    config += "next\nurl = \"" + list + "\"\noutput = \"/dev/null\"\n";
    return config;
}

double RunCurlConfig(const fs::path& config, const std::string& config2 = {}) {
    std::string cmd = "curl --no-progress-meter -s -f -K '" + config.string() + "'";
    if (!config2.empty()) cmd += " && curl --parallel --parallel-max 5 --no-progress-meter -s -f -K '" + config2 + "'";
    auto start = std::chrono::steady_clock::now();
    int rc = std::system(cmd.c_str());
    double s = OrvaneBench::SecondsSince(start);
    if (rc != 0) throw std::runtime_error("curl failed");
    return s;
}

// One road step: from the previous step's line to the first line holding `mark` (empty: the exit).
struct Step {
    const char* name;
    const char* mark;
};

const Step kSteps[] = {
    {"process start to SDK answer 101 (init)", "【101】"},
    {"SDK answer 1701 (app information)", "【1701】"},
    {"SDK answer 2201 (init extra data)", "【2201】"},
    {"SDK answer 1001 (hot-update information)", "【1001】"},
    {"SDK answer 1101 (files fetched and checked)", "【1101】"},
    {"code bundle found", "代码包："},
    {"module verification", "Assembly:"},
    {"modules loaded, hand-off", "热更代码加载完成"},
    {"process exit", ""},
};
constexpr size_t kStepCount = sizeof kSteps / sizeof kSteps[0];

std::vector<double> StepEnds(const PlayerRun& run) {
    std::vector<double> ends;
    size_t from = 0;
    for (const Step& step : kSteps) {
        double at = run.seconds;
        if (*step.mark) {
            at = ends.empty() ? 0 : ends.back();
            for (size_t i = from; i < run.lines.size(); ++i)
                if (run.lines[i].text.find(step.mark) != std::string::npos) {
                    at = run.lines[i].at;
                    from = i;
                    break;
                }
        }
        ends.push_back(at);
    }
    return ends;
}

// The frame step's own time under --fast: frames between the first and the last heartbeat line.
double FrameSeconds(const PlayerRun& run) {
    double first = -1, last = 0;
    long firstFrame = 0, lastFrame = 0;
    for (const auto& l : run.lines) {
        auto at = l.text.find("Heartbeat: frame ");
        if (at == std::string::npos) continue;
        long frame = std::strtol(l.text.c_str() + at + 17, nullptr, 10);
        if (first < 0) {
            first = l.at;
            firstFrame = frame;
        }
        last = l.at;
        lastFrame = frame;
    }
    return lastFrame > firstFrame ? (last - first) / static_cast<double>(lastFrame - firstFrame) : 0;
}

// The waits the road is given, with their length in frames; under --fast a frame is one frame
// step's own time. Nothing on this road has a timer, a minimum display time or an animation.
struct SpecifiedWait {
    const char* name;
    int frames;
};
const SpecifiedWait kWaits[] = {
    {"update check starts one frame after the init extra data", 1},
    {"SDK results reach the listeners at the next per-frame drain (101, 1701, 2201, 1001, 1102, 1101)", 6},
    {"each request's answer reaches its routine on a later frame (init, extra data, information, list)", 4},
    {"the multi-file download is polled once per frame (first report, outcome)", 2},
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

struct Figures {
    std::vector<double> ours, cpu, sameRequests, files, frame;
    std::vector<std::vector<double>> steps;
};
Figures g_figures;

void BM_StartToHandOff_200Files6MiB(benchmark::State& state) {
    World& w = TheWorld();
    if (!w.ok) {
        state.SkipWithError("nginx, patchlist or the dev server is not available");
        return;
    }
    const fs::path roadConfig = w.base / "curl-road.conf";
    const fs::path filesConfig = w.base / "curl.conf";
    for (auto _ : state) {
        PlayerRun run = RunPlayer(w);
        std::string list;
        for (const auto& l : run.lines)
            if (auto at = l.text.find("http"); at != std::string::npos && l.text.find("list.settings", at) != std::string::npos) {
                list = l.text.substr(at);
                break;
            }
        if (list.empty()) list = w.nginx->BaseUrl() + "/cdn/1.0.0/h1/GameRes/list.settings";
        std::ofstream(roadConfig) << RoadRequestsConfig(w, w.server->Requests(), list);
        const double files = RunCurl(w);
        fs::remove_all(w.base / "curl");
        fs::create_directories(w.base / "curl/files");
        const double same = RunCurlConfig(roadConfig, filesConfig.string());
        state.SetIterationTime(run.seconds);
        g_figures.ours.push_back(run.seconds);
        g_figures.cpu.push_back(run.cpu);
        g_figures.files.push_back(files);
        g_figures.sameRequests.push_back(same);
        g_figures.frame.push_back(FrameSeconds(run));
        g_figures.steps.push_back(StepEnds(run));
    }
    state.counters["ours_s"] = Median(g_figures.ours);
    state.counters["curl_files_s"] = Median(g_figures.files);
    state.counters["curl_same_requests_s"] = Median(g_figures.sameRequests);
}

void PrintFigures() {
    const Figures& f = g_figures;
    if (f.ours.empty()) return;
    const double ours = Median(f.ours);
    std::printf("\nroad steps (median of %zu runs; start to hand-off %.1f ms, the player's CPU time %.1f ms):\n",
                f.ours.size(), ours * 1e3, Median(f.cpu) * 1e3);
    for (size_t i = 0; i < kStepCount; ++i) {
        std::vector<double> lengths;
        for (const auto& ends : f.steps) lengths.push_back(ends[i] - (i ? ends[i - 1] : 0));
        const double m = Median(lengths);
        std::printf("  %-48s %7.1f ms  %5.1f %%\n", kSteps[i].name, m * 1e3, 100 * m / ours);
    }
    const double frame = Median(f.frame);
    double waits = 0;
    std::printf("specified waits (a frame under --fast: %.1f us):\n", frame * 1e6);
    for (const auto& wait : kWaits) {
        std::printf("  %-98s %d frame%s, %.3f ms\n", wait.name, wait.frames, wait.frames == 1 ? "" : "s", wait.frames * frame * 1e3);
        waits += wait.frames * frame;
    }
    const double same = Median(f.sameRequests), files = Median(f.files);
    std::printf("ratio %-58s %.3g  (curl %.1f ms / ours %.1f ms less %.3f ms of waits; aim >= 0.77)\n",
                "start to hand-off, same requests, specified waits out", same / (ours - waits), same * 1e3, ours * 1e3,
                waits * 1e3);
    std::printf("ratio %-58s %.3g  (curl %.1f ms / ours %.1f ms)\n", "start to hand-off vs curl fetching the files",
                files / ours, files * 1e3, ours * 1e3);
}

}  // namespace

BENCHMARK(BM_StartToHandOff_200Files6MiB)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    PrintFigures();
    benchmark::Shutdown();
    const World& w = TheWorld();
    std::error_code ec;
    fs::remove_all(w.base, ec);
    return 0;
}
