// Block files against a codec written from the format's tables (tests/data/entity_blocks.py),
// and the loader's template counting over a scripted engine I/O.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneEngine/entities/VeskEntityResLoader.h"
#include "OrvaneEngine/scene/IO/EngineIO.h"
#include "Platform/App/Application.h"
#include "Platform/IO/MemoryStream.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Threads/Log.h"

namespace {

using namespace OrvaneEngine;
namespace fs = std::filesystem;

// A path that cannot be opened gives an empty vector instead of an error, so a missing fixture
// first shows up in the checks on its contents.
std::vector<uint8_t> ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Collects what the command prints on standard output, in chunks of up to 512 bytes. A pipe that
// cannot be opened gives an empty string.
std::string Capture(const std::string& cmd) {
    std::string out;
    FILE* f = popen(cmd.c_str(), "r");
    if (!f) return out;
    char buf[512];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    pclose(f);
    return out;
}

const std::string kScript = std::string("python3 ") + ORVANE_TEST_DATA + "/entity_blocks.py";

class BlockFiles : public ::testing::Test {
protected:
    static inline fs::path dir;
    static void SetUpTestSuite() {
        // The process id keeps test processes that run side by side out of each other's
        // directories.
        dir = fs::temp_directory_path() / ("entity_blocks_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        // The script writes the fixture files that Data opens by name. Running it once for the
        // suite spares a Python start per test.
        ASSERT_EQ(std::system((kScript + " make " + dir.string()).c_str()), 0);
    }
    static void TearDownTestSuite() { fs::remove_all(dir); }

    // The bytes come from the temporary directory, but strFile gets an asset-style path, which the
    // older-reader test checks when the data is handed on.
    static MapBlockData Data(const std::string& name) {
        MapBlockData d;
        d.block = std::make_shared<MapBlock>();
        d.strFile = "World/SceneInfoData/" + name;
        d.data = ReadFile(dir / name);
        return d;
    }
    // What the Python reader prints for these bytes.
    static std::string PyRead(const std::vector<uint8_t>& bytes) {
        // Later calls overwrite the same file; the printed text has been returned by then.
        const fs::path p = dir / "ours.bytes";
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before Python opens the file.
        std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return Capture(kScript + " read " + p.string());
    }
    // Turns a decoded list back into block-file bytes. The SaveBlock functions write what follows
    // the version string, so the string is written here first and has to match the function chosen
    // below it.
    static std::vector<uint8_t> Write(const std::shared_ptr<EntityList>& list, bool v20191031) {
        MapBlock block;
        // 2 marks the block as loaded; without it the writer would put down a zero count and leave
        // the list out.
        block.LoadState = 2;
        block.listEntity = list;
        Platform::MemoryStream s;
        Platform::BinaryWriter w(s);
        w.Write(v20191031 ? VeskEntityResLoader::kVer20191031 : VeskEntityResLoader::kVer20190911);
        if (v20191031) {
            VeskEntityResLoader::SaveBlock_Ver20191031(block, w);
        } else {
            VeskEntityResLoader::SaveBlock_Ver20190911(block, w);
        }
        return s.ToArray();
    }

    VeskEntityResLoader loader;
};

// The newer fixture holds three records over a table of two paths, so the third record reaches "A"
// through the same index as the first.
TEST_F(BlockFiles, ReadsThePathTableAndRecordsOfBothVersions) {
    auto d = Data("aba.bytes");
    auto list = loader.DealBlockData(d);
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 3u);
    const auto& a = *(*list)[0];
    EXPECT_EQ(a.GetEntityType(), 0);
    EXPECT_EQ(a.ID, 1);
    EXPECT_EQ(a.GroupID, 2);
    EXPECT_EQ(a.mszResPath, "A");
    // blockNode is a weak reference, so d has to stay alive in a local for lock() to give the
    // block back.
    EXPECT_EQ(a.blockNode.lock(), d.block);
    EXPECT_EQ(a.GetPos().x, 1.5f);
    EXPECT_EQ(a.EulerAnglesY, 90.0f);
    const auto& b = *(*list)[1];
    EXPECT_EQ(b.GetEntityType(), 1);
    EXPECT_EQ(b.mszResPath, "B");
    EXPECT_EQ(b.ScaleZ, 2.0f);
    EXPECT_EQ(b.EulerAnglesZ, 30.0f);
    EXPECT_EQ((*list)[2]->mszResPath, "A");
    EXPECT_EQ((*list)[2]->PosZ, -9.0f);
    EXPECT_EQ((*list)[2]->ScaleY, 3.0f);

