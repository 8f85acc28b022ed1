// The cut-off file: layouts read back, every refusal with its reason, trailing bytes and repeats.
#include <gtest/gtest.h>

#include "OrvaneEngine/scene/Terrain/CutOffFile.h"

using namespace OrvaneEngine;

namespace {

// Marks triangles 0, step, 2 * step and so on; Every(1) marks them all. The step must be positive,
// since 0 would never end the loop.
std::vector<bool> Every(int step) {
    std::vector<bool> t(CutOffFile::kTriangles);
    for (size_t i = 0; i < t.size(); i += static_cast<size_t>(step)) t[i] = true;
    return t;
}

// Takes one triangle record fewer than there are layers. A main layer missing from the list still
// encodes, which the last refusal row relies on.
std::vector<uint8_t> File(std::vector<int32_t> layers, std::vector<std::vector<bool>> tri, uint8_t main) {
    CutOffFile::Data d;
    d.layers = std::move(layers);
    d.triangles = std::move(tri);
    d.mainLayer = main;
    return CutOffFile::Encode(d);
}

// Writes the low byte first, so 64 becomes 40 00 00 00 in hex. The unsigned cast makes -1 four FF
// bytes. Nothing checks the bounds: four bytes must exist from the given position.
void PutInt(std::vector<uint8_t>& b, size_t at, int32_t v) {
    for (int s = 0; s < 4; ++s) b[at + static_cast<size_t>(s)] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * s));
}

TEST(CutOffFile, LayoutsReadBack) {
    // N = 1: no records, the one index, then the main byte.
    auto one = File({5}, {}, 5);
    // Four bytes of layer count, four for the single index and one main byte.
    ASSERT_EQ(one.size(), 9u);
    auto d = CutOffFile::Read(one, 8);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->layers, std::vector<int32_t>{5});
    EXPECT_TRUE(d->triangles.empty());
    EXPECT_EQ(d->mainLayer, 5);

    // The list in any order; records follow ascending layer order (the file's business).
    auto three = File({3, 0, 1}, {Every(2), Every(3)}, 3);
    // With 4 slots the valid layers are 0 to 3, so layer 3 tests the upper edge.
    d = CutOffFile::Read(three, 4);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->layers, (std::vector<int32_t>{3, 0, 1}));
    ASSERT_EQ(d->triangles.size(), 2u);
    EXPECT_EQ(d->triangles[0], Every(2));
    EXPECT_EQ(d->triangles[1], Every(3));
    EXPECT_EQ(d->trailingBytes, 0u);

    // Trailing bytes are counted and ignored; a repeated index is accepted.
    three.insert(three.end(), {9, 9, 9});
    d = CutOffFile::Read(three, 4);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->trailingBytes, 3u);
    EXPECT_EQ(d->layers.size(), 3u);
    // The count is 2 even though both entries name the same layer, so one record is still
    // required.
    d = CutOffFile::Read(File({2, 2}, {Every(1)}, 2), 4);
    ASSERT_TRUE(d);
    EXPECT_EQ(d->layers, (std::vector<int32_t>{2, 2}));
}

TEST(CutOffFile, RefusalsNameTheirReason) {
    // The valid base that most rows damage in one place, so each reason can be traced to a single
    // change.
    const auto good = File({0, 1}, {Every(2)}, 0);
    struct Row {
        std::vector<uint8_t> bytes;
        int32_t slots;
        std::string reason;
    };
    auto with = [&](size_t at, int32_t v) {
        auto b = good;
        PutInt(b, at, v);
        return b;
    };
    // Keeping 6 bytes stops inside the record's triangle count; keeping 100 leaves 92 of its
    // triangles.
    auto cut = [&](size_t keep) { return std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(keep)); };
    // Offset of the layer list: layer count, triangle count, then one byte per triangle, so 8 +
    // 2048 = 2056. Keeping list + 8 bytes drops only the main byte.
    const size_t list = 4 + 4 + CutOffFile::kTriangles;
    // Huge counts must be refused by value, not by running out of data. The 64-material row shows
    // a second cap: layers end at 62 there, while 4 materials allow 0 to 3.
    std::vector<Row> rows = {
        {{}, 4, "shorter than its layer count"},
        {with(0, 0), 4, "layer count 0 outside 1..63"},
        {with(0, 64), 4, "layer count 64 outside 1..63"},
        {with(0, -1), 4, "layer count -1 outside 1..63"},
        {with(0, 0x7fffffff), 4, "layer count 2147483647 outside 1..63"},
        {with(4, 2047), 4, "record 0: 2047 triangles, 2048 expected"},
        {with(4, 0x7fffffff), 4, "record 0: 2147483647 triangles, 2048 expected"},
        {cut(6), 4, "record 0: data ends before its count"},
        {cut(100), 4, "record 0: data ends inside its triangles"},
        {cut(list + 8), 4, "data ends before the layer list"},
        {with(list, 63), 64, "layer 63 outside 0..62 (64 materials)"},
        {with(list, -2), 4, "layer -2 outside 0..3 (4 materials)"},
        {good, 1, "layer 1 outside 0..0 (1 materials)"},
        {File({0, 1}, {Every(2)}, 2), 4, "main layer 2 is not among the listed layers"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.reason);
        EXPECT_EQ(CutOffFile::Check(row.bytes, row.slots), row.reason);
        std::string error;
        // Read must refuse with the same text as Check, so the two cannot drift apart.
        EXPECT_FALSE(CutOffFile::Read(row.bytes, row.slots, &error));
        EXPECT_EQ(error, row.reason);
    }
    // An empty reason means accepted, which proves the undamaged base is valid.
    EXPECT_EQ(CutOffFile::Check(good, 4), "");
}

}  // namespace
