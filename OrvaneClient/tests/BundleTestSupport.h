/*
 * Tests the bundle manager against real files: a sample layout is written, packed by the external
 * tool, and then partly damaged on disk. BundleFixture::Start points the application at the packed
 * folder, sets the bundle flags, creates the manager and runs frames until it reports ready. The
 * damage comes after packing because the packer needs intact sources. Record works only once Start
 * has succeeded, as it reads through the manager pointer set there.
 */
#pragma once
// Bundles packed by the packer for the bundle-mode back end's tests, plain and under MD5 names,
// and a fixture that starts the manager over them on the test clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Assets/AbManager.h"
#include "OrvaneClient/tests/AssetTestSupport.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/TextAsset.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/TestClock.h"
#include "tests/support/AssetFiles.h"
#include "tests/support/Programs.h"

namespace AssetTest {

namespace fs = std::filesystem;

// Gives "null" for a null pointer and for an object of another type alike.
inline std::string TextOf(const std::shared_ptr<Platform::Object>& obj) {
    auto text = std::dynamic_pointer_cast<Platform::TextAsset>(obj);
    return text ? std::string(text->text()) : "null";
}

// Runs the packer over `layout` in `dir`; the packed folder is dir/out.
inline fs::path PackBundles(const fs::path& dir, const std::string& layout, bool md5) {
    Platform::Files::WriteAllText(dir / "layout.json", layout);
    const std::string tool = (fs::path(ORVANE_BINARY_DIR) / "bin" / "bundlepack").string();
    // Starts as a failure, so a run that never sets it cannot pass for a success.
    int status = -1;
    const std::string said = OrvaneTest::Run(OrvaneTest::Quote(tool) + " " + OrvaneTest::Quote((dir / "layout.json").string()) +
                                                 " " + OrvaneTest::Quote((dir / "out").string()) + (md5 ? " --md5" : "") + " 2>&1",
                                             &status);
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    // The path is returned even when packing failed; the tool's output, errors included through
    // 2>&1, is in the message.
    EXPECT_EQ(status, 0) << said;
    return dir / "out";
}

// The sample set: ui/common depends on dep/a and dep/b; "broken" and "flaky" are damaged after
// packing; "late" depends on "flaky"; "gone" is deleted and unlisted, "needs" depends on it;
// "empty" lists no asset.
inline fs::path PackSampleSet(const std::string& name, bool md5) {
    const fs::path dir = OrvaneTest::ScratchDir(name);
    auto text = [&](const std::string& file, const std::string& body) { Platform::Files::WriteAllText(dir / "src" / file, body); };
    fs::create_directories(dir / "src");
    // Each file holds its own stem, so the text read back tells which source it came from: a1.txt
    // reads "a1".
    for (const char* t : {"a1", "b1", "t1", "t2", "x"}) text(std::string(t) + ".txt", t);
    // 16 by 8 pixels, cut below into two 8 by 8 sprites side by side.
    OrvaneTest::WriteFile(dir / "src/Icons.png", OrvaneTest::MakePng(16, 8));
    text("Icons.png.sprites.json", R"({"sprites": [{"name": "Btn_Red", "rect": [0, 0, 8, 8]}, {"name": "Btn_Blue", "rect": [8, 0, 8, 8]}]})");
    // Its sprite btn_red differs only in case from Btn_Red in Icons.png, and both images go into
    // ui/common.
    OrvaneTest::WriteFile(dir / "src/Other.png", OrvaneTest::MakePng(4, 4));
    text("Other.png.sprites.json", R"({"sprites": [{"name": "btn_red", "rect": [0, 0, 4, 4]}]})");
    const fs::path out = PackBundles(dir, R"({"root": "src", "bundles": [
        {"name": "dep/a", "assets": [{"source": "a1.txt", "path": "dep/a/a1.txt"}]},
        {"name": "dep/b", "assets": [{"source": "b1.txt", "path": "dep/b/b1.txt"}]},
        {"name": "ui/common", "dependencies": ["dep/a", "dep/b"], "assets": [
            {"source": "t1.txt", "path": "ui/common/t1.txt"}, {"source": "t2.txt", "path": "ui/common/t2.txt"},
            {"source": "Icons.png", "path": "ui/common/icons.png"}, {"source": "Other.png", "path": "ui/common/other.png"}]},
        {"name": "broken", "assets": [{"source": "x.txt", "path": "broken/x.txt"}, {"source": "Icons.png", "path": "broken/icons.png"}]},
        {"name": "flaky", "assets": [{"source": "a1.txt", "path": "flaky/a1.txt"}]},
        {"name": "late", "dependencies": ["flaky"], "assets": [{"source": "x.txt", "path": "late/x.txt"}]},
        {"name": "gone", "assets": [{"source": "x.txt", "path": "gone/x.txt"}]},
        {"name": "needs", "dependencies": ["gone"], "assets": [{"source": "x.txt", "path": "needs/x.txt"}]},
        {"name": "empty", "assets": []}]})",
                                     md5);
    // The name on disk depends on the mode, so damaging, deleting and unlisting all go through
    // here.
    auto file = [&](const std::string& bundle) {
        return md5 ? ResourceManager::Instance()->GetABFileMD5Path(bundle) : bundle + Platform::Application::bundleSuffix();
    };
    // These two stay present and listed, so the fault shows only when the content is read.
    for (const char* damaged : {"broken", "flaky"}) Platform::Files::WriteAllText(out / file(damaged), "not a zip");
    fs::remove(out / file("gone"));
    std::string listed;
    // Rebuilds the list without "gone". The newline goes in front of every entry but the first, so
    // no blank line appears at the start.
    for (const auto& line : Platform::Files::SplitLines(Platform::Files::ReadAllText(out / AbManager::LOCALASSETS)))
        if (line != file("gone")) listed += (listed.empty() ? "" : "\n") + line;
    Platform::Files::WriteAllText(out / AbManager::LOCALASSETS, listed);
    return out;
}

// The ready callback captures `this`, so the fixture has to outlive the manager's start.
struct BundleFixture : Fixture {
    Platform::TestClock clock;
    AbManager* manager = nullptr;
    bool ready = false;

    // The manager over `packed`, its catalogues read.
    void Start(const fs::path& packed, bool md5) {
        // The path and the flags are set before InitSingleton so that the manager starts with
        // them.
        Platform::Application::streamingAssetsPath(packed.string());
        ResourceManager::IS_BUNDLE = true;
        ResourceManager::IS_BUNDLE_MD5 = md5;
        ResourceManager::SHOW_LOG = true;
        AbManager::InitSingleton(Platform::SceneObject::Create("Assets"), 0, OrvaneEngineCore::Action([this] { ready = true; }));
        // At most 200 frames, so a manager that never becomes ready fails the assertion instead of
        // hanging the run.
        for (int i = 0; i < 200 && !ready; ++i) Frames(1);
        // Leaves only Start: the calling test goes on with `manager` still null unless it checks
        // for a fatal failure.
        ASSERT_TRUE(ready);
        // Not owned; valid only as long as the singleton lives.
        manager = AbManager::m_ins.get();
    }
    // An unknown bundle name throws from at() instead of adding an empty record.
    AbInfo& Record(const std::string& bundle) { return *manager->mAbDict.at(bundle); }
};

}  // namespace AssetTest
