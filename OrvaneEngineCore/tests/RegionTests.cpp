#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Spatial/OVRegionManagerTemplate.h"
#include "OrvaneEngineCore/Spatial/RegionRecordCodec.h"
#include "apps/tools/regiongen/RegionMapWriter.h"
#include "apps/tools/regiongen/RegionRecord.h"
#include "tests/support/CoreLogCapture.h"

using namespace OrvaneEngineCore;
using RegionGen::RegionMapSpec;
using RegionGen::RegionMapWriter;

namespace RegionTests {
struct Area : IRegionData {
    std::string name;
    int32_t level = 0;
    std::vector<int16_t> tags;
};
ORVANE_REFLECT(Area) {
    b.Field(ORVANE_F(name));
    b.Field(ORVANE_F(level));
    b.Field(ORVANE_F(tags));
}
struct Other : IRegionData {
    double weight = 0;
};
ORVANE_REFLECT(Other) { b.Field(ORVANE_F(weight)); }
}  // namespace RegionTests

using RegionTests::Area;
using Manager = OVRegionManagerTemplate<Area>;

namespace {

constexpr uint32_t kA = 0x01020304, kB = 0x05060708, kC = 0x0A0B0C0D;

std::vector<uint8_t> AreaPayload(const std::string& name, int level) {
    auto a = std::make_shared<Area>();
    a->name = name;
    a->level = level;
    a->tags = {1, -2};
    return RegionRecordCodec::Encode(a);
}

// size 100 from (-50, -50), R cells a side; cell (ix, iz) by a fixed rule over kA, kB, kC and 0:
// mixed cells, or blocks of 5 x 5 (which compress well enough for chunks of 5).
RegionMapSpec Spec(int encoding, int r = 10, int chunk = 10, int width = 1, bool blocks = false) {
    RegionMapSpec s;
    s.size = 100;
    s.minX = -50;
    s.minZ = -50;
    s.resolution = r;
    s.encoding = encoding;
    s.indexWidth = width;
    s.chunkSize = chunk;
    s.records = {{kA, AreaPayload("a", 1)}, {kB, AreaPayload("b", 2)}};
    auto other = std::make_shared<RegionTests::Other>();
    other->weight = 2.5;
    s.records.push_back({kC, RegionRecordCodec::Encode(other)});
    const uint32_t ids[4] = {0, kA, kB, kC};
    for (int ix = 0; ix < r; ++ix)
        for (int iz = 0; iz < r; ++iz) s.cells.push_back(ids[blocks ? (ix / 5 + iz / 5) % 4 : (ix + 2 * iz) % 4]);
    return s;
}

uint32_t CellId(const RegionMapSpec& s, int ix, int iz) { return s.cells[static_cast<size_t>(ix) * s.resolution + iz]; }

using Capture = OrvaneTest::CoreLogCapture;

class RegionMap : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = Log::Level.load();
        Log::Level = Log::LogLevel::All;
        Log::Init(sink_);
    }
    void TearDown() override {
        Log::Level = saved_;
        Log::Init(nullptr);
    }
    std::shared_ptr<Capture> sink_ = std::make_shared<Capture>();
    Log::LogLevel saved_{};
};

}  // namespace

