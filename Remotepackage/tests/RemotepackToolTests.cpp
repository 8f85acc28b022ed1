// The remotepack program over the sample layout: the same input gives the same bytes, and its
// catalogue reads back (here and in the independent reader) with the sizes and CRCs of its files.
#include <gtest/gtest.h>

#include "Platform/IO/FileStream.h"
#include "Platform/IO/Files.h"
#include "Platform/Reflect/Json.h"
#include "Remotepackage/Package/RemoteResConfig.h"
#include "Remotepackage/Packer/PackageDefaultPacker.h"
#include "Remotepackage/Packer/PackageUtils.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace fs = std::filesystem;
using namespace Remotepackage;

TEST(RemotepackTool, SampleLayoutTwiceAndReadBack) {
    const fs::path tool = fs::path(ORVANE_BINARY_DIR) / "bin" / "remotepack";
    const std::string layout = std::string(ORVANE_SOURCE_DIR) + "/samples/remote/layout.json";
    auto dir = OrvaneTest::ScratchDir("remotepack");
    int status = 0;
    // Each run writes to its own directory, so the two outputs can be compared file by file
    // afterwards.
    for (const char* run : {"one", "two"}) {
        OrvaneTest::Run(OrvaneTest::Quote(tool.string()) + " " + layout + " " + (dir / run).string(), &status);
        ASSERT_EQ(status, 0);
    }
    // Comparing the listings first catches a file that only one run produced; the loop below walks
    // the names of the first run alone.
    auto files = Platform::Files::List(dir / "one", true);
    EXPECT_EQ(files, Platform::Files::List(dir / "two", true));
    for (const auto& f : files) {
        // The listing can hold entries that are not files, such as the packs directory, and these
        // have no bytes to compare.
        if (!Platform::Files::FileExists(dir / "one" / f)) continue;
        EXPECT_EQ(OrvaneTest::ReadFile(dir / "one" / f), OrvaneTest::ReadFile(dir / "two" / f)) << f;
    }

    auto config = RemoteResConfig::From(OrvaneTest::ReadFile(dir / "one/ABConfig.bytes"));
    ASSERT_EQ(config->PackageList()->size(), 3u);
    for (const auto& p : *config->PackageList()) {
        // A package's Path is relative to the output directory, so it is joined to it before the
        // size and CRC are taken from the real file.
        Platform::FileStream f(dir / "one" / p->Path, Platform::FileStreamMode::Read);
        EXPECT_EQ(p->Size, f.Length()) << p->Path;
        EXPECT_EQ(p->Crc, PackageUtils::StreamCrc(f)) << p->Path;
    }
    EXPECT_EQ(config->GetRemotePackageByABName("ui/icons")->Path, "packs/ui.pack");
    EXPECT_EQ(config->GetGroup("g")->GetGroup("maps")->AbList.at(0)->Path, "packs/map.zip");
    PackageZIPPacker zip;
    Platform::FileStream in(dir / "one/packs/map.zip", Platform::FileStreamMode::Read);
    std::vector<std::string> names;
    // Unpacking puts the entry ui/map under the cache directory by its name, where its bytes must
    // equal the source bundle.
    zip.Unpack(in, (dir / "cache").string(), names);
    EXPECT_EQ(OrvaneTest::ReadFile(dir / "cache/ui/map"),
              OrvaneTest::ReadFile(std::string(ORVANE_SOURCE_DIR) + "/samples/remote/bundles/ui/map"));

    // A layout naming a package twice writes nothing.
    Platform::Files::WriteAllText(dir / "bad.json", R"({"packages": [{"path": "a.bytes"}, {"path": "a.bytes"}]})");
    // The named file does exist, so the failure below comes from the repeated path and not from a
    // missing input.
    Platform::Files::WriteAllText(dir / "a.bytes", "x");
    // Standard error is folded into the captured output, because the message is searched for
    // there.
    std::string err = OrvaneTest::Run(OrvaneTest::Quote(tool.string()) + " " + (dir / "bad.json").string() + " " +
                                          (dir / "bad").string() + " 2>&1", &status);
    EXPECT_NE(status, 0);
    // The index counts from zero, so packages[1] is the second entry, the one that repeats the
    // path.
    EXPECT_NE(err.find("remotepack: packages[1].path"), std::string::npos) << err;
    EXPECT_FALSE(Platform::Files::Exists(dir / "bad"));

    ORVANE_REQUIRE_PROGRAM(python, "python3");
    std::string out = OrvaneTest::Run(python + " " + std::string(ORVANE_SOURCE_DIR) +
                                          "/tests/peers/remote_packages.py read-config " + (dir / "one/ABConfig.bytes").string(),
                                      &status);
    ASSERT_EQ(status, 0) << out;
    auto peer = nlohmann::json::parse(out);
    // The order of bundles inside a package counts: ui/main has to come before ui/icons.
    EXPECT_EQ(peer["packages"][1]["abs"], nlohmann::json::array({"ui/main", "ui/icons"}));
    // A fixed number also catches a change that writer and reader share. It is above 2147483647,
    // hence the unsigned literal.
    EXPECT_EQ(peer["packages"][0]["crc"], 3259049013u);
}