    // The older version: group 0, the reserved float skipped.
    auto old = loader.DealBlockData(Data("old.bytes"));
    ASSERT_TRUE(old);
    ASSERT_EQ(old->size(), 2u);
    EXPECT_EQ((*old)[0]->GetEntityType(), 2);
    EXPECT_EQ((*old)[0]->ID, 10);
    EXPECT_EQ((*old)[0]->GroupID, 0);
    EXPECT_EQ((*old)[0]->mszResPath, "Trees/Oak");
    EXPECT_EQ((*old)[0]->PosX, 100.0f);
    EXPECT_EQ((*old)[0]->EulerAnglesY, 45.0f);
    EXPECT_EQ((*old)[0]->ScaleY, 2.0f);
    EXPECT_EQ((*old)[1]->mszResPath, "Chars/Deer");
}

// No data and a block without entities both give null, not an empty list, whereas a record without
// a usable path or with an unknown kind does not cost the block its other records.
TEST_F(BlockFiles, EdgeBlocks) {
    EXPECT_EQ(loader.DealBlockData(MapBlockData{}), nullptr);
    EXPECT_EQ(loader.DealBlockData(Data("empty.bytes")), nullptr);
    auto nopath = loader.DealBlockData(Data("nopath.bytes"));
    ASSERT_TRUE(nopath);
    EXPECT_EQ((*nopath)[0]->mszResPath, "A");
    EXPECT_EQ((*nopath)[1]->mszResPath, "");
    auto kind7 = loader.DealBlockData(Data("kind7.bytes"));
    ASSERT_TRUE(kind7);
    // Kind byte 7 has no class of its own and falls back to type 0, as in the entity factory.
    EXPECT_EQ((*kind7)[0]->GetEntityType(), 0);
    auto longPath = loader.DealBlockData(Data("long.bytes"));
    ASSERT_TRUE(longPath);
    EXPECT_EQ((*longPath)[0]->mszResPath.size(), 300u);
}

TEST_F(BlockFiles, OtherVersionsAndUnreadableStartsGoToTheOlderReader) {
    std::vector<std::string> seen;
    // The hook is static and this lambda refers to the local list, so it must be cleared before
    // the test ends.
    SceneResourcesManagerUtils::legacyReader = [&](const MapBlockData& d) {
        seen.push_back(d.strFile);
        return std::make_shared<EntityList>();
    };
    EXPECT_TRUE(loader.DealBlockData(Data("other.bytes")));
    EXPECT_TRUE(loader.DealBlockData(Data("legacy.bytes")));
    EXPECT_EQ(seen, (std::vector<std::string>{"World/SceneInfoData/other.bytes", "World/SceneInfoData/legacy.bytes"}));
    // Clearing the hook also sets up the second half: with no older reader installed, the same
    // file gives null and one warning, not an error.
    SceneResourcesManagerUtils::legacyReader = nullptr;
    Platform::LogCapture log;
    EXPECT_EQ(loader.DealBlockData(Data("legacy.bytes")), nullptr);
    EXPECT_EQ(log.Count(Platform::LogType::Warning), 1u);
    EXPECT_EQ(log.Count(Platform::LogType::Error), 0u);
}

// Paths come in table order, once per table entry: three records over A and B give two paths. Null
// is kept for missing data; an unknown version or an empty block gives an empty list.
TEST_F(BlockFiles, GetResPath) {
    EXPECT_FALSE(VeskEntityResLoader::GetResPath(MapBlockData{}));
    EXPECT_EQ(*VeskEntityResLoader::GetResPath(Data("aba.bytes")), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(*VeskEntityResLoader::GetResPath(Data("old.bytes")), (std::vector<std::string>{"Trees/Oak", "Chars/Deer"}));
    EXPECT_TRUE(VeskEntityResLoader::GetResPath(Data("other.bytes"))->empty());
    EXPECT_TRUE(VeskEntityResLoader::GetResPath(Data("empty.bytes"))->empty());
}

// The writer builds its path table afresh, numbering paths as the records first use them. A
// fixture can therefore match byte for byte just when its own table has that order; otherwise the
// records are compared through the Python reader.
TEST_F(BlockFiles, OurWriterMatchesTheTablesBothWays) {
    // Byte for byte where the fixture was written in first-occurrence order.
    for (const char* name : {"aba.bytes", "long.bytes", "four.bytes"}) {
        SCOPED_TRACE(name);
        auto d = Data(name);
        EXPECT_EQ(Write(loader.DealBlockData(d), true), d.data);
    }
    auto longBytes = Write(loader.DealBlockData(Data("long.bytes")), true);
    // Version string, two counts, an index: then the two-byte length of the 300-byte path.
    ASSERT_GT(longBytes.size(), 26u);
    // The offset is 12 for the version, 4 + 4 for the counts and 4 for the index. The length goes
    // out seven bits at a time, low bits first: 300 is 2 * 128 + 44, so 44 with the continuation
    // bit is 0xAC, then 2.
    EXPECT_EQ(longBytes[24], 0xAC);
    EXPECT_EQ(longBytes[25], 0x02);
    // Read back by the Python reader to the same records.
    EXPECT_EQ(PyRead(Write(loader.DealBlockData(Data("aba.bytes")), true)), PyRead(Data("aba.bytes").data));
    auto old = Data("old.bytes");
    EXPECT_EQ(Write(loader.DealBlockData(old), false), old.data);
    EXPECT_EQ(PyRead(Write(loader.DealBlockData(old), false)), PyRead(old.data));
    // A block that is not loaded writes a zero count only.
    MapBlock idle;
    Platform::MemoryStream s;
    Platform::BinaryWriter w(s);
    VeskEntityResLoader::SaveBlock_Ver20191031(idle, w);
    // The four bytes are the entity count; no path count follows it.
    EXPECT_EQ(s.ToArray(), (std::vector<uint8_t>{0, 0, 0, 0}));
}

TEST_F(BlockFiles, DamagedBlocksAreRefusedWhole) {
    const auto good = Data("aba.bytes").data;
    // Overwrites bytes in a copy of the good block without changing its length, so each case
    // differs from a readable file in one field.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        auto b = good;
        std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
        return b;
    };
    // Offsets: version 0..11, entityCount 12, pathCount 16, (0, "A") 20, (1, "B") 26, records 32.
    std::map<std::string, std::vector<uint8_t>> cases = {
        {"negative entity count", patched(12, {0xFF, 0xFF, 0xFF, 0xFF})},
        {"huge entity count", patched(12, {0xFF, 0xFF, 0xFF, 0x7F})},
        {"negative path count", patched(16, {0xFE, 0xFF, 0xFF, 0xFF})},
        {"huge path count", patched(16, {0x00, 0x00, 0x00, 0x10})},
        {"path index twice", patched(26, {0, 0, 0, 0})},
        {"path longer than the file", patched(24, {0x7F})},
        {"path not UTF-8", patched(25, {0xFF})},
    };
    // Starting at 13 leaves the version string whole, so the newer reader is still the one chosen.
    // The cuts then fall at 13 inside the entity count, at 20 before the first path, at 27 inside
    // the second index, and so on.
    for (size_t n = 13; n < good.size(); n += 7) cases["truncated at " + std::to_string(n)] = {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)};
    for (const auto& [what, bytes] : cases) {
        SCOPED_TRACE(what);
        MapBlockData d{std::make_shared<MapBlock>(), "World/SceneInfoData/SceneBlock1_2", false, bytes};
        Platform::LogCapture log;
        EXPECT_EQ(loader.DealBlockData(d), nullptr);
        // One damaged block gives one error naming its file, however far the reader got.
        EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
        EXPECT_TRUE(log.Contains("SceneBlock1_2"));
    }
    // Bytes after the last record are allowed.
    auto longer = good;
    longer.push_back(0x55);
    MapBlockData d{std::make_shared<MapBlock>(), "x", false, longer};
    ASSERT_TRUE(loader.DealBlockData(d));
    EXPECT_EQ(loader.DealBlockData(d)->size(), 3u);
}

