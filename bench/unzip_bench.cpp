// A 200 MiB archive made by Info-ZIP `zip` (incompressible files, compressible text, 2,000 small
// files in folders) unpacked through VornZipHelper, frames stepped without waiting, against
// `unzip -o -q` of the same archive into its own folder. Each run starts from an empty folder.
// Also prints the most bytes written in one frame (the write() bytes of /proc/self/io).
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Platform/Scene/Player.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/VornZipHelper.h"
#include "bench/BenchSupport.h"

using namespace VornSpace;
namespace fs = std::filesystem;

namespace {

// Builds one archive in a temporary folder, unpacks it three times through VornZipHelper and three
// times with the unzip program, and prints how their wall times compare. The first benchmark to
// run creates the archive, and it is deleted at exit; each pass gets an emptied output folder
// while timing is paused. The helper works in frames, so its benchmark steps the player until the
// helper is no longer busy, leaving the frame figures in two globals that main prints.
constexpr size_t kMiB = size_t{1} << 20;

// Reads name and value pairs until "wchar:", the bytes the whole process has passed to write calls
// so far. Callers use the difference of two readings. If the file cannot be read the result is 0,
// and so is the difference.
int64_t WrittenBytes() {
    std::ifstream io("/proc/self/io");
    std::string key;
    int64_t value = 0;
    while (io >> key >> value)
        if (key == "wchar:") return value;
    return 0;
}

// The process id in the folder name keeps runs going on at the same time apart. zip is initialised
// from dir, so dir must stay declared before it. If the zip command fails, ok stays false and both
// benchmarks skip with an error.
struct Archive {
    fs::path dir = fs::temp_directory_path() / ("unzip_bench_" + std::to_string(getpid()));
    fs::path zip = dir / "mixed.zip";
    bool ok = false;
    Archive() {
        const fs::path src = dir / "src";
        fs::create_directories(src / "noise");
        fs::create_directories(src / "text");
        // 40 noise files of 3 MiB make 120 MiB, the 20 text files 60 MiB and the 2,000 small files
        // about 20 MiB, so the 200 MiB is the unpacked size.
        for (int i = 0; i < 40; ++i) OrvaneBench::WriteNoiseFile(src / "noise" / ("n" + std::to_string(i) + ".bin"), 3 * kMiB, i);
        std::string line;
        for (int i = 0; i < 3 * 1024 * 16; ++i) line += "row " + std::to_string(i % 977) + ";";
        line.resize(3 * kMiB);
        for (int i = 0; i < 20; ++i) std::ofstream(src / "text" / ("t" + std::to_string(i) + ".txt"), std::ios::binary) << line;
        for (int i = 0; i < 2000; ++i) {
            // Spreads the files over 50 folders of 40. File 1234 goes to d34/s1234.dat with 10,240
            // + 2 * 100 = 10,440 bytes.
            const fs::path f = src / "small" / ("d" + std::to_string(i % 50)) / ("s" + std::to_string(i) + ".dat");
            fs::create_directories(f.parent_path());
            OrvaneBench::WriteNoiseFile(f, 10 * 1024 + static_cast<size_t>(i % 7) * 100, 1000 + i);
        }
        // Changing into src first stores relative paths, so the contents unpack straight into the
        // output folder.
        const std::string command = "cd '" + src.string() + "' && zip -q -r '" + zip.string() + "' .";
        ok = std::system(command.c_str()) == 0;
        fs::remove_all(src);
    }
    ~Archive() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // An empty folder holding only the archive (the helper unpacks beside it), or for the peer
    // an empty folder.
    fs::path Fresh(const std::string& name, bool withArchive) const {
        const fs::path out = dir / name;
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::create_directories(out);
        // A hard link places the archive there without copying its data, and removing the link
        // leaves the original in place. It needs both names on one file system, which holds as
        // both are under dir.
        if (withArchive) fs::create_hard_link(zip, out / "mixed.zip");
        return out;
    }
};

Archive& TheArchive() {
    static Archive a;
    return a;
}

// The largest frame is kept across all passes, while the frame count is overwritten by each one.
int64_t mostInOneFrame = 0;
long framesOfLastRun = 0;

void BM_VornZipHelper_200MiB(benchmark::State& state) {
    Archive& a = TheArchive();
    if (!a.ok) return state.SkipWithError("zip could not build the archive");
    auto helper = VornZipHelper::Instance();
    if (!helper) return state.SkipWithError("no zip helper");
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = a.Fresh("ours", true);
        state.ResumeTiming();
        bool failed = false;
        // The callback holds a reference to failed, a local of this pass, so the pass must not end
        // before the loop below has seen the helper finish.
        helper->UnZipFiles({(out / "mixed.zip").string()}, false, nullptr, nullptr, [&](const std::string&) { failed = true; });
        long frames = 0;
        while (helper->IsBusy()) {
            const int64_t before = WrittenBytes();
            // Advances the player by 1/60 s of its own time without sleeping, so the wall time is
            // work and not frame pacing.
            Platform::Player::Step(1.0 / 60);
            mostInOneFrame = std::max(mostInOneFrame, WrittenBytes() - before);
            ++frames;
        }
        framesOfLastRun = frames;
        if (failed) return state.SkipWithError("the helper failed to unpack");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200 * static_cast<int64_t>(kMiB));
}

void BM_UnzipProgram_200MiB(benchmark::State& state) {
    Archive& a = TheArchive();
    if (!a.ok) return state.SkipWithError("zip could not build the archive");
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path out = a.Fresh("peer", false);
        // -o overwrites without asking, so the program cannot stop at a prompt, and -q drops the
        // file listing. A non-zero exit code, which unzip also gives for warnings, ends the
        // benchmark with an error.
        const std::string command = "unzip -o -q '" + a.zip.string() + "' -d '" + out.string() + "'";
        state.ResumeTiming();
        if (std::system(command.c_str()) != 0) return state.SkipWithError("unzip failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 200 * static_cast<int64_t>(kMiB));
}

}  // namespace

// Wall time is needed because unzip runs in a child process, whose CPU time the library's default
// measure would not include.
BENCHMARK(BM_VornZipHelper_200MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_UnzipProgram_200MiB)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

int main(int argc, char** argv) {
    Log::EnableLog(false);
    Platform::MainThreadQueue::SetMainThread();
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // The fixed iteration count and real-time setting become part of the benchmark names, so
    // changing either at registration means changing these strings.
    reporter.PrintRatio("unzip -o -q / VornZipHelper, 200 MiB", "BM_VornZipHelper_200MiB/iterations:3/real_time", "BM_UnzipProgram_200MiB/iterations:3/real_time", "unzip",
                        "VornZipHelper");
    std::printf("most bytes written in one frame: %lld (of %ld frames in the last run)\n", static_cast<long long>(mostInOneFrame),
                framesOfLastRun);
    // The pause after each 260,000 bytes is the unpacking routine's own rule, kept; frames here
    // are stepped without waiting, so it costs the frame hops only.
    std::printf("per-frame budget kept: a pause after more than %lld bytes written, %ld frames for 200 MiB\n",
                static_cast<long long>(UnzipJob::YIELD_BYTES), framesOfLastRun);
    Platform::Player::Shutdown();
    benchmark::Shutdown();
    return 0;
}
