// The need-list check of a 20,000-line list over a patch folder where every file is in place
// (sizes only, no reads) beside a plain loop of 20,000 std::filesystem::file_size calls on the
// same files. A ratio near 1 means the check costs little beyond the size lookups.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/UpdateLists.h"
#include "bench/BenchSupport.h"

using namespace VornSpace;
namespace fs = std::filesystem;

namespace {

constexpr int kFiles = 20000;

struct Folder {
    // The process id keeps the folders of runs at the same time apart.
    fs::path dir = fs::temp_directory_path() / ("hot_update_bench_" + std::to_string(getpid()));
    std::vector<std::shared_ptr<DownloadBean>> beans;
    std::unordered_map<std::string, std::string> backup;
    Folder() {
        fs::create_directories(dir);
        // This text is not the hash of any file's content. The files count as in place only while
        // the check relies on sizes and the recorded hashes; one that hashed the files would
        // report them as missing.
        const std::string md5(32, 'a');
        for (int i = 0; i < kFiles; ++i) {
            const std::string name = "d" + std::to_string(i % 100) + "/f" + std::to_string(i) + ".bin";
            fs::create_directories((dir / name).parent_path());
            // The size written must equal the size given to the bean below. File 130, for example,
            // is d30/f130.bin with 2 bytes, and every 64th file is empty.
            std::ofstream(dir / name, std::ios::binary) << std::string(static_cast<size_t>(i % 64), 'x');
            beans.push_back(std::make_shared<DownloadBean>("http://cdn/" + name, (dir / name).string(), md5, name, i % 64, 3));
            backup[name] = md5;
        }
    }
    ~Folder() { fs::remove_all(dir); }
};

// The folder is built on the first call, which both benchmarks make before their timed loop, and
// is removed when the static object is destroyed at exit.
Folder& TheFolder() {
    static Folder f;
    return f;
}

void BM_NeedList_20000(benchmark::State& state) {
    Folder& f = TheFolder();
    for (auto _ : state) {
        auto need = UpdateLists::NeedList(f.beans, false, &f.backup);
        // Any entry here means that setup and check disagree, so the time would no longer be that
        // of a list with nothing to fetch.
        if (!need.empty()) state.SkipWithError("a file in place was counted missing");
        benchmark::DoNotOptimize(need);
    }
}

void BM_FileSize_20000(benchmark::State& state) {
    Folder& f = TheFolder();
    for (auto _ : state) {
        uintmax_t sum = 0;
        // Summing gives each lookup a used result, so the loop cannot be optimised away.
        for (const auto& b : f.beans) sum += fs::file_size(b->localPath);
        benchmark::DoNotOptimize(sum);
    }
}

}  // namespace

BENCHMARK(BM_NeedList_20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileSize_20000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    Log::EnableLog(false);
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatio("file_size loop / need list, 20,000 files", "BM_NeedList_20000", "BM_FileSize_20000", "file_size",
                        "NeedList");
    benchmark::Shutdown();
    return 0;
}
