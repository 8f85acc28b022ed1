// Remote-package files: the CRC of a downloaded package, unpacking packed packages in both
// formats against Info-ZIP's unzip, and the catalogue's reader and writer at 10,000 packages.
// The packages are made by remotepack (beside this program) from a generated layout.
#include <benchmark/benchmark.h>
#include <unistd.h>
#include <zlib.h>

#include "bench/BenchSupport.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/IO/FileStream.h"
#include "Platform/IO/Files.h"
#include "Platform/Reflect/Json.h"
#include "Remotepackage/Package/RemoteResConfig.h"
#include "Remotepackage/Packer/PackageDefaultPacker.h"
#include "Remotepackage/Packer/PackageUtils.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"
#include "tests/support/Peers.h"

namespace fs = std::filesystem;
using namespace Remotepackage;

namespace {

// All inputs of the benchmarks, made once in the constructor and deleted in the destructor.
// catalogue is the serialized form of config, so reading and writing are measured on the same
// 10,000 packages.
struct Content {
    fs::path dir;
    fs::path crcFile;
    std::string unzip;
    std::vector<uint8_t> catalogue;
    std::shared_ptr<RemoteResConfig> config;

    // Package paths under dir/"out": big.pack/big.zip (one 64 MiB file), many.pack/many.zip
    // (1,000 files of 16 KiB).
    Content() {
        dir = fs::temp_directory_path() / ("bench_remote_packages_" + std::to_string(::getpid()));
        fs::create_directories(dir / "bundles/many");
        crcFile = dir / "crc.bin";
        // Every noise file has its own seed (1, 2, then 10 to 1009), so no two of them share
        // content.
        OrvaneBench::WriteNoiseFile(crcFile, size_t{256} << 20, 1);
        OrvaneBench::WriteNoiseFile(dir / "bundles/big", size_t{64} << 20, 2);
        Platform::Json many = Platform::Json::array();
        for (int i = 0; i < 1000; ++i) {
            std::string name = "many/f" + std::to_string(i);
            OrvaneBench::WriteNoiseFile(dir / "bundles" / name, 16 << 10, 10 + i);
            many.push_back(name);
        }
        // A bundle belongs to one package: one layout per format, into one out folder.
        const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "remotepack";
        for (const char* format : {"default", "zip"}) {
            // The first letter decides: "zip" gives big.zip and many.zip, "default" gives big.pack
            // and many.pack. The benchmarks below open the packages under these names.
            const std::string suffix = std::string(".") + (format[0] == 'z' ? "zip" : "pack");
            Platform::Json layout{{"root", "bundles"},
                                  {"packages",
                                   {{{"path", "big" + suffix}, {"packer", format}, {"bundles", {"big"}}},
                                    {{"path", "many" + suffix}, {"packer", format}, {"bundles", many}}}}};
            const fs::path layoutFile = dir / (std::string("layout_") + format + ".json");
            Platform::Files::WriteAllText(layoutFile, layout.dump());
            std::string command = tool.string() + " " + layoutFile.string() + " " + (dir / "out").string();
            // A failure is printed and the constructor goes on, so the CRC and catalogue
            // benchmarks, which need no package, can still run.
            if (std::system(command.c_str()) != 0) std::fprintf(stderr, "remotepack failed: %s\n", command.c_str());
        }
        // Empty when there is no such program; UnzipPeer tests for that.
        unzip = OrvaneTest::FindProgram("unzip");

        // 10,000 packages in 500 groups of 20, every fourth one packed with three bundles.
        config = std::make_shared<RemoteResConfig>();
        // Keeps the packages in the order they were made, so the groups below can pick them by
        // index.
        std::vector<std::shared_ptr<PackageInfo>> all;
        for (int i = 0; i < 10000; ++i) {
            std::shared_ptr<PackageInfo> p;
            std::string path = "assets/bundles/package_" + std::to_string(i);
            // 2,500 packages list three bundles each and 7,500 are single, so the reader and
            // writer meet both kinds.
            if (i % 4 == 0) {
                auto m = std::make_shared<MultiABPackageInfo>();
                m->AbList({path + "/a", path + "/b", path + "/c"});
                p = m;
            } else {
                p = std::make_shared<SingleABPackageInfo>();
            }
            p->Path = path + ".bytes";
            // The unsigned product wraps at 32 bits, which spreads the CRC values over the whole
            // range: i = 2 gives 0x3C6EF372. Sizes run from 100,000 to 109,999 and priorities from
            // 0 to 6.
            p->Size = 100000 + i, p->Crc = 0x9E3779B9u * static_cast<uint32_t>(i), p->Priority = i % 7;
            // Keeps the pointer AddRemotePackage returns, so the groups refer to what the
            // catalogue handed back.
            all.push_back(config->AddRemotePackage(p));
        }
        for (int g = 0; g < 500; ++g) {
            auto group = config->AddGroup("group_" + std::to_string(g));
            // Group 3, k = 5 takes package 65, and the last index is 499 * 20 + 19 = 9,999. Each
            // package is therefore in exactly one group.
            for (int k = 0; k < 20; ++k) group->AbList.push_back(all[static_cast<size_t>(g * 20 + k)]);
        }
        // Serialized last, so that the bytes contain the groups too.
        catalogue = config->ToBytes();
    }
    ~Content() { fs::remove_all(dir); }
};

// main calls this before it runs the benchmarks. Otherwise the first one would pay for building
// all the files inside its timed loop.
Content& Data() {
    static Content content;
    return content;
}

// The zlib side reads in blocks of the hasher's own size, so a different read size does not colour
// the comparison.
constexpr size_t kBlock = Crc32Hasher::kBlock;

void BM_Crc_StreamCrc(benchmark::State& state) {
    for (auto _ : state) {
        // Opened inside the loop, as the zlib side does, so both times cover opening, reading and
        // checksumming the file.
        Platform::FileStream f(Data().crcFile, Platform::FileStreamMode::Read);
        // Keeps the compiler from dropping a result nobody reads.
        benchmark::DoNotOptimize(PackageUtils::StreamCrc(f));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (int64_t{256} << 20));
}
BENCHMARK(BM_Crc_StreamCrc)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Crc_ZlibCrc32(benchmark::State& state) {
    std::vector<uint8_t> block(kBlock);
    for (auto _ : state) {
        FILE* f = std::fopen(Data().crcFile.c_str(), "rb");
        // With a null buffer zlib returns the starting value for a running CRC; each block's
        // result is then passed into the next call.
        uLong crc = crc32(0, Z_NULL, 0);
        size_t n;
        while ((n = std::fread(block.data(), 1, block.size(), f)) > 0) crc = crc32(crc, block.data(), static_cast<uInt>(n));
        std::fclose(f);
        benchmark::DoNotOptimize(crc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * (int64_t{256} << 20));
}
BENCHMARK(BM_Crc_ZlibCrc32)->Unit(benchmark::kMillisecond)->UseRealTime();

// Packer is any default-constructible type whose Unpack takes a stream, a folder and a list for
// the names. Both formats therefore go through the same loop.
template <typename Packer>
void Unpack(benchmark::State& state, const char* package) {
    Packer packer;
    ::sync();  // the earlier runs' written pages out first, so no run pays for another's
    // One folder for each package, for example "unpack_big.pack". It is not emptied between
    // iterations, so from the second one on the files are unpacked over existing ones.
    const fs::path target = Data().dir / ("unpack_" + std::string(package));
    for (auto _ : state) {
        Platform::FileStream in(Data().dir / "out" / package, Platform::FileStreamMode::Read);
        std::vector<std::string> names;
        packer.Unpack(in, target.string(), names);
        benchmark::DoNotOptimize(names.data());
    }
}

void UnzipPeer(benchmark::State& state, const char* package) {
    if (Data().unzip.empty()) {
        state.SkipWithError("unzip missing");
        return;
    }
    // With -o unzip overwrites without asking; its folder, too, is still full from the second
    // iteration on, and a prompt would stall the run. The timed command includes starting the
    // shell and unzip.
    const std::string command = Data().unzip + " -o -q " + (Data().dir / "out" / package).string() + " -d " +
                                (Data().dir / ("unzip_" + std::string(package))).string();
    ::sync();
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("unzip failed");
}

void BM_Unpack64MiB_Default(benchmark::State& s) { Unpack<PackageDefaultPacker>(s, "big.pack"); }
void BM_Unpack64MiB_Zip(benchmark::State& s) { Unpack<PackageZIPPacker>(s, "big.zip"); }
// There is one unzip run for each size, on the zip package. main compares both the Default and the
// Zip result with it.
void BM_Unpack64MiB_Unzip(benchmark::State& s) { UnzipPeer(s, "big.zip"); }
void BM_Unpack1000_Default(benchmark::State& s) { Unpack<PackageDefaultPacker>(s, "many.pack"); }
void BM_Unpack1000_Zip(benchmark::State& s) { Unpack<PackageZIPPacker>(s, "many.zip"); }
void BM_Unpack1000_Unzip(benchmark::State& s) { UnzipPeer(s, "many.zip"); }
BENCHMARK(BM_Unpack64MiB_Default)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unpack64MiB_Zip)->Unit(benchmark::kMillisecond)->UseRealTime();
// Wall time is needed here, because unzip works in a child process whose CPU time is not charged
// to this one.
BENCHMARK(BM_Unpack64MiB_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unpack1000_Default)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unpack1000_Zip)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Unpack1000_Unzip)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Catalogue10000_Read(benchmark::State& state) {
    for (auto _ : state) {
        auto config = RemoteResConfig::From(Data().catalogue);
        benchmark::DoNotOptimize(config.get());
        state.PauseTiming();  // the read alone: freeing the catalogue is not timed
        config.reset();
        state.ResumeTiming();
    }
}
// Registered without UseRealTime, so the name has no "/real_time" ending and main looks it up
// bare.
BENCHMARK(BM_Catalogue10000_Read)->Unit(benchmark::kMillisecond);