TEST_F(RegionMap, CellsInAllThreeEncodings) {
    for (int encoding : {0, 1, 2}) {
        SCOPED_TRACE(encoding);
        RegionMapSpec spec = Spec(encoding);
        Manager m;
        m.Load(RegionMapWriter::Write(spec));
        ASSERT_TRUE(m.IsRegionDataLoaded());
        EXPECT_EQ(m.RegionIDGetter()->GetCompressStatus(), encoding);
        struct Row {
            float x, z;
            uint32_t id;
        };
        const Row rows[] = {
            {-50, -50, CellId(spec, 0, 0)},
            {49.99f, -50, CellId(spec, 9, 0)},
            {-45, 34.9f, CellId(spec, 0, 8)},
            {-39.99999f, -50, CellId(spec, 1, 0)},  // within the 1e-5 cell tolerance
            {50, 0, 0},
            {-50.5f, 0, 0},
            {std::numeric_limits<float>::quiet_NaN(), 0, 0},
            {std::numeric_limits<float>::infinity(), 0, 0},
            {-std::numeric_limits<float>::infinity(), 0, 0},
            {3e38f, 3e38f, 0},
        };
        for (const Row& r : rows) EXPECT_EQ(m.GetRegionID(r.x, r.z), r.id) << r.x << "," << r.z;
        EXPECT_EQ(m.GetRegionID(OVVector3f(49.99f, 123, -50)), CellId(spec, 9, 0));
        EXPECT_EQ(m.RegionIDGetter()->GetOriginRegionMapData(), spec.cells);

        std::shared_ptr<Area> data;
        ASSERT_TRUE(m.GetRegionData(kB, data));
        EXPECT_EQ(data->name, "b");
        EXPECT_EQ(data->level, 2);
        EXPECT_EQ(data->tags, (std::vector<int16_t>{1, -2}));
        EXPECT_FALSE(m.GetRegionData(kC, data));  // a record of another type is not kept
        EXPECT_EQ(data, nullptr);
        EXPECT_FALSE(m.GetRegionData(0, data));

        m.Destroy();
        EXPECT_FALSE(m.IsRegionDataLoaded());
        EXPECT_EQ(m.GetRegionID(-50, -50), 0u);
        EXPECT_FALSE(m.GetRegionData(kA, data));
    }
    uint32_t l1, l2, l3, l4;
    Manager::GetAllLevelRegionID(kA, l1, l2, l3, l4);
    EXPECT_EQ(l1, 0x01000000u);
    EXPECT_EQ(l2, 0x01020000u);
    EXPECT_EQ(l3, 0x01020300u);
    EXPECT_EQ(l4, kA);
}

TEST_F(RegionMap, GeneratedFixturesLoad) {
    for (int encoding : {0, 1, 2}) {
        std::ifstream in(std::string(ORVANE_TEST_DATA) + "/region/map" + std::to_string(encoding) + ".bin", std::ios::binary);
        std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        OVRegionManagerTemplate<RegionGen::RegionRecord> m;
        m.Load(bytes);
        ASSERT_TRUE(m.IsRegionDataLoaded()) << encoding;
        // Bands of 3 cells: (ix / 3 + iz / 3) mod 3 picks none, "north" or "south".
        EXPECT_EQ(m.GetRegionID(-50, -50), 0u);
        EXPECT_EQ(m.GetRegionID(-50, -20), 16909060u);
        EXPECT_EQ(m.GetRegionID(-20, -20), 16909312u);
        std::shared_ptr<RegionGen::RegionRecord> r;
        ASSERT_TRUE(m.GetRegionData(16909312u, r));
        EXPECT_EQ(r->name, "south");
    }
}

