// Buffers and checksums beside their peers, reported as ratios (peer time / our time: above 1
// means we are faster):
//   - ChecksumUtil CRC-32 and Adler-32 against zlib's crc32/adler32 on 1 MiB;
//   - ByteBuffer writing and reading a mixed 60 KB message against a plain std::vector writer;
//   - writeUTF/readUTF against Java's DataOutputStream/DataInputStream on the same texts (the
//     Java side times its own loop inside the JVM, after a warm-up).
#include <benchmark/benchmark.h>

#include "bench/BenchSupport.h"
#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "OrvaneEngineCore/Buffer/ByteBuffer.h"
#include "OrvaneEngineCore/Compress/ChecksumUtil.h"

using namespace OrvaneEngineCore;

namespace {

// Times the same work done by our code and by a peer, then prints the ratios. The inputs come from
// generators with fixed seeds and are kept in function-local statics, so both sides of a pair see
// the same data and it is built once. main runs the benchmarks first while RatioReporter stores
// their times by name; the ratio lines look them up by those names, so renaming a benchmark means
// changing its string in main too. Java is timed in a process of its own.
std::vector<uint8_t> randomBytes(size_t n) {
    std::mt19937 rng(1);
    std::vector<uint8_t> v(n);
    for (auto& b : v) b = static_cast<uint8_t>(rng());
    return v;
}

const std::vector<uint8_t>& mib() {
    static const std::vector<uint8_t> data = randomBytes(1 << 20);
    return data;
}

// Checksums

void BM_CRC32_Ours(benchmark::State& state) {
    ByteBuffer b(mib());
    for (auto _ : state) benchmark::DoNotOptimize(ChecksumUtil::CRC32(b, 0, 0));
    state.SetBytesProcessed(state.iterations() * mib().size());
}
void BM_CRC32_Zlib(benchmark::State& state) {
    // 0 is zlib's starting value for a CRC-32; Adler-32 below starts from 1 instead.
    for (auto _ : state) benchmark::DoNotOptimize(crc32(0, mib().data(), static_cast<uInt>(mib().size())));
    state.SetBytesProcessed(state.iterations() * mib().size());
}
void BM_Adler32_Ours(benchmark::State& state) {
    ByteBuffer b(mib());
    for (auto _ : state) benchmark::DoNotOptimize(ChecksumUtil::Adler32(b));
    state.SetBytesProcessed(state.iterations() * mib().size());
}
void BM_Adler32_Zlib(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(adler32(1, mib().data(), static_cast<uInt>(mib().size())));
    state.SetBytesProcessed(state.iterations() * mib().size());
}
BENCHMARK(BM_CRC32_Ours);
BENCHMARK(BM_CRC32_Zlib);
BENCHMARK(BM_Adler32_Ours);
BENCHMARK(BM_Adler32_Zlib);

// A mixed message of about 60 KB: per record a few numbers of every width, a short text and a
// small blob, as server messages and packed tables hold them.
struct Record {
    int32_t id;
    int16_t kind;
    uint8_t flag;
    int64_t stamp;
    double value;
    std::string name;
    std::vector<uint8_t> blob;
};

const std::vector<Record>& records() {
    static const std::vector<Record> rs = [] {
        std::mt19937 rng(3);
        std::vector<Record> v;
        size_t bytes = 0;
        // Stops after the first record that reaches the limit. A record counts 39 to 82 bytes
        // here, so the total ends between 60000 and 60081.
        while (bytes < 60000) {
            // Values in a braced list are evaluated from left to right, so the generator's draws
            // land in the same fields on each run. The shift gives stamps that need more than 32
            // bits.
            Record r{static_cast<int32_t>(rng()), static_cast<int16_t>(rng()), static_cast<uint8_t>(rng()),
                     static_cast<int64_t>(rng()) << 20, rng() / 7.0, "item_" + std::to_string(rng() % 100000), {}};
            // Gives 8 to 47 bytes, short enough for the one-byte length of the plain peer.
            r.blob.resize(8 + rng() % 40);
            for (auto& b : r.blob) b = static_cast<uint8_t>(rng());
            // The fixed fields, then a one-byte length before the name and another before the
            // blob. A 10-character name and a 20-byte blob make 55.
            bytes += 4 + 2 + 1 + 8 + 8 + 1 + r.name.size() + 1 + r.blob.size();
            v.push_back(std::move(r));
        }
        return v;
    }();
    return rs;
}

void BM_Message_ByteBuffer(benchmark::State& state) {
    ByteBuffer b;
    int64_t sum = 0;
    for (auto _ : state) {
        b.clear();
        for (const auto& r : records()) {
            b.writeInt(r.id);
            b.writeShort(r.kind);
            b.writeByte(r.flag);
            b.writeLong(r.stamp);
            b.writeDouble(r.value);
            b.writeString(r.name);
            b.writeData(r.blob);
        }
        // The reads must follow the order of the writes above. Their results go into sum, which is
        // handed to DoNotOptimize after the loop, so the compiler can't drop them.
        for (size_t i = 0; i < records().size(); ++i) {
            sum += b.readInt();
            sum += b.readShort();
            sum += b.readUnsignedByte();
            sum += b.readLong();
            sum += static_cast<int64_t>(b.readDouble());
            sum += b.readString()->size();
            sum += b.readData()->size();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * b.top());
}

// The plain peer: a vector writer and a bounds-checked index reader of the same layout (the
// lengths as one-byte counts, which the message's short texts and blobs fit).
struct PlainWriter {
    std::vector<uint8_t> v;
    template <typename T>
    void be(T x, int n) {
        // Highest byte first: 0x0102 with n = 2 is pushed as 01, 02. Widening a negative value
        // keeps its low bytes in two's complement, so -2 is pushed as FF, FE.
        for (int i = n - 1; i >= 0; --i) v.push_back(static_cast<uint8_t>(static_cast<uint64_t>(x) >> (8 * i)));
    }
    void bytes(const void* p, size_t n) {
        // The length is stored with 0x81 added, so 10 bytes are led by 0x8B. One byte holds this
        // for n up to 126.
        v.push_back(static_cast<uint8_t>(0x81 + n));
        v.insert(v.end(), static_cast<const uint8_t*>(p), static_cast<const uint8_t*>(p) + n);
    }
};
struct PlainReader {
    // Only a reference, so the vector must outlive the reader and stay unchanged while it is read.
    const std::vector<uint8_t>& v;
    size_t pos = 0;
    uint64_t be(int n) {
        // pos moves only after such a check, so it never passes the end and the subtraction can't
        // wrap.
        if (v.size() - pos < static_cast<size_t>(n)) throw std::out_of_range("short");
        uint64_t x = 0;
        for (int i = 0; i < n; ++i) x = x << 8 | v[pos++];
        return x;
    }
    std::vector<uint8_t> bytes() {
        // A leading byte below 0x81 wraps to a huge unsigned length, which the next check turns
        // into an exception.
        size_t n = be(1) - 0x81;
        if (v.size() - pos < n) throw std::out_of_range("short");
        std::vector<uint8_t> out(v.begin() + pos, v.begin() + pos + n);
        pos += n;
        return out;
    }
};

void BM_Message_PlainVector(benchmark::State& state) {
    // Kept outside the loop: clear() leaves the vector's capacity, so later passes write without
    // growing it.
    PlainWriter w;
    int64_t sum = 0;
    for (auto _ : state) {
        w.v.clear();
        for (const auto& r : records()) {
            w.be(r.id, 4);
            w.be(r.kind, 2);
            w.be(r.flag, 1);
            w.be(r.stamp, 8);
            uint64_t bits;
            std::memcpy(&bits, &r.value, 8);
            w.be(bits, 8);
            w.bytes(r.name.data(), r.name.size());
            w.bytes(r.blob.data(), r.blob.size());
        }
        PlainReader rd{w.v};
        for (size_t i = 0; i < records().size(); ++i) {
            // be returns unsigned bits, so the casts bring back the sign: a kind of -2 is read as
            // 65534 and becomes -2 again as int16_t.
            sum += static_cast<int32_t>(rd.be(4));
            sum += static_cast<int16_t>(rd.be(2));
            sum += rd.be(1);
            sum += static_cast<int64_t>(rd.be(8));
            uint64_t bits = rd.be(8);
            double d;
            std::memcpy(&d, &bits, 8);
            sum += static_cast<int64_t>(d);
            auto name = rd.bytes();
            sum += std::string(name.begin(), name.end()).size();
            sum += rd.bytes().size();
        }
    }
    benchmark::DoNotOptimize(sum);
    state.SetBytesProcessed(state.iterations() * w.v.size());
}
BENCHMARK(BM_Message_ByteBuffer);
BENCHMARK(BM_Message_PlainVector);

// Modified UTF-8: texts of game messages in three scripts.
const std::vector<std::u16string>& texts() {
    static const std::vector<std::u16string> ts = [] {
        std::vector<std::u16string> v;
        std::mt19937 rng(5);
        // Chosen to reach each encoded length of modified UTF-8: one byte for ASCII, two for the
        // accented letter and for U+0000, three for the Chinese characters, and two times three
        // for the emoji's surrogate pair. The zero is built by count because a u"\0" literal would
        // convert to an empty string.
        const std::u16string parts[] = {u"player_", u"\u516C\u4F1A\u6218", u"\U0001F600", u" level ", u"\u00E9t\u00E9",
                                        std::u16string(1, u'\0'), u"0123456789"};
        for (int i = 0; i < 1000; ++i) {
            std::u16string s;
            int n = 1 + rng() % 12;
            // At most 12 parts of up to 10 encoded bytes each, so a text stays within 120 bytes,
            // far below the 65535 that writeUTF's length field can hold.
            for (int k = 0; k < n; ++k) s += parts[rng() % std::size(parts)];
            v.push_back(s);
        }
        return v;
    }();
    return ts;
}

void BM_UTF_Write(benchmark::State& state) {
    ByteBuffer b;
    for (auto _ : state) {
        b.clear();
        for (const auto& t : texts()) b.writeUTF(t);
        benchmark::DoNotOptimize(b.top());
    }
    state.SetItemsProcessed(state.iterations() * texts().size());
}
void BM_UTF_Read(benchmark::State& state) {
    ByteBuffer b;
    for (const auto& t : texts()) b.writeUTF(t);
    size_t sum = 0;
    for (auto _ : state) {
        // Back to the first text; without this the second pass would start behind the last one.
        b.setOffset(0);
        for (size_t i = 0; i < texts().size(); ++i) sum += b.readUTF()->size();
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * texts().size());
}
BENCHMARK(BM_UTF_Write);
BENCHMARK(BM_UTF_Read);

// Collects the time per iteration (ns) of every run beside the normal console output.
// Java's own timing of writeUTF and readUTF over the same texts, in ns per text; false without java.
bool javaTimes(double& writeNs, double& readNs) {
    if (std::system("command -v java >/dev/null 2>&1") != 0) return false;
    // The process id keeps two runs at the same time out of each other's folder.
    auto dir = std::filesystem::temp_directory_path() / ("orvane_bench_utf_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    {
        // The inner block closes the file, and so flushes it, before Java is started to read it.
        std::ofstream f(dir / "texts.txt");
        char h[5];
        for (const auto& t : texts()) {
            for (char16_t c : t) {
                // Four hex digits for each UTF-16 unit keep zeros and surrogates intact in a plain
                // text file: U+1F600 becomes d83dde00.
                std::snprintf(h, sizeof h, "%04x", static_cast<unsigned>(c));
                f << h;
            }
            f << "\n";
        }
    }
    std::string cmd = "java '" + std::string(ORVANE_SOURCE_DIR) + "/OrvaneEngineCore/tests/peers/ModifiedUtf8Peer.java' bench '" +
                      (dir / "texts.txt").string() + "' 2000";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[256];
        while (std::fgets(buf, sizeof buf, p)) out += buf;
        ::pclose(p);
    }
    std::filesystem::remove_all(dir);
    std::istringstream in(out);
    // False unless two numbers were printed, which also covers a failed popen, since out is then
    // empty.
    return static_cast<bool>(in >> writeNs >> readNs);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    OrvaneBench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto& t = reporter.ns;
    auto ratio = [&](const char* label, const std::string& ours, const std::string& peer) {
        reporter.PrintRatio(label, ours, peer);
    };
    std::printf("\n");
    ratio("CRC32 vs zlib crc32 (1 MiB)", "BM_CRC32_Ours", "BM_CRC32_Zlib");
    ratio("Adler32 vs zlib adler32 (1 MiB)", "BM_Adler32_Ours", "BM_Adler32_Zlib");
    ratio("ByteBuffer vs std::vector (60 KB)", "BM_Message_ByteBuffer", "BM_Message_PlainVector");
    double javaWrite = 0, javaRead = 0;
    // A benchmark filter may have left these out, and the [] below would then insert a time of 0.
    if (t.count("BM_UTF_Write") && t.count("BM_UTF_Read")) {
        double n = static_cast<double>(texts().size());
        // One iteration covers the whole list, so 50000 ns over 1000 texts is 50 ns per text, the
        // unit javaTimes reports.
        double ourWrite = t["BM_UTF_Write"] / n, ourRead = t["BM_UTF_Read"] / n;
        if (javaTimes(javaWrite, javaRead)) {
            std::printf("ratio %-34s %.2f  (java %.1f ns / ours %.1f ns per text)\n", "writeUTF vs DataOutputStream",
                        javaWrite / ourWrite, javaWrite, ourWrite);
            std::printf("ratio %-34s %.2f  (java %.1f ns / ours %.1f ns per text)\n", "readUTF vs DataInputStream",
                        javaRead / ourRead, javaRead, ourRead);
        } else {
            std::printf("java not found: writeUTF %.1f ns, readUTF %.1f ns per text (ours only)\n", ourWrite, ourRead);
        }
    }
    benchmark::Shutdown();
    return 0;
}
