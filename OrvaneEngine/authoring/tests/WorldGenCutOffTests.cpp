// The authoring writer of the cut-off file: layers and the main one from a mask, records from the
// block's rasterizer, the check before writing, and the bytes as a Python reader sees them.
#include <gtest/gtest.h>

#include "OrvaneEngine/authoring/WorldGen.h"
#include "OrvaneEngine/scene/Terrain/OVTerrainBlock.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace OrvaneEngine;
using OrvaneTest::Quote;

namespace {

// A 16 x 16 mask: the left `split` columns hold alpha `left`, the rest alpha `right`.
Platform::Texture2D Mask(int split, uint8_t left, uint8_t right) {
    Platform::Texture2D t(16, 16);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) t.pixels[static_cast<size_t>(4 * (y * 16 + x) + 3)] = x < split ? left : right;
    return t;
}

TEST(WorldGenCutOff, LayersAndTheMainOneComeFromTheMask) {
    struct Row {
        int split;
        uint8_t left, right;
        std::vector<int32_t> layers;
        int main;
    };
    // Alpha below 4 is no layer; 4 (i + 1) is layer i; a tie goes to the lower index.
    const Row rows[] = {
        {16, 8, 8, {1}, 1},
        {4, 12, 3, {2}, 2},
        {10, 4, 252, {0, 62}, 0},
        {6, 4, 252, {0, 62}, 62},
        {8, 28, 7, {0, 6}, 0},  // 7 rounds down to layer 0; 128 pixels each, the lower wins
        {8, 255, 20, {4, 62}, 4},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.split * 1000 + row.left);
        const auto mask = Mask(row.split, row.left, row.right);
        const auto d = WorldGen::CutOffFromMask(mask);
        EXPECT_EQ(d.layers, row.layers);
        EXPECT_EQ(d.mainLayer, row.main);
        ASSERT_EQ(d.triangles.size(), row.layers.size() - 1);
    }
    // The record of the non-main layer 0 (6 of 16 columns) marks the triangles the rasterizer finds.
    const auto mask = Mask(6, 4, 252);
    const auto d = WorldGen::CutOffFromMask(mask);
    ASSERT_EQ(d.triangles.size(), 1u);
    const auto& r = d.triangles[0];
    EXPECT_EQ(r.size(), 2048u);
    // Cell (0, 0) lies under the left columns (layer 0), cell (31, 0) under layer 62 only.
    EXPECT_TRUE(r[0]);
    EXPECT_FALSE(r[2 * (31 * 32)]);
    // Columns from the middle on (cells xi >= 16) carry no layer-0 pixel at all.
    for (size_t t = 64 * 16; t < r.size(); ++t) {
        EXPECT_FALSE(r[t]) << t;
    }
    EXPECT_TRUE(WorldGen::CutOffFromMask(Mask(16, 3, 3)).layers.empty());
}