TEST_F(RegionMap, IndexGridsAndChunkCoverage) {
    // Mode 0x05: flat grid of 1-byte indices. Index 2 is the second record; 4 is beyond the list.
    RegionMapSpec spec = Spec(1);
    spec.records.pop_back();
    for (auto& c : spec.cells) c = c == kC ? 0 : c;
    std::vector<uint8_t> bytes = RegionMapWriter::Write(spec);
    size_t grid = bytes.size() - 100;
    ASSERT_EQ(bytes[grid - 1], 0x05);
    bytes[grid + 0] = 2;  // cell (0, 0)
    bytes[grid + 1] = 3;  // cell (0, 1): index 3 with two records
    Manager m;
    m.Load(bytes);
    EXPECT_EQ(m.GetRegionID(-50, -50), kB);
    EXPECT_EQ(m.GetRegionID(-50, -40), 0u);

    // R 100, S 32: K 3, nine chunks; cells from 96 to 99 lie outside every chunk.
    RegionMapSpec big = Spec(2, 100, 32, 2);
    Manager c;
    c.Load(RegionMapWriter::Write(big));
    auto* high = dynamic_cast<OVCompressHighRegionIDGetter*>(c.RegionIDGetter());
    ASSERT_NE(high, nullptr);
    EXPECT_EQ(high->Chunks().ChunkNum(), 3);
    EXPECT_EQ(high->Chunks().CacheNum(), 3);  // ceil(max(9 / 4, 3))
    auto cells = high->GetOriginRegionMapData();
    for (int ix = 0; ix < 100; ++ix)
        for (int iz = 0; iz < 100; ++iz) {
            uint32_t want = (ix >= 96 || iz >= 96) ? 0 : CellId(big, ix, iz);
            ASSERT_EQ(cells[static_cast<size_t>(ix) * 100 + iz], want) << ix << "," << iz;
            ASSERT_EQ(high->GetRegionID(ix, iz), want) << ix << "," << iz;
        }
}

TEST_F(RegionMap, ChunkCacheDropsTheLeastRecentlyUsed) {
    Manager m;
    m.Load(RegionMapWriter::Write(Spec(2, 10, 5, 1, true)));  // K 2: four chunks, cache of 3
    auto& chunks = dynamic_cast<OVCompressHighRegionIDGetter*>(m.RegionIDGetter())->Chunks();
    EXPECT_EQ(chunks.CacheNum(), 3);
    // Chunk n holds ix in [5 (n / 2), +5) and iz in [5 (n mod 2), +5); cell size 10 from -50.
    auto touch = [&](int n) { m.GetRegionID(-50 + 50.0f * (n / 2) + 1, -50 + 50.0f * (n % 2) + 1); };
    for (int n : {0, 1, 2, 0, 3}) touch(n);
    EXPECT_EQ(chunks.CachedChunks(), (std::vector<int>{3, 0, 2}));
    touch(1);
    EXPECT_EQ(chunks.CachedChunks(), (std::vector<int>{1, 3, 0}));
}

TEST_F(RegionMap, DamagedChunkReadsAsNoRegionAndLogsOnce) {
    RegionMapSpec spec = Spec(2, 10, 5, 1, true);
    std::vector<uint8_t> bytes = RegionMapWriter::Write(spec);
    // Chunks follow the chunk-size byte as (int32 length, block); damage the second block.
    size_t at = 0;
    {
        // The chunk table follows the records, the mode byte and S.
        std::vector<size_t> starts;
        size_t p = 0;
        RegionReader r(bytes);
        std::vector<uint32_t> ids;
        std::vector<std::pair<uint32_t, Manager::Record>> list;
        int32_t res;
        OVVector3f bounds;
        ASSERT_TRUE(Manager::Deserialize(r, ids, list, res, bounds, {}, {}));
        p = bytes.size() - r.Left() + 2;  // mode byte and chunk size
        for (int n = 0; n < 4; ++n) {
            starts.push_back(p + 4);
            p += 4 + (bytes[p] | bytes[p + 1] << 8);
        }
        at = starts[1];
    }
    // A literal-length token that runs past the block.
    bytes[at] = 0xF0;
    bytes[at + 1] = 0xFF;
    Manager m;
    m.Load(bytes);
    auto& chunks = dynamic_cast<OVCompressHighRegionIDGetter*>(m.RegionIDGetter())->Chunks();
    for (int i = 0; i < 3; ++i) EXPECT_EQ(m.GetRegionID(-49, 1 + i), 0u);  // chunk 1: ix < 5, iz >= 5
    EXPECT_EQ(chunks.Decodes(), 1u) << "a chunk that failed is remembered, not decoded again";
    EXPECT_EQ(m.GetRegionID(-49, -49), CellId(spec, 0, 0));
    EXPECT_EQ(chunks.CachedChunks(), (std::vector<int>{0}));
    EXPECT_EQ(m.GetRegionID(-49, 4), 0u);
    EXPECT_EQ(chunks.Decodes(), 2u);
    ASSERT_EQ(sink_->Lines(Capture::Level::Error).size(), 1u);
    EXPECT_NE(sink_->Lines(Capture::Level::Error)[0].find("chunk 1"), std::string::npos);
    // The editor view stops at the damaged chunk: only chunk 0 (ix and iz below 5) is filled.
    auto grid = m.RegionIDGetter()->GetOriginRegionMapData();
    for (int ix = 0; ix < 10; ++ix)
        for (int iz = 0; iz < 10; ++iz)
            EXPECT_EQ(grid[ix * 10 + iz], ix < 5 && iz < 5 ? CellId(spec, ix, iz) : 0u) << ix << "," << iz;
}

