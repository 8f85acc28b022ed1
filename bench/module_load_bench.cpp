// ModuleLoader::Verify + Load of a 4 MiB module (one pass writing the payload into a sealed memory
// file and hashing it with SHA-512, the signature, dlopen from /proc/self/fd and the entry) against SHA-512 of the same
// bytes plus a plain dlopen of a copy on disk. Target: ours at most 1.3 times the peer.
#include <dlfcn.h>
#include <sys/mman.h>
#include <openssl/evp.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BenchSupport.h"
#include "Platform/IO/Files.h"
#include "Platform/Native/ModuleLoader.h"
#include "Platform/Threads/Log.h"

namespace {

namespace fs = std::filesystem;
using namespace Platform;

constexpr int kRuns = 20;  // each loads a module for good: a fixed count bounds what stays mapped

const std::vector<uint8_t>& Payload() {
    static const std::vector<uint8_t> bytes = Files::ReadAllBytes(ORVANE_BENCH_MODULE);
    return bytes;
}

EVP_PKEY* Key() {
    static EVP_PKEY* key = [] {
        EVP_PKEY* k = nullptr;
        EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(ctx);
        EVP_PKEY_keygen(ctx, &k);
        EVP_PKEY_CTX_free(ctx);
        return k;
    }();
    return key;
}

ModuleKeys Keys() {
    unsigned char raw[32], text[45];
    size_t n = sizeof raw;
    EVP_PKEY_get_raw_public_key(Key(), raw, &n);
    EVP_EncodeBlock(text, raw, sizeof raw);
    return ModuleKeys::FromBase64({reinterpret_cast<char*>(text)});
}

std::vector<uint8_t> Signed(const std::string& name) {
    const ModuleRelease release{"1.0.0", "", 1};
    const auto message = ModuleEnvelope::SignedMessage(name, release, Payload());
    std::vector<uint8_t> sig(64);
    size_t n = sig.size();
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    EVP_DigestSignInit(ctx, nullptr, nullptr, nullptr, Key());
    EVP_DigestSign(ctx, sig.data(), &n, message.data(), message.size());
    EVP_MD_CTX_free(ctx);
    return ModuleEnvelope::Encode(name, release, sig, Payload());
}

void BM_ModuleLoader_VerifyAndLoad(benchmark::State& state) {
    static const ModuleKeys keys = Keys();
    static int next = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string name = "Bench" + std::to_string(next++);
        const auto envelope = Signed(name);
        state.ResumeTiming();
        auto module = ModuleLoader::Load(ModuleLoader::Verify(name, envelope, keys, "bench", ModuleExpectation::Any()));
        if (!module) state.SkipWithError("refused");
        benchmark::DoNotOptimize(module);
    }
}

void BM_Peer_Sha512AndDlopen(benchmark::State& state) {
    static int next = 0;
    const fs::path dir = fs::temp_directory_path() / ("orvane_bench_modules_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    for (auto _ : state) {
        state.PauseTiming();
        const fs::path copy = dir / ("copy" + std::to_string(next++) + ".so");
        Files::WriteAllBytes(copy, Payload());
        state.ResumeTiming();
        unsigned char md[64];
        unsigned int mdLength = 0;
        EVP_Digest(Payload().data(), Payload().size(), md, &mdLength, EVP_sha512(), nullptr);
        void* handle = ::dlopen(copy.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) state.SkipWithError(dlerror());
        benchmark::DoNotOptimize(md);
        benchmark::DoNotOptimize(handle);
    }
    fs::remove_all(dir);
}

// What the copy into fresh pages alone costs on this machine (a virtual machine may fault each
// new page through its host): the part of the difference that is no work of the loader's.
void BM_FreshPagesForTheCopy(benchmark::State& state) {
    for (auto _ : state) {
        void* m = ::mmap(nullptr, Payload().size(), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        std::memcpy(m, Payload().data(), Payload().size());
        benchmark::DoNotOptimize(m);
        state.PauseTiming();
        ::munmap(m, Payload().size());
        state.ResumeTiming();
    }
}

BENCHMARK(BM_ModuleLoader_VerifyAndLoad)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Peer_Sha512AndDlopen)->Iterations(kRuns)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FreshPagesForTheCopy)->Iterations(kRuns)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    Log::SetSink([](const LogMessage&) {});
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    const std::string ours = "BM_ModuleLoader_VerifyAndLoad/iterations:20", peer = "BM_Peer_Sha512AndDlopen/iterations:20",
                      pages = "BM_FreshPagesForTheCopy/iterations:20";
    if (reporter.Has(ours) && reporter.Has(peer)) {
        const double o = reporter.ns.at(ours), p = reporter.ns.at(peer);
        std::printf("\nratio %-40s %.3g  (target at most 1.3; %.2f ms / %.2f ms, %zu-byte module)\n",
                    "Verify+Load / (SHA-512 + dlopen)", o / p, o / 1e6, p / 1e6, Payload().size());
        if (reporter.Has(pages)) {
            const double f = reporter.ns.at(pages);
            std::printf("ratio %-40s %.3g  (fresh pages for the copy: %.2f ms)\n", "the same, fresh-page cost taken out",
                        (o - f) / p, f / 1e6);
            // The peer's copy on disk got its pages outside the timing; the sealed copy cannot.
            if (o / p > 1.3 && (o - f) / p <= 1.3)
                std::printf("the floor is the fresh pages of the sealed copy: %.2f ms of the %.2f ms over the peer\n", f / 1e6,
                            (o - p) / 1e6);
        }
    }
    benchmark::Shutdown();
    return 0;
}