TEST(WorldGenCutOff, TheWriterChecksFirstAndPythonReadsItsBytes) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    const auto dir = OrvaneTest::ScratchDir("cutoff");
    const auto d = WorldGen::CutOffFromMask(Mask(6, 4, 252));
    std::string error;
    // 62 is past the slots of 8 materials: refused, nothing written.
    EXPECT_FALSE(WorldGen::WriteCutOffFile(dir / "TD_0_0_bt.bytes", d, 8, &error));
    EXPECT_EQ(error, "TD_0_0_bt.bytes: layer 62 outside 0..7 (8 materials)");
    EXPECT_FALSE(std::filesystem::exists(dir / "TD_0_0_bt.bytes"));
    ASSERT_TRUE(WorldGen::WriteCutOffFile(dir / "TD_0_0_bt.bytes", d, 63, &error)) << error;
    const auto one = WorldGen::CutOffFromMask(Mask(16, 8, 8));
    ASSERT_TRUE(WorldGen::WriteCutOffFile(dir / "TD_1_0_bt.bytes", one, 63, &error)) << error;

    // Python reads ours; its own file (a list in any order, trailing bytes) reads back here.
    const auto script = dir / "bt.py";
    OrvaneTest::WriteFile(script, [] {
        const std::string s = R"(import struct, sys
def read(path):
    b = open(path, 'rb').read()
    n, = struct.unpack_from('<i', b, 0)
    at, recs = 4, []
    for _ in range(n - 1):
        t, = struct.unpack_from('<i', b, at)
        recs.append(sum(1 for x in b[at + 4:at + 4 + t] if x))
        at += 4 + t
    layers = list(struct.unpack_from('<%di' % n, b, at))
    return n, recs, layers, b[at + 4 * n], len(b) - at - 4 * n - 1
print(read(sys.argv[1]))
print(read(sys.argv[2]))
rec = bytes([1 if i % 3 == 0 else 0 for i in range(2048)])
open(sys.argv[3], 'wb').write(struct.pack('<i', 3) + struct.pack('<i', 2048) + rec + struct.pack('<i', 2048) + rec
                              + struct.pack('<3i', 9, 2, 5) + bytes([9]) + b'xx')
)";
        return std::vector<uint8_t>(s.begin(), s.end());
    }());
    int status = -1;
    const std::string out = OrvaneTest::Run(Quote(python) + " " + Quote(script.string()) + " " +
                                                Quote((dir / "TD_0_0_bt.bytes").string()) + " " +
                                                Quote((dir / "TD_1_0_bt.bytes").string()) + " " +
                                                Quote((dir / "py_bt.bytes").string()),
                                            &status);
    ASSERT_EQ(status, 0) << out;
    const size_t marked = static_cast<size_t>(std::count(d.triangles[0].begin(), d.triangles[0].end(), true));
    EXPECT_EQ(out, "(2, [" + std::to_string(marked) + "], [0, 62], 62, 0)\n(1, [], [1], 1, 0)\n");
    const auto theirs = CutOffFile::Read(OrvaneTest::ReadFile(dir / "py_bt.bytes"), 10);
    ASSERT_TRUE(theirs);
    EXPECT_EQ(theirs->layers, (std::vector<int32_t>{9, 2, 5}));
    EXPECT_EQ(theirs->mainLayer, 9);
    EXPECT_EQ(theirs->trailingBytes, 2u);
    ASSERT_EQ(theirs->triangles.size(), 2u);
    EXPECT_TRUE(theirs->triangles[1][3]);
    EXPECT_FALSE(theirs->triangles[1][4]);
    std::filesystem::remove_all(dir);
}

TEST(WorldGenCutOff, MasksInEveryPngFormReadTheirAlphaUnchanged) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    const auto dir = OrvaneTest::ScratchDir("masks");
    const auto script = dir / "masks.py";
    OrvaneTest::WriteFile(script, [] {
        const std::string s = R"(import struct, sys, zlib
A = [3, 4, 7, 8, 252, 255]
def chunk(t, d):
    return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
def png(path, ctype, depth, row, extra=b''):
    ihdr = struct.pack('>IIBBBBB', len(A), 1, depth, ctype, 0, 0, 0)
    data = chunk(b'IHDR', ihdr) + extra + chunk(b'IDAT', zlib.compress(b'\0' + row)) + chunk(b'IEND', b'')
    open(path, 'wb').write(b'\x89PNG\r\n\x1a\n' + data)
d = sys.argv[1]
png(d + '/rgba.png', 6, 8, b''.join(bytes([10, 20, 30, a]) for a in A))
png(d + '/grey.png', 4, 8, b''.join(bytes([40, a]) for a in A))
png(d + '/palette.png', 3, 8, bytes(range(len(A))),
    chunk(b'PLTE', b''.join(bytes([i, i, i]) for i in range(len(A)))) + chunk(b'tRNS', bytes(A)))
png(d + '/deep.png', 6, 16, b''.join(struct.pack('>4H', 1000, 2000, 3000, a * 257) for a in A))
)";
        return std::vector<uint8_t>(s.begin(), s.end());
    }());
    int status = -1;
    const std::string out = OrvaneTest::Run(Quote(python) + " " + Quote(script.string()) + " " + Quote(dir.string()), &status);
    ASSERT_EQ(status, 0) << out;
    const std::vector<uint8_t> alphas{3, 4, 7, 8, 252, 255};
    for (const char* name : {"rgba.png", "grey.png", "palette.png", "deep.png"}) {
        SCOPED_TRACE(name);
        const auto bytes = OrvaneTest::ReadFile(dir / name);
        const auto t = Platform::Texture2D::DecodePng(bytes.data(), bytes.size());
        ASSERT_TRUE(t);
        ASSERT_EQ(t->pixels.size(), alphas.size() * 4);
        for (size_t i = 0; i < alphas.size(); ++i) EXPECT_EQ(t->pixels[4 * i + 3], alphas[i]) << i;
        // Below 4 no layer, 4..7 layer 0, 8 layer 1, 252 and 255 layer 62.
        const auto d = WorldGen::CutOffFromMask(*t);
        EXPECT_EQ(d.layers, (std::vector<int32_t>{0, 1, 62}));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