TEST_F(RegionMap, MalformedFilesAreRefused) {
    const std::vector<uint8_t> good = RegionMapWriter::Write(Spec(2, 10, 5, 1, true));
    auto le = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int k = 0; k < 4; ++k) b[at + k] = static_cast<uint8_t>(v >> (8 * k));
    };
    RegionReader probe(good);
    std::vector<uint32_t> ids;
    std::vector<std::pair<uint32_t, Manager::Record>> list;
    int32_t res;
    OVVector3f bounds;
    ASSERT_TRUE(Manager::Deserialize(probe, ids, list, res, bounds, {}, {}));
    const size_t mode = good.size() - probe.Left();
    const size_t firstRecord = 24;

    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const Case cases[] = {
        {"resolution 0", [&](auto& b) { le(b, 16, 0); }},
        {"negative resolution", [&](auto& b) { le(b, 16, 0xFFFFFFF6u); }},
        {"huge resolution", [&](auto& b) { le(b, 16, 0x7FFFFFFFu); }},
        {"negative record count", [&](auto& b) { le(b, 20, 0xFFFFFFFFu); }},
        {"record count beyond the file", [&](auto& b) { le(b, 20, 100000000u); }},
        {"negative payload length", [&](auto& b) { le(b, firstRecord, 0xFFFFFFFFu); }},
        {"payload beyond the file", [&](auto& b) { le(b, firstRecord, 0x7FFFFFF0u); }},
        {"payload with bytes left over", [&](auto& b) { b[firstRecord] += 1; }},
        {"payload of an unregistered type", [&](auto& b) { b[firstRecord + 8 + 4] = 'Z'; }},
        {"index width 0", [&](auto& b) { b[mode] = 0x02; }},
        {"index width 5", [&](auto& b) { b[mode] = (5 << 2) | 2; }},
        {"chunk size 0", [&](auto& b) { b[mode + 1] = 0; }},
        {"chunk size 1: too many chunks", [&](auto& b) { b[mode + 1] = 1; }},
        {"negative chunk length", [&](auto& b) { le(b, mode + 2, 0xFFFFFFFFu); }},
        {"chunk length beyond the file", [&](auto& b) { le(b, mode + 2, 100000u); }},
        {"no mode byte", [&](auto& b) { b.resize(mode); }},
        {"flat grid cut short", [&](auto& b) { b[mode] = (1 << 2) | 1, b.resize(mode + 1 + 99); }},
        {"full grid cut short", [&](auto& b) { b[mode] = 0; }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        Manager m;
        EXPECT_THROW(m.Load(bytes), BrokenDataException) << c.what;
        EXPECT_FALSE(m.IsRegionDataLoaded()) << c.what;
        EXPECT_EQ(m.GetRegionID(-49, -49), 0u) << c.what;
    }
    // Every truncation of the header, the records or the chunk table is refused.
    for (size_t n = 4; n < good.size(); ++n) {
        Manager m;
        EXPECT_THROW(m.Load(std::span<const uint8_t>(good.data(), n)), BrokenDataException) << n;
        EXPECT_FALSE(m.IsRegionDataLoaded());
    }
    // A wrong magic loads nothing and says so; a failed load keeps the map loaded before.
    Manager m;
    std::vector<uint8_t> bad = good;
    bad[0] = 0x88;
    m.Load(bad);
    EXPECT_FALSE(m.IsRegionDataLoaded());
    ASSERT_EQ(sink_->Lines(Capture::Level::Error).size(), 1u);
    EXPECT_NE(sink_->Lines(Capture::Level::Error)[0].find("magic"), std::string::npos);
    m.Load(std::span<const uint8_t>(good.data(), 3));
    EXPECT_FALSE(m.IsRegionDataLoaded());
    m.Load(good);
    EXPECT_THROW(m.Load(std::span<const uint8_t>(good.data(), good.size() - 1)), BrokenDataException);
    EXPECT_TRUE(m.IsRegionDataLoaded());
    EXPECT_EQ(m.GetRegionID(-49, -49), CellId(Spec(2, 10, 5, 1, true), 0, 0));
}