void BM_Catalogue10000_Write(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(Data().config->ToBytes());
}
BENCHMARK(BM_Catalogue10000_Write)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    (void)Data();
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\n");
    reporter.PrintRatio("StreamCrc 256 MiB vs zlib crc32 (aim >= 0.9)", "BM_Crc_StreamCrc/real_time",
                        "BM_Crc_ZlibCrc32/real_time", "zlib", "ours", 50);
    // Puts together the four names from size and format, such as "BM_Unpack64MiB_Zip/real_time".
    // Renaming a benchmark above without changing these parts loses its ratio line.
    for (const char* size : {"64MiB", "1000"}) {
        for (const char* format : {"Default", "Zip"}) {
            std::string label = std::string("unpack ") + size + " " + format + " vs unzip -o -q (aim >= 0.8)";
            reporter.PrintRatio(label.c_str(), std::string("BM_Unpack") + size + "_" + format + "/real_time",
                                std::string("BM_Unpack") + size + "_Unzip/real_time", "unzip", "ours", 50);
        }
    }
    if (reporter.Has("BM_Catalogue10000_Read"))
        std::printf("catalogue of 10,000 packages: read %.2f ms (aim <= 10), write %.2f ms, %zu bytes\n",
                    reporter.ns.at("BM_Catalogue10000_Read") / 1e6, reporter.ns.at("BM_Catalogue10000_Write") / 1e6,
                    Data().catalogue.size());
    benchmark::Shutdown();
    return 0;
}