// Saving needs three things at once: the editor platform, a block in state 2 and the installed
// writer hook. The file name is built from the folder, u and v, here 3 and 12.
TEST_F(BlockFiles, SaveBlockWritesInTheEditorOnlyThroughTheWriter) {
    auto block = std::make_shared<MapBlock>();
    block->u = 3;
    block->v = 12;
    block->LoadState = 2;
    block->listEntity = loader.DealBlockData(Data("aba.bytes"));
    loader.SetFilePath("World/SceneInfoData");
    std::map<std::string, std::vector<uint8_t>> written;
    VeskEntityResLoader::editorBlockWriter = [&](const std::string& p, const std::vector<uint8_t>& b) {
        written[p] = b;
        return true;
    };
    {
        Platform::LogCapture log;
        Platform::Application::platform(Platform::RuntimePlatform::LinuxPlayer);
        loader.SaveBlock(block);
        EXPECT_TRUE(written.empty());
        // Outside the editor the request is refused with an error, and the hook is not called.
        EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
    }
    Platform::Application::platform(Platform::RuntimePlatform::LinuxEditor);
    loader.SaveBlock(block);
    EXPECT_EQ(written["World/SceneInfoData/SceneBlock3_12.bytes"], Data("aba.bytes").data);
    written.clear();
    // Back in the editor, state 1 alone is enough to keep the block from being written.
    block->LoadState = 1;
    loader.SaveBlock(block);
    EXPECT_TRUE(written.empty());
    // The hook refers to the local map and the platform override is global, so both are undone for
    // the tests that follow.
    VeskEntityResLoader::editorBlockWriter = nullptr;
    Platform::Application::Reset();
}

}  // namespace