TEST_F(RegionMap, TheGeneratorRefusesValuesOutOfRangeBeforeConvertingThem) {
    const std::filesystem::path tool = std::filesystem::path(ORVANE_BINARY_DIR) / "bin" / "regiongen";
    ASSERT_TRUE(std::filesystem::exists(tool));
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("regiongen-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    auto run = [&](const std::string& spec, std::string& out) {
        std::ofstream(dir / "spec.json") << spec;
        std::string cmd = tool.string() + " " + (dir / "spec.json").string() + " " + (dir / "out.bin").string() + " 2>&1";
        FILE* p = ::popen(cmd.c_str(), "r");
        char buf[512];
        out.clear();
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        int rc = ::pclose(p);
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    };
    auto spec = [](const std::string& changes) {
        std::string s = R"({"size": 100, "minX": -50, "minZ": -50, "resolution": 20, "encoding": 2, "chunkSize": 10,
                            "regions": [{"id": 7, "name": "a", "level": 1}], "pattern": {"band": 10}})";
        return s.substr(0, s.size() - 1) + changes + "}";
    };
    std::string out;
    ASSERT_EQ(run(spec(""), out), 0) << out;
    std::ifstream in(dir / "out.bin", std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    OVRegionManagerTemplate<RegionGen::RegionRecord> m;
    m.Load(bytes);
    EXPECT_TRUE(m.IsRegionDataLoaded());
    const auto good = bytes;

    struct Case {
        std::string changes;  // later keys replace earlier ones
        std::string said;
    };
    const Case cases[] = {
        {R"(, "resolution": 1e10)", "resolution must be a whole number from 1 to 8192"},
        {R"(, "resolution": 10.5)", "resolution must be a whole number"},
        {R"(, "size": -100)", "size must be a whole number from 0"},
        {R"(, "regions": [{"id": 7, "level": 1e20}])", "level must be a whole number"},
        {R"(, "regions": [{"id": -7}])", "id must be a whole number from 0 to 4294967295"},
        {R"(, "cells": [-1])", "a cell id must be a whole number"},
        {R"(, "chunkSize": 21)", "chunkSize must be from 1 to the resolution (20)"},
        {R"(, "chunkSize": 0)", "chunkSize must be from 1 to the resolution"},
        {R"(, "encoding": 3)", "encoding must be a whole number from 0 to 2"},
        {R"(, "minX": 1e300)", "minX must be a finite number"},
        {R"(, "pattern": {"band": 1e12})", "band must be a whole number"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(spec(c.changes), out), 1) << c.changes << ": " << out;
        EXPECT_NE(out.find("regiongen: " + c.said), std::string::npos) << c.changes << ": " << out;
    }
    std::ifstream again(dir / "out.bin", std::ios::binary);
    EXPECT_EQ(std::vector<uint8_t>((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>()), good)
        << "a refused spec leaves the previous map";
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 2)
        << "no temporary file left beside";
    std::filesystem::remove_all(dir);
}
