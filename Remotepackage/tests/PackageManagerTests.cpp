/*
 * Runs the package manager end to end in a scratch folder: cache files, catalogue start-up,
 * version change, the check after a download, the main-thread queue, bundle loads, groups and
 * processes killed mid-download. Catalogues are built from small package lists, written to bytes,
 * parsed back and handed to a manager on its own scene object, which fetches from nginx or the dev
 * server. Asynchronous answers are awaited by stepping the player in loops with deadlines. The
 * player, download statics, write-failure injector and version-change hook are shared by the whole
 * process, so the main fixture resets them before and after each test.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "Platform/App/Application.h"
#include "Platform/IO/FileStream.h"
#include "Platform/IO/Files.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Base/Exceptions.h"
#include "Remotepackage/Package/CacheFiles.h"
#include "Remotepackage/Package/PackageGroup.h"
#include "Remotepackage/Package/PackageManager.h"
#include "Remotepackage/Packer/PackageUtils.h"
#include "Remotepackage/Packer/PackageDefaultPacker.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"
#include "Remotepackage/tests/TransportTestSupport.h"
#include "apps/devserver/DevServer.h"
#include "apps/devserver/Nginx.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace Remotepackage;
namespace fs = std::filesystem;
using Platform::Files;

namespace {

// One catalogue entry to build. Catalogue looks at `bundles` first: when it is empty, `bytes` is
// the package file as it stands; otherwise `bytes` is ignored and the file is a zip made by
// Packed. So {"a.ab", "a"} gives a one-byte single package, and {"p.bytes", "", {"p/one",
// "p/two"}} a container of two bundles.
struct Pkg {
    std::string path;
    std::string bytes;                 // the served file (a packed one: built from `bundles`)
    std::vector<std::string> bundles{};  // non-empty: a packed package of these bundle paths
};

std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Creates missing parents first, so tests can write into a cache or content folder they have just
// removed.
void Put(const fs::path& p, const std::vector<uint8_t>& bytes) {
    fs::create_directories(p.parent_path());
    OrvaneTest::WriteFile(p, bytes);
}

// The helpers store this value as a package's Crc. HandleSeparatPackage accepts a file whose
// catalogue entry carries it, so tests can make a package match or mismatch by choosing which
// bytes go in here.
uint32_t CrcOf(const std::vector<uint8_t>& bytes) {
    Platform::MemoryStream s(bytes);
    return PackageUtils::StreamCrc(s);
}

// A single package of these bytes, its CRC and size filled, appended to `c`.
void AddSingle(RemoteResConfig& c, const std::string& path, const std::vector<uint8_t>& bytes) {
    // The path serves three purposes: the tail of the request address, the place below the cache
    // folder and, for a single package, the bundle name that TryLoadAssetBundle is asked for.
    auto p = std::make_shared<SingleABPackageInfo>();
    p->Path = path;
    p->Crc = CrcOf(bytes);
    p->Size = static_cast<int32_t>(bytes.size());
    c.AddRemotePackage(p);
}

// A zip container of the bundles, each holding its own path as content.
std::vector<uint8_t> Packed(const fs::path& scratch, const std::vector<std::string>& bundles) {
    // The pack list pairs the name stored in the container with a file on disk, so each bundle is
    // first written under scratch/src. Bundle "a/one" gets the content "bundle:a/one", which later
    // shows whether the right bytes landed at the right path.
    PackFileList files;
    for (const auto& b : bundles) {
        fs::path src = scratch / "src" / b;
        fs::create_directories(src.parent_path());
        Put(src, Bytes("bundle:" + b));
        files.emplace_back(b, src.string());
    }
    Platform::MemoryStream out;
    PackageZIPPacker().Pack(files, out);
    return out.ToArray();
}

// A catalogue read back through its own reader, so ids are the list positions.
std::shared_ptr<RemoteResConfig> Catalogue(const std::vector<Pkg>& pkgs, const fs::path& scratch) {
    RemoteResConfig c;
    for (const auto& p : pkgs) {
        std::shared_ptr<PackageInfo> info;
        std::vector<uint8_t> bytes = p.bundles.empty() ? Bytes(p.bytes) : Packed(scratch, p.bundles);
        if (p.bundles.empty()) info = std::make_shared<SingleABPackageInfo>();
        else {
            auto m = std::make_shared<MultiABPackageInfo>();
            m->AbList(p.bundles);
            info = m;
        }
        // For a packed package, Crc and Size describe the zip container as served, not the bundles
        // inside it. The unpacked bundles carry no checksum of their own here.
        info->Path = p.path;
        info->Crc = CrcOf(bytes);
        info->Size = static_cast<int32_t>(bytes.size());
        c.AddRemotePackage(info);
    }
    return RemoteResConfig::From(c.ToBytes());
}

// Each test gets a scratch folder with three parts: `content` is what a server hands out,
// `persist` is the application's data path, and `cache` is where Make points a manager. The cache
// folder is deliberately not made by SetUp, so a test can prove that nothing was written by
// finding it absent.
class PackageManagerTest : public ::testing::Test {
protected:
    // The resets are needed here as well as in TearDown, because tests outside this fixture, such
    // as the CacheFiles ones, use the same injector.
    void SetUp() override {
        Platform::Player::Reset();
        DownloadManager::ResetStatics();
        Platform::FaultInjector::Reset();
        PackageManager::VersionChangeStepHook = nullptr;
        // The folder carries the test's name, so AddressRules works in pm_AddressRules and no two
        // tests of this document share one.
        dir_ = OrvaneTest::ScratchDir(std::string("pm_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "content");
        Platform::Application::persistentDataPath((dir_ / "persist").string());
    }
    void TearDown() override {
        // No transfer of this test may outlive it: the registry is set up afresh for the next.
        DownloadManager::StopAll();
        // Pool tasks may still be running after StopAll, so frames are pumped until the pool is
        // idle or 30 seconds have passed. Resetting the statics or deleting the folder earlier
        // could pull files and registries from under a running transfer.
        RemoteTest::PumpFrames([] { return Platform::ThreadPool::Global().BusyCount() == 0; }, std::chrono::seconds(30));
        PackageManager::VersionChangeStepHook = nullptr;
        Platform::FaultInjector::Reset();
        // The server goes before the folder, since its document root lies inside dir_.
        nginx_.reset();
        DownloadManager::ResetStatics();
        Platform::Player::Reset();
        fs::remove_all(dir_);
    }

    // A manager on an object of its own, given values before its creation step.
    std::shared_ptr<PackageManager> Make(const std::string& root = "", std::string cache = "") {
        // An empty cache argument means dir_/cache. Cache and root are creation arguments, while
        // settings such as Version, SaveToLocalDisk or PackagePacker are plain members that a test
        // sets between Make and the init call. AddComponent gives a reference that must be locked
        // to get the shared pointer the tests hold.
        if (cache.empty()) cache = (dir_ / "cache").string();
        auto object = Platform::SceneObject::Create("RemoteBundleManager");
        return object->AddComponent<PackageManager>(cache, root).lock();
    }
    fs::path Cache() const { return dir_ / "cache"; }
    std::string Read(const fs::path& p) const {
        auto b = OrvaneTest::ReadFile(p);
        return {b.begin(), b.end()};
    }
    // Starts the server on the first call and returns the same one for the rest of the test; files
    // put into `content` later are served too. The first call gives null when the program is not
    // found or does not start, and callers turn that into a test failure.
    DevServer::Nginx* Nginx() {
        if (nginx_) return nginx_.get();
        std::string program = OrvaneTest::FindProgram("nginx");
        if (program.empty()) return nullptr;
        nginx_ = std::make_unique<DevServer::Nginx>(program, (dir_ / "content").string());
        return nginx_->Start() ? nginx_.get() : nullptr;
    }
    // Inits from nginx and pumps until the answer; the count of answers is checked by the caller.
    int Init(PackageManager& m, const std::string& name, bool& answer) {
        // `answer` is written only by the callback, so callers preset it to the opposite of what
        // they expect: false before a start that should succeed, true before one that should fail.
        int answers = 0;
        m.InitFromHttpConfig([&](bool ok) { answer = ok, ++answers; }, nullptr, name);
        RemoteTest::PumpFrames([&] { return answers > 0; }, std::chrono::seconds(30));
        // Five more frames after the first answer give a second callback the chance to arrive.
        // Without them the callers' check for exactly one answer would prove little.
        for (int i = 0; i < 5; ++i) Platform::Player::Step(0.02);
        return answers;
    }

    fs::path dir_;
    // Stays null until a test asks for it through Nginx, so tests that need no server do not
    // depend on the program being installed.
    std::unique_ptr<DevServer::Nginx> nginx_;
};

// The same fixture under another suite name, which lets its thread test be picked or left out with
// a gtest filter.
class ThreadedPackageManager : public PackageManagerTest {};

// ---- cache files

TEST(CacheFiles, RoundTripAndEveryTruncationRefused) {
    // 0 and 65535 are the ends of the 16-bit range that ids are cast to when a package is looked
    // up by id.
    const std::vector<int32_t> ids{0, 3, 7, 65535};
    auto flags = CacheFiles::EncodeFlags(ids);
    // The layout is a four-byte count followed by four bytes per id, so four ids take 4 + 16 = 20
    // bytes.
    ASSERT_EQ(flags.size(), 4u + 4 * ids.size());
    EXPECT_EQ(*CacheFiles::DecodeFlags(flags), ids);
    const std::vector<std::string> names{"ABConfig.bytes", "中文 名.bytes", std::string(200, 'x')};
    auto namesBytes = CacheFiles::EncodeNames(names);
    EXPECT_EQ(*CacheFiles::DecodeNames(namesBytes), names);
    // Index 36 is the length of the third name. The count takes 4 bytes, the first name 1 + 14,
    // and the second 1 + 16, because its three Chinese characters take three bytes each in UTF-8.
    // 200 is 72 + 128, so the low group is 72 with the continuation bit set: 0x48 | 0x80 = 0xC8.
    EXPECT_EQ(namesBytes[4 + 15 + 17], 0xC8);  // 200 in two 7-bit groups, low first
    // Each proper prefix is tried, from no bytes at all to one byte short. Once four bytes are
    // there the count reads as 4, but the ids it promises are not complete, so the decoder has to
    // compare the count with what follows.
    for (size_t n = 0; n < flags.size(); ++n)
        EXPECT_FALSE(CacheFiles::DecodeFlags({flags.begin(), flags.begin() + n})) << n;
    for (size_t n = 0; n < namesBytes.size(); ++n)
        EXPECT_FALSE(CacheFiles::DecodeNames({namesBytes.begin(), namesBytes.begin() + n})) << n;
    // A count of 0 or less reads nothing; a count past the bytes is refused before any allocation.
    EXPECT_TRUE(CacheFiles::DecodeFlags(CacheFiles::EncodeFlags({}))->empty());
    // Four 0xFF bytes are -1 as a signed 32-bit count, which counts as an empty list and not as
    // damage.
    EXPECT_TRUE(CacheFiles::DecodeNames({0xFF, 0xFF, 0xFF, 0xFF})->empty());
    // These bytes are 2147483647 in little-endian order with no ids behind them. Four times that
    // count does not fit in 32 bits, so a length check done in 32-bit arithmetic could wrap and
    // let it through.
    EXPECT_FALSE(CacheFiles::DecodeFlags({0xFF, 0xFF, 0xFF, 0x7F}));
}

TEST(CacheFiles, TornFileReadsEmptyWithWarningAndTornSaveKeepsOldFile) {
    fs::path dir = OrvaneTest::ScratchDir("cachefiles_torn");
    fs::path file = dir / "downloaded_flags.bytes";
    CacheFiles::SaveFlags(file, {1, 2, 3});
    auto whole = OrvaneTest::ReadFile(file);
    // Five ids need 4 + 20 = 24 bytes, so a limit of 6 stops the save partway. The error has to
    // reach the caller as IoError.
    Platform::FaultInjector::FailWritesAfter(6, 28 /* ENOSPC */);
    EXPECT_THROW(CacheFiles::SaveFlags(file, {1, 2, 3, 4, 5}), Platform::IoError);
    Platform::FaultInjector::Reset();
    // The earlier 16-byte file with three ids must be intact, which rules out writing over the
    // target in place.
    EXPECT_EQ(OrvaneTest::ReadFile(file), whole);
    EXPECT_EQ(Files::List(dir).size(), 1u);  // no temporary left beside it

    // Nine of the 16 bytes: the count still says three ids, but only one id and a single byte of
    // the next follow.
    Put(file, {whole.begin(), whole.begin() + 9});
    Platform::LogCapture log;
    EXPECT_TRUE(CacheFiles::LoadFlags(file).empty());
    // Counted before the missing-file case below, so the one warning belongs to the torn file
    // alone.
    EXPECT_EQ(log.Count(Platform::LogType::Warning), 1u);
    EXPECT_TRUE(Files::FileExists(file));  // nothing deleted on its account
    EXPECT_TRUE(CacheFiles::LoadNames(dir / "missing").empty());
    fs::remove_all(dir);
}

// ---- addresses and creation

TEST_F(PackageManagerTest, AddressRules) {
    struct Row {
        std::string root, version, expectPackage, expectConfig;
    } rows[] = {
        {"http://h/r", "", "http://h/r/p/a.bytes", "http://h/r/c.bytes"},
        {"http://h/r", "1.2", "http://h/r/abs/p/a.bytes", "http://h/r/1.2/c.bytes"},
        {"http://h/r//", "1.2", "http://h/r/abs/p/a.bytes", "http://h/r/1.2/c.bytes"},
    };
    // Trailing slashes are dropped from both root and cache folder. With a version set, packages
    // are asked for below the fixed folder `abs` while the catalogue lies below the version
    // itself; with no version neither folder is put in. Packages therefore keep their address
    // across versions.
    for (const auto& row : rows) {
        auto m = Make(row.root, (dir_ / "cache///").string());
        m->Version = row.version;
        EXPECT_EQ(m->GetPackageRequestUrl("p/a.bytes"), row.expectPackage);
        EXPECT_EQ(m->GetConfigRequestUrl("c.bytes"), row.expectConfig);
        EXPECT_EQ(m->CacheDir, Cache().string());
        EXPECT_EQ(m->PathToDiskPath("p/a.bytes"), Cache().string() + "/p/a.bytes");
    }
    // Only a `.bytes` at the very end is cut, so a folder called x.bytes keeps its name. A path
    // that is nothing but the extension is kept whole, giving ".bytes_temp" and not "_temp".
    for (auto [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"a/b.bytes", "a/b_temp"}, {"a/b", "a/b_temp"}, {"x.bytes/b.bytes", "x.bytes/b_temp"}, {".bytes", ".bytes_temp"}})
        EXPECT_EQ(PackageManager::TempFolderOf(in), out) << in;
}

TEST_F(PackageManagerTest, InstanceDefaultsAndRenewal) {
    auto m = PackageManager::Instance();
    ASSERT_TRUE(m);
    EXPECT_EQ(m->owner()->name, "RemoteBundleManager");
    EXPECT_EQ(m->CacheDir, (dir_ / "persist").string() + "/RemoteBundles");
    EXPECT_TRUE(m->SaveToLocalDisk);
    EXPECT_EQ(m->ABDirectorName, "abs");
    EXPECT_EQ(m->RetryTimes, 3);
    EXPECT_EQ(m->Speed(), 2147483647);
    EXPECT_EQ(PackageManager::Instance(), m);
    // The next Instance call must make a new manager instead of handing back one whose object is
    // gone. `m` still holds the old one, so its address cannot be reused and the comparison below
    // is meaningful.
    Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
    auto renewed = PackageManager::Instance();
    EXPECT_NE(renewed, m);
    EXPECT_TRUE(renewed);
    auto platform = Platform::Application::platform();
    // SaveToLocalDisk takes its starting value from the platform when the manager is made, and is
    // off for the browser player. The platform is process-wide state, so the earlier value is put
    // back at the end.
    Platform::Application::platform(Platform::RuntimePlatform::WebGLPlayer);
    EXPECT_FALSE(Make()->SaveToLocalDisk);
    Platform::Application::platform(platform);
}

// Two starts with the same cache path must each fetch the catalogue, since nothing may be
// remembered between them. LocalVersion stays empty even though Version is "1", because no version
// file is written.
TEST_F(PackageManagerTest, NotSavingToDiskTouchesNoCacheAndAlwaysFetches) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    Put(dir_ / "content" / "1" / "ABConfig.bytes", Catalogue({{"a.ab", "a"}}, dir_)->ToBytes());
    auto* web = Nginx();
    ASSERT_NE(web, nullptr);
    for (int start = 0; start < 2; ++start) {
        auto m = Make(web->BaseUrl());
        m->SaveToLocalDisk = false;
        m->Version = "1";
        bool ok = false;
        EXPECT_EQ(Init(*m, PackageManager::CONFIG_NAME, ok), 1);
        EXPECT_TRUE(ok);
        EXPECT_EQ(m->LocalVersion(), "");
    }
    EXPECT_FALSE(fs::exists(Cache()));
    std::istringstream log(web->AccessLog());
    int fetches = 0;
    // The space after the file name closes the path in the logged request line, so a longer name
    // with the same beginning would not be counted.
    for (std::string line; std::getline(log, line);) fetches += line.find("GET /1/ABConfig.bytes ") != std::string::npos;
    EXPECT_EQ(fetches, 2);
}

// ---- start-up against nginx

TEST_F(PackageManagerTest, StartUpFetchesCachesAndSecondStartSendsNothing) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto config = Catalogue({{"ui/main.bytes", "main"}}, dir_);
    // Without a version the catalogue lies directly in `content`, otherwise in a folder named
    // after it. The space in "v 1" and the space and Chinese characters in the file name check
    // that both are escaped on their way into the address.
    for (std::string version : {"", "v 1"}) {
        const std::string name = "配置 表.bytes";
        fs::path served = dir_ / "content" / version / name;
        fs::create_directories(served.parent_path());
        Put(served, config->ToBytes());
        auto* web = Nginx();
        ASSERT_NE(web, nullptr);
        // Server and content stay for both versions, but the cache must start empty or the second
        // version would meet the files of the first.
        fs::remove_all(Cache());
        // After a version change the catalogue is fetched uncached: the copy is made by the next start.
        const int cachedFrom = version.empty() ? 1 : 2;
        // With no version, start 0 fetches and start 1 is answered from the cache. With "v 1",
        // start 0 is a version change and fetches, start 1 fetches again and keeps the copy, and
        // start 2 is the first that sends nothing.
        for (int start = 0; start <= cachedFrom; ++start) {
            auto m = Make(web->BaseUrl() + "/");
            m->Version = version;
            // The access log grows over all starts, so its length just before the init marks where
            // this start's requests begin.
            size_t before = web->AccessLog().size();
            bool ok = false;
            int answers = 0;
            m->InitFromHttpConfig([&](bool v) { ok = v, ++answers; }, nullptr, name);
            // A cached start runs the callback inside InitFromHttpConfig itself, before any frame
            // is pumped. Callers must be ready for an answer that comes before the call returns.
            if (start == cachedFrom) { EXPECT_EQ(answers, 1) << "answered before returning"; }
            RemoteTest::PumpFrames([&] { return answers > 0; }, std::chrono::seconds(30));
            EXPECT_EQ(answers, 1);
            EXPECT_TRUE(ok) << version;
            for (int i = 0; i < 5; ++i) Platform::Player::Step(0.02);
            if (start == cachedFrom) {
                EXPECT_EQ(web->AccessLog().size(), before) << "no request from the cached start";
            }
            else EXPECT_GT(web->AccessLog().size(), before);
            ASSERT_TRUE(m->Config());
            EXPECT_TRUE(m->GetPackageByPath("ui/main.bytes"));
            // The two modes keep different records. Without a version the names file lists the
            // fetched catalogue and there is no version.txt; with one, version.txt holds the exact
            // version string and the catalogue is stored as ABConfig.bytes, whatever name it was
            // fetched under.
            if (version.empty()) {
                EXPECT_FALSE(fs::exists(Cache() / "version.txt"));
                EXPECT_EQ(*CacheFiles::DecodeNames(OrvaneTest::ReadFile(Cache() / CacheFiles::kNamesName)),
                          std::vector<std::string>{name});
            } else {
                EXPECT_EQ(Read(Cache() / "version.txt"), version);
                EXPECT_TRUE(fs::exists(Cache() / "ABConfig.bytes"));
            }
            // Ends this manager, so the next start has to find its state on disk and not in a live
            // instance.
            Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
        }
    }
}

TEST_F(PackageManagerTest, FailuresAnswerFalseOnce) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto* web = Nginx();
    ASSERT_NE(web, nullptr);
    Put(dir_ / "content" / "bad.bytes", Bytes("not a catalogue"));
    // Building and parsing this catalogue succeeds even with a path that climbs out of the cache.
    // The refusal expected below therefore comes from the manager's start-up, not from the reader.
    auto unsafe = Catalogue({{"../escape.bytes", "x"}}, dir_);
    Put(dir_ / "content" / "unsafe.bytes", unsafe->ToBytes());
    Put(dir_ / "content" / "query.bytes", Catalogue({{"a?b.bytes", "x"}}, dir_)->ToBytes());
    // Four ways to fail: no such file, bytes that do not parse, a package path with "..", and one
    // with "?", which would start the query part of an address. They must all end alike, with one
    // false answer, no catalogue and one logged error.
    for (std::string name : {"missing.bytes", "bad.bytes", "unsafe.bytes", "query.bytes"}) {
        auto m = Make(web->BaseUrl());
        // A file the manager knows nothing about. It must outlive the failed start, which may drop
        // its own bad copy but not clear the folder.
        Put(Cache() / "keep.bin", Bytes("kept"));
        Platform::LogCapture log;
        bool ok = true;
        EXPECT_EQ(Init(*m, name, ok), 1) << name;
        EXPECT_FALSE(ok) << name;
        EXPECT_FALSE(m->Config()) << name;
        EXPECT_EQ(log.Count(Platform::LogType::Error), 1u) << name;
        EXPECT_FALSE(fs::exists(Cache() / name)) << name << ": a copy that does not parse is dropped";
        EXPECT_TRUE(fs::exists(Cache() / "keep.bin")) << name;
    }
}

// ---- version change

struct VersionChangeFixture {
    std::shared_ptr<RemoteResConfig> oldConfig, newConfig;
};

class VersionChange : public PackageManagerTest {
protected:
    // Old: 0 gone.bytes, 1 same.bytes, 2 changed.bytes, 3 pack/p.bytes (packed: pack/x, pack/y).
    // New: 0 same.bytes, 1 pack/p.bytes, 2 changed.bytes (another CRC), 3 new.bytes.
    void Seed() {
        oldConfig = Catalogue({{"gone.bytes", "g"}, {"same.bytes", "s"}, {"changed.bytes", "c1"},
                               {"pack/p.bytes", "", {"pack/x", "pack/y"}}}, dir_);
        newConfig = Catalogue({{"same.bytes", "s"}, {"pack/p.bytes", "", {"pack/x", "pack/y"}},
                               {"changed.bytes", "c2"}, {"new.bytes", "n"}}, dir_);
        // Each file holds its own name, not the bytes its catalogue CRC was computed from. The
        // unchanged packages are still expected to be kept, so the version change must compare
        // catalogue entries and not hash the cached files; a change that adds hashing there would
        // need other seed data.
        for (std::string f : {"gone.bytes", "same.bytes", "changed.bytes", "pack/x", "pack/y", "x.cache", "tmp_temp/a"})
            Put(Cache() / f, Bytes(f));
        // An unpacked container is left in the cache as an empty file, so the packed package is
        // seeded in that state with its two bundles beside it.
        Put(Cache() / "pack/p.bytes", {});
        // Nested folders without files, to check that emptied directories are removed too.
        fs::create_directories(Cache() / "empty/deeper");
        Put(Cache() / "ABConfig.bytes", oldConfig->ToBytes());
        CacheFiles::SaveFlags(Cache() / CacheFiles::kFlagsName, {0, 1, 2, 3});
        CacheFiles::SaveNames(Cache() / CacheFiles::kNamesName, {"old.bytes"});
        Files::WriteAllText(Cache() / "version.txt", "1");
    }
    // Relative paths of files at any depth. Folders are left out, which is why the test checks the
    // empty one separately.
    std::set<std::string> Listing() const {
        std::set<std::string> out;
        for (auto& f : Files::List(Cache(), true))
            if (!fs::is_directory(Cache() / f)) out.insert(f);
        return out;
    }
    // Null until a test calls Seed.
    std::shared_ptr<RemoteResConfig> oldConfig, newConfig;
};

TEST_F(VersionChange, KeepsUnchangedPackagesAndMovesFlags) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    const std::string peer = std::string(ORVANE_SOURCE_DIR) + "/tests/peers/remote_packages.py";
    // A Python reader decodes the same files, so the formats are checked by a second
    // implementation and not only by the code that wrote them. The status starts at -1, so a run
    // that never reports one fails the check.
    auto readBack = [&](const std::string& command, const fs::path& file) {
        int status = -1;
        std::string out = OrvaneTest::Run(python + " " + peer + " " + command + " '" + file.string() + "'", &status);
        EXPECT_EQ(status, 0) << command;
        return out;
    };
    struct Row {
        std::string name;
        bool clearAll, corruptStored;
        std::set<std::string> files;
        std::vector<int32_t> flags;
    } rows[] = {
        {"keep", false, false, {"same.bytes", "pack/p.bytes", "pack/x", "pack/y"}, {0, 1}},
        {"clearAll", true, false, {}, {}},
        {"corrupt", false, true, {}, {}},
    };
    // The manager's own four files, expected in each row, even where all packages are cleared.
    const std::set<std::string> own{"ABConfig.bytes", "downloaded_flags.bytes", "downloaded_version_names.bytes", "version.txt"};
    for (const auto& row : rows) {
        fs::remove_all(Cache());
        Seed();
        // With a stored catalogue that does not parse there is nothing to compare against, so no
        // old file can be kept. The new catalogue must still be installed as usual.
        if (row.corruptStored) Put(Cache() / "ABConfig.bytes", Bytes("junk"));
        auto m = Make();
        m->Version = "2";
        m->VersionChangeClearAll = row.clearAll;
        int changed = 0;
        m->OnVersionChanged = [&] { ++changed; };
        Platform::LogCapture log;
        m->InitFromConfig(newConfig);
        std::set<std::string> expect = row.files;
        expect.insert(own.begin(), own.end());
        EXPECT_EQ(Listing(), expect) << row.name;
        EXPECT_FALSE(fs::exists(Cache() / "empty")) << row.name;
        EXPECT_EQ(m->DownloadedIds(), row.flags) << row.name;
        EXPECT_EQ(*CacheFiles::DecodeFlags(OrvaneTest::ReadFile(Cache() / CacheFiles::kFlagsName)), row.flags);
        EXPECT_TRUE(CacheFiles::DecodeNames(OrvaneTest::ReadFile(Cache() / CacheFiles::kNamesName))->empty());
        EXPECT_EQ(Read(Cache() / "version.txt"), "2");
        EXPECT_EQ(OrvaneTest::ReadFile(Cache() / "ABConfig.bytes"), newConfig->ToBytes());
        EXPECT_EQ(changed, 1);
        std::string ids;
        // The peer prints one id per line: flags {0, 1} are expected as "0\n1\n", and an empty
        // list as no output at all.
        for (int32_t id : row.flags) ids += std::to_string(id) + "\n";
        EXPECT_EQ(readBack("read-flags", Cache() / CacheFiles::kFlagsName), ids);
        EXPECT_EQ(readBack("read-names", Cache() / CacheFiles::kNamesName), "");
        EXPECT_NE(readBack("read-config", Cache() / "ABConfig.bytes").find("new.bytes"), std::string::npos);
        EXPECT_EQ(log.Contains("本地RemoteResConfig解析失败,将会移除所有本地文件，可能版本代码发生变化了"), row.corruptStored);
        EXPECT_TRUE(log.Contains("版本变化，共计删除本地文件个数:")) << row.name;
        Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
    }
}

// Cut short after any step, the next start never flags a package that is missing or changed.
TEST_F(VersionChange, StoppedAfterEachStepNextStartFlagsOnlyGoodPackages) {
    // The hook receives the number of each step. EXPECT_THROW also demands that all nine numbers
    // are reached, so removing a step fails the test, while an added tenth step stays untested
    // until this bound is raised.
    for (int stopAt = 1; stopAt <= 9; ++stopAt) {
        fs::remove_all(Cache());
        Seed();
        {
            auto m = Make();
            m->Version = "2";
            // Throwing from the hook imitates a process that dies at this point: the exception
            // leaves InitFromConfig, and the remaining steps do not run.
            PackageManager::VersionChangeStepHook = [stopAt](int step) {
                if (step == stopAt) throw std::runtime_error("stopped");
            };
            EXPECT_THROW(m->InitFromConfig(newConfig), std::runtime_error) << stopAt;
            // The hook is static, so leaving it set would stop the second manager as well.
            PackageManager::VersionChangeStepHook = nullptr;
            Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
        }
        auto m = Make();
        m->Version = "2";
        m->InitFromConfig(newConfig);
        // Only wrong flags count as an error. Missing flags, even an empty list, pass, because an
        // unflagged package is merely fetched again, while a flag without its files would make a
        // load fail.
        for (int32_t id : m->DownloadedIds()) {
            auto p = newConfig->GetRemotePackage(static_cast<uint16_t>(id));
            ASSERT_TRUE(p) << stopAt;
            EXPECT_TRUE(p->Path == "same.bytes" || p->Path == "pack/p.bytes") << stopAt << " flags " << p->Path;
            for (int32_t i = 0; i < p->AbCount(); ++i)
                EXPECT_TRUE(fs::exists(Cache() / p->GetAbPathByIndex(i))) << stopAt << " " << p->GetAbPathByIndex(i);
        }
        EXPECT_EQ(Read(Cache() / "version.txt"), "2");
        Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
    }
}

// A cache folder that is the application's data path itself must not be cleared, with or without a
// trailing slash. InitFromConfig throws and ClearCache declines, and the two calls together must
// log at least two errors.
TEST_F(VersionChange, RefusedCacheDirDeletesNothing) {
    fs::create_directories(dir_ / "persist");
    Put(dir_ / "persist" / "precious", Bytes("p"));
    Seed();
    for (std::string cache : {(dir_ / "persist").string(), (dir_ / "persist/").string()}) {
        auto m = Make("", cache);
        m->Version = "2";
        Platform::LogCapture log;
        EXPECT_THROW(m->InitFromConfig(newConfig), RemotePackageException);
        m->ClearCache();
        EXPECT_TRUE(fs::exists(dir_ / "persist" / "precious"));
        EXPECT_GE(log.Count(Platform::LogType::Error), 2u);
    }
    // The cache path is now a link to the seeded folder. Clearing through it must leave the files
    // at its target alone.
    fs::create_directory_symlink(Cache(), dir_ / "link");
    auto m = Make("", (dir_ / "link").string());
    m->ClearCache();
    EXPECT_TRUE(fs::exists(Cache() / "same.bytes"));
    // A plain folder is cleared; the flags in memory stay.
    auto plain = Make();
    // The version equals the seeded version.txt, so no version change runs and the four seeded
    // flags are read as they are.
    plain->Version = "1";
    plain->InitFromConfig(oldConfig);
    plain->ClearCache();
    EXPECT_FALSE(fs::exists(Cache()));
    EXPECT_EQ(plain->DownloadedIds(), (std::vector<int32_t>{0, 1, 2, 3}));
}

TEST_F(VersionChange, UnreadableFlagsReadEmptyAndDeleteNothing) {
    Seed();
    // A count of 5 followed by a single byte. Since the version matches the stored one, no version
    // change runs, and the files must stay although no flag vouches for them any more.
    Put(Cache() / CacheFiles::kFlagsName, {5, 0, 0, 0, 1});
    auto m = Make();
    m->Version = "1";
    Platform::LogCapture log;
    m->InitFromConfig(oldConfig);
    EXPECT_TRUE(m->DownloadedIds().empty());
    EXPECT_EQ(log.Count(Platform::LogType::Warning), 1u);
    EXPECT_TRUE(fs::exists(Cache() / "gone.bytes"));
}

// ---- post-download check

TEST_F(PackageManagerTest, PostDownloadCheck) {
    auto config = Catalogue({{"abc.bytes", "abc"}, {"a/b.bytes", "", {"a/one", "a/deep/two"}},
                             {"rogue.bytes", "", {"r/one"}}}, dir_);
    auto single = config->GetRemotePackage(0), packed = config->GetRemotePackage(1), rogue = config->GetRemotePackage(2);
    // Pins the checksum of the three bytes "abc" to a literal. The other checks compute both sides
    // with the same helper, so only this one would notice a change of the algorithm or its byte
    // order.
    EXPECT_EQ(single->Crc, 3259049013u);
    auto m = Make();
    int32_t code = -1;
    std::string error;

    EXPECT_FALSE(m->HandleSeparatPackage(single, code, error));
    EXPECT_EQ(code, 80);
    EXPECT_EQ(error, "远程包下载成功但是本地资源不存在:" + Cache().string() + "/abc.bytes");

    Put(Cache() / "abc.bytes", Bytes("abc"));
    EXPECT_TRUE(m->HandleSeparatPackage(single, code, error));
    EXPECT_EQ(code, 0);
    // The length is the same and one byte differs, so only the CRC can tell. The refused file is
    // deleted, which keeps it from being taken for a finished download later.
    Put(Cache() / "abc.bytes", Bytes("abd"));
    EXPECT_FALSE(m->HandleSeparatPackage(single, code, error));
    EXPECT_EQ(code, 90);
    EXPECT_EQ(error, "crc validate failed");
    EXPECT_FALSE(fs::exists(Cache() / "abc.bytes"));

    Put(Cache() / "a/b.bytes", Packed(dir_, {"a/one", "a/deep/two"}));
    // The container is whole but no packer is set yet. This refusal must leave the file in place:
    // the next check, with a packer, succeeds on it without the file being written again.
    EXPECT_FALSE(m->HandleSeparatPackage(packed, code, error));
    EXPECT_EQ(code, 120);
    EXPECT_EQ(error, "资源不能被解包，请设置PackageManager.PackagePacker来解包该资源:" + Cache().string() + "/a/b.bytes");

    m->PackagePacker = std::make_shared<PackageZIPPacker>();
    EXPECT_TRUE(m->HandleSeparatPackage(packed, code, error)) << error;
    EXPECT_EQ(Read(Cache() / "a/one"), "bundle:a/one");
    EXPECT_EQ(Read(Cache() / "a/deep/two"), "bundle:a/deep/two");
    // After unpacking, the container is cut to zero length and not deleted, and its work folder is
    // gone. The bundles now exist only as separate files.
    EXPECT_EQ(fs::file_size(Cache() / "a/b.bytes"), 0u);
    EXPECT_FALSE(fs::exists(Cache() / "a/b_temp"));

    // A container naming a bundle its entry does not list fails whole: nothing moved.
    CacheFiles::SaveFlags(Cache() / CacheFiles::kFlagsName, {1});
    // The second name in this container is the manager's own flags file, which the catalogue entry
    // does not list. The entry's CRC is set to match below, so only the comparison of names can
    // stop it; the saved flags {1} show afterwards that nothing was overwritten.
    auto foreign = Packed(dir_ / "f", {"r/one", "downloaded_flags.bytes"});
    Put(Cache() / "rogue.bytes", foreign);
    rogue->Crc = CrcOf(foreign);
    EXPECT_FALSE(m->HandleSeparatPackage(rogue, code, error));
    EXPECT_EQ(code, 81);
    EXPECT_EQ(*CacheFiles::DecodeFlags(OrvaneTest::ReadFile(Cache() / CacheFiles::kFlagsName)), std::vector<int32_t>{1});
    EXPECT_FALSE(fs::exists(Cache() / "r/one"));
    EXPECT_FALSE(fs::exists(Cache() / "rogue.bytes"));
    EXPECT_FALSE(fs::exists(Cache() / "rogue_temp"));
}

// A packed package is checked in the pass that unpacks it: a CRC mismatch still answers 90 and
// leaves the cache's bundles as they were; a container that matches but does not unpack, 81.
TEST_F(PackageManagerTest, APackedPackageIsCheckedInItsUnpackingPass) {
    auto config = Catalogue({{"p.bytes", "", {"p/one", "p/two"}}}, dir_);
    auto packed = config->GetRemotePackage(0);
    const auto good = Packed(dir_, {"p/one", "p/two"});
    // Overwrites the first 40 bytes and keeps the length, so size alone cannot give the damage
    // away.
    auto garbage = good;
    garbage.erase(garbage.begin(), garbage.begin() + 40);
    garbage.insert(garbage.begin(), 40, 0x5a);
    // A sound container holding only p/one, which a packer could unpack. The CRC is the only
    // reason to refuse it, and p/one must still read "older one" afterwards: bundles may not be
    // moved into place before the checksum is known.
    auto otherBundles = Packed(dir_ / "other", {"p/one"});
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        bool crcMatches;
        int32_t code;
    };
    const std::vector<Case> cases = {
        {"a whole container of other bytes", otherBundles, false, 90},
        {"damaged bytes", garbage, false, 90},
        {"damaged bytes the catalogue vouches for", garbage, true, 81},
        {"the listed container", good, true, 0},
    };
    auto m = Make();
    m->PackagePacker = std::make_shared<PackageZIPPacker>();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Put(Cache() / "p/one", Bytes("older one"));
        Put(Cache() / "p.bytes", c.bytes);
        // The catalogue's CRC follows the case, but Size is always that of the bytes on disk. A
        // refusal can therefore never come from the length.
        packed->Crc = c.crcMatches ? CrcOf(c.bytes) : CrcOf(good);
        packed->Size = static_cast<int32_t>(c.bytes.size());
        int32_t code = -1;
        std::string error;
        EXPECT_EQ(m->HandleSeparatPackage(packed, code, error), c.code == 0) << error;
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(fs::exists(Cache() / "p_temp"));
        if (c.code == 90) {
            EXPECT_EQ(error, "crc validate failed");
            EXPECT_EQ(Read(Cache() / "p/one"), "older one");
        }
        if (c.code == 0) {
            EXPECT_EQ(Read(Cache() / "p/one"), "bundle:p/one");
            EXPECT_EQ(Read(Cache() / "p/two"), "bundle:p/two");
            EXPECT_EQ(fs::file_size(Cache() / "p.bytes"), 0u);
        } else {
            EXPECT_FALSE(fs::exists(Cache() / "p.bytes"));
        }
    }

    // Read out of order, skipped and read twice, the stream's CRC is still the whole file's.
    Platform::MemoryStream inner(good);
    CrcReadingStream crc(inner);
    std::vector<uint8_t> block(100);
    // Reads the last 100 bytes, then the first 100, then 50 to 149, which overlaps them, and then
    // jumps ahead. Finish has to cover whatever was skipped and count nothing twice, as an
    // unpacker that reads the end of a zip first would need.
    crc.Seek(-100, Platform::SeekOrigin::End);
    crc.Read(block.data(), block.size());
    crc.Seek(0, Platform::SeekOrigin::Begin);
    crc.Read(block.data(), block.size());
    crc.Seek(50, Platform::SeekOrigin::Begin);
    crc.Read(block.data(), block.size());
    crc.Seek(1000, Platform::SeekOrigin::Begin);
    crc.Read(block.data(), block.size());
    EXPECT_EQ(crc.Finish(), CrcOf(good));
}

TEST_F(PackageManagerTest, FlagSaveOnFullDiskKeepsFlagInMemory) {
    auto config = Catalogue({{"a.bytes", "a"}, {"b.bytes", "b"}}, dir_);
    auto m = Make();
    m->InitFromConfig(config);
    // From here on writes fail. The success below must still set the flag in memory and log one
    // error instead of throwing into the download code.
    Platform::FaultInjector::DiskFull();
    Platform::LogCapture log;
    m->OnDownloadSuccess(config->GetRemotePackage(0));
    Platform::FaultInjector::Reset();
    EXPECT_EQ(log.Count(Platform::LogType::Error), 1u);
    EXPECT_TRUE(m->IsDownloaded(config->GetRemotePackage(0)));
    // Saving writes the whole list, so package 0, whose own save failed, reaches the file together
    // with package 1.
    m->OnDownloadSuccess(config->GetRemotePackage(1));
    EXPECT_EQ(*CacheFiles::DecodeFlags(OrvaneTest::ReadFile(Cache() / CacheFiles::kFlagsName)),
              (std::vector<int32_t>{0, 1}));
    bool async = false;
    // The answer is expected before the call returns, as no frame is stepped in between.
    m->IsDownloadedAsync(config->GetRemotePackage(1), [&](bool v) { async = v; });
    EXPECT_TRUE(async);
    EXPECT_TRUE(m->IsABDownloaed("a.bytes"));
    EXPECT_FALSE(m->IsABDownloaed("nothing"));
}

TEST_F(PackageManagerTest, BuildsAGroupPerCatalogueGroupAndStopsThemAll) {
    auto config = Catalogue({{"a.bytes", "a"}, {"b.bytes", "b"}}, dir_);
    auto maps = config->AddGroup("maps");
    maps->AbList = {config->GetRemotePackage(1), config->GetRemotePackage(0)};
    maps->AddGroup("m1")->AbList = {config->GetRemotePackage(0)};
    config->AddGroup("ui");
    auto m = Make();
    m->InitFromConfig(config);
    auto group = m->GetGroup("maps");
    ASSERT_TRUE(group);
    // Package 0 is listed in both "maps" and "m1" and counts once per listing: two in "maps" plus
    // one in "m1" make 3.
    EXPECT_EQ(group->TotalCount(), 3);
    EXPECT_EQ(m->GetGroupByPath("maps/m1"), group->GetGroup("m1"));
    EXPECT_TRUE(m->GetGroup("ui"));
    // Paths start at a top-level group with no leading slash, so "/maps" finds nothing.
    EXPECT_FALSE(m->GetGroupByPath("/maps"));
    EXPECT_THROW(m->AddGroup(PackageGroup::Create("ui", m.get())), ArgumentException);
    // Starting a group starts its subgroups, and StopAll below must reach them as well.
    group->Start();
    EXPECT_EQ(group->GetGroup("m1")->State(), DownloadState::Downloading);
    m->StopAll();
    EXPECT_EQ(group->State(), DownloadState::Stoped);
    EXPECT_EQ(group->GetGroup("m1")->State(), DownloadState::Stoped);
    EXPECT_THROW(m->InitFromConfig(config), ArgumentException) << "a second initialisation meets its own names";
}

// ---- main-thread queue and frame step

TEST_F(PackageManagerTest, MainThreadQueueAndTicks) {
    auto m = Make();
    std::string trail;
    m->MainThreadInvoke([&] { trail += "now,"; });
    // Two rules of the queue meet here. An item added by a running item still runs in the same
    // pass, and an exception is logged without stopping the items behind it, so "same-pass,"
    // appears even though the first item throws.
    m->MainThreadDelayInvoke([&] {
        trail += "queued,";
        m->MainThreadDelayInvoke([&] { trail += "same-pass,"; });
        throw std::runtime_error("logged");
    });
    EXPECT_EQ(trail, "now,");
    struct T : Remotepackage::ITick {
        std::string* t;
        void Tick() override { *t += "tick,"; }
    };
    auto tick = std::make_shared<T>();
    tick->t = &trail;
    m->AddTick(tick);
    EXPECT_THROW(m->AddTick(nullptr), ArgumentNullException);
    Platform::LogCapture log;
    // In one frame the ticks run before the queued calls, which gives the order
    // "tick,queued,same-pass,".
    Platform::Player::Step(0.02);
    EXPECT_EQ(trail, "now,tick,queued,same-pass,");
    EXPECT_TRUE(log.Contains("logged"));
    m->RemoveTick(tick);
    // The second step adds nothing: the tick has been removed and the queue was emptied by the
    // first.
    Platform::Player::Step(0.02);
    EXPECT_EQ(trail, "now,tick,queued,same-pass,");
}

TEST_F(ThreadedPackageManager, ProducersChecksAndFlagReadsOffTheMainThread) {
    auto config = Catalogue({{"abc.bytes", "abc"}, {"b.bytes", "b"}}, dir_);
    auto m = Make();
    m->InitFromConfig(config);
    Put(Cache() / "abc.bytes", Bytes("abc"));
    std::atomic<int> ran{0}, checks{0}, guarded{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50; ++i) {
                // Away from the main thread the call is queued for a later frame. Four threads
                // with 50 calls each must give exactly 200 once the queue is empty.
                m->MainThreadInvoke([&] { ++ran; });
                (void)m->IsDownloaded(config->GetRemotePackage(1));
            }
            int32_t code;
            std::string error;
            // Four threads check the same file at the same time and all must pass, so a successful
            // check may neither remove nor change a single package's file.
            if (m->HandleSeparatPackage(config->GetRemotePackage(0), code, error)) ++checks;
            try {
                m->MainThreadGuard();
            } catch (const AccessViolationException& e) {
                // Compares the exact message, so rewording it would leave the counter at 0.
                if (std::string(e.what()) == "只能在主线程中调用方法") ++guarded;
            }
        });
    // Meanwhile the main thread keeps flagging package 1 and saving the list, so the workers'
    // IsDownloaded calls read flags that are being written.
    for (int i = 0; i < 20; ++i) {
        m->OnDownloadSuccess(config->GetRemotePackage(1));
        Platform::Player::Step(0.01);
    }
    for (auto& t : threads) t.join();
    // Calls queued after the last step of the loop are still waiting. With all threads joined, one
    // more frame runs them before the count is compared.
    Platform::Player::Step(0.01);
    EXPECT_EQ(ran, 200);
    EXPECT_EQ(checks, 4);
    EXPECT_EQ(guarded, 4);
    EXPECT_NO_THROW(m->MainThreadGuard());
}

// ---- bundle loads against nginx

std::vector<uint8_t> BundleBytes(const std::string& name) {
    // Packs one text asset into a bundle the platform can load. The name given here is what name()
    // returns after loading, and the tests use it to tell which bundle arrived.
    std::string text = "text of " + name;
    return Platform::Bundle::Pack(name, {{"t.txt", "t", "", {text.begin(), text.end()}}});
}

// Puts real, loadable bundles behind nginx. Serve writes the files and builds the matching
// catalogue, in which single.ab has id 0 and pack/p.bytes id 1; Ready then connects a manager to
// both.
class BundleLoads : public PackageManagerTest {
protected:
    // single.ab, and pack/p.bytes holding pack/x.ab and pack/y.ab, served by nginx.
    std::shared_ptr<RemoteResConfig> Serve(IPackagePacker& packer) {
        Put(dir_ / "content" / "single.ab", BundleBytes("single"));
        PackFileList files;
        for (std::string b : {"pack/x.ab", "pack/y.ab"}) {
            Put(dir_ / "src" / b, BundleBytes(b));
            files.emplace_back(b, (dir_ / "src" / b).string());
        }
        Platform::MemoryStream packed;
        packer.Pack(files, packed);
        Put(dir_ / "content" / "pack/p.bytes", packed.ToArray());
        RemoteResConfig c;
        AddSingle(c, "single.ab", OrvaneTest::ReadFile(dir_ / "content" / "single.ab"));
        auto multi = std::make_shared<MultiABPackageInfo>();
        multi->Path = "pack/p.bytes";
        multi->AbList({"pack/x.ab", "pack/y.ab"});
        multi->Crc = CrcOf(packed.ToArray());
        multi->Size = static_cast<int32_t>(packed.ToArray().size());
        c.AddRemotePackage(multi);
        return RemoteResConfig::From(c.ToBytes());
    }
    size_t Requests(const std::string& path) {
        // Without a server the log reads as empty and the count is 0.
        std::istringstream log(nginx_ ? nginx_->AccessLog() : "");
        size_t n = 0;
        for (std::string line; std::getline(log, line);)
            if (line.find("GET /" + path + " ") != std::string::npos) ++n;
        return n;
    }
    // The manager gets the same packer that built the container, as the two packers have to agree
    // on its format. Null means there is no server.
    std::shared_ptr<PackageManager> Ready(std::shared_ptr<IPackagePacker> packer) {
        auto* web = Nginx();
        if (!web) return nullptr;
        config_ = Serve(*packer);
        auto m = Make(web->BaseUrl());
        m->PackagePacker = packer;
        m->InitFromConfig(config_);
        return m;
    }
    std::shared_ptr<RemoteResConfig> config_;
};

TEST_F(BundleLoads, SingleAndPackedPackagesLoadFromTheCache) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    std::vector<std::shared_ptr<IPackagePacker>> packers{std::make_shared<PackageZIPPacker>(),
                                                         std::make_shared<PackageDefaultPacker>()};
    for (const auto& packer : packers) {
        fs::remove_all(Cache());
        auto m = Ready(packer);
        ASSERT_TRUE(m);
        // The same server runs for both packers and its log is not cleared, so requests are
        // counted from this mark.
        size_t before = Requests("pack/p.bytes");
        std::vector<std::pair<int, std::shared_ptr<Platform::Bundle>>> got;
        int notReady = 0;
        // Expected twice for three accepted loads: the second request for single.ab joins the
        // download already waiting, and pack/x.ab needs one of its own.
        m->OnLoadNotReadyAsset = [&](const std::shared_ptr<PackageInfo>&) { ++notReady; };
        // An unknown bundle is refused by the return value alone. Its callback never runs,
        // otherwise the list would hold an entry with -1 and more than three answers.
        EXPECT_FALSE(m->TryLoadAssetBundle("nowhere.ab", [&](auto b) { got.emplace_back(-1, b); }));
        EXPECT_TRUE(m->TryLoadAssetBundle("single.ab", [&](auto b) { got.emplace_back(1, b); }));
        EXPECT_TRUE(m->TryLoadAssetBundle("single.ab", [&](auto b) { got.emplace_back(2, b); }));
        EXPECT_TRUE(m->TryLoadAssetBundle("pack/x.ab", [&](auto b) { got.emplace_back(3, b); }));
        ASSERT_TRUE(RemoteTest::PumpFrames([&] { return got.size() >= 3; }, std::chrono::seconds(30)));
        ASSERT_EQ(got.size(), 3u);
        std::map<int, std::shared_ptr<Platform::Bundle>> byCaller(got.begin(), got.end());
        ASSERT_TRUE(byCaller[1] && byCaller[3]);
        EXPECT_EQ(byCaller[1], byCaller[2]);
        // Callers waiting for the same bundle are answered in the order they asked. Nothing is
        // asserted about the order between different bundles.
        EXPECT_LT(std::find_if(got.begin(), got.end(), [](auto& g) { return g.first == 1; }) - got.begin(),
                  std::find_if(got.begin(), got.end(), [](auto& g) { return g.first == 2; }) - got.begin());
        EXPECT_EQ(byCaller[1]->name(), "single");
        EXPECT_EQ(byCaller[3]->name(), "pack/x.ab");
        EXPECT_EQ(notReady, 2);
        EXPECT_EQ(OrvaneTest::ReadFile(Cache() / "single.ab"), OrvaneTest::ReadFile(dir_ / "content" / "single.ab"));
        EXPECT_EQ(OrvaneTest::ReadFile(Cache() / "pack/y.ab"), OrvaneTest::ReadFile(dir_ / "src" / "pack/y.ab"));
        EXPECT_EQ(fs::file_size(Cache() / "pack/p.bytes"), 0u);
        EXPECT_FALSE(fs::exists(Cache() / "pack/p_temp"));
        EXPECT_EQ(m->DownloadedIds(), (std::vector<int32_t>{0, 1}));
        EXPECT_EQ(*CacheFiles::DecodeFlags(OrvaneTest::ReadFile(Cache() / CacheFiles::kFlagsName)),
                  (std::vector<int32_t>{0, 1}));
        // The other bundle of the flagged package: no download, loaded from its file.
        std::shared_ptr<Platform::Bundle> y;
        EXPECT_TRUE(m->TryLoadAssetBundle("pack/y.ab", [&](auto b) { y = b; }));
        ASSERT_TRUE(RemoteTest::PumpFrames([&] { return y != nullptr; }, std::chrono::seconds(30)));
        EXPECT_EQ(y->name(), "pack/y.ab");
        EXPECT_EQ(notReady, 2);
        EXPECT_EQ(Requests("pack/p.bytes") - before, 1u);
        EXPECT_FALSE(m->GetDebugInfo().empty());
        m->StopAll();
        Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
    }
}

TEST_F(BundleLoads, CancelledLoadThenNewLoadCompletesAndFailureHookRetries) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto m = Ready(std::make_shared<PackageZIPPacker>());
    ASSERT_TRUE(m);
    int cancelled = 0;
    EXPECT_TRUE(m->TryLoadAssetBundle("single.ab", [&](auto) { ++cancelled; }));
    // The cancelled callback must stay silent for good, also when a later load of the same bundle
    // finishes; hence the second check on `cancelled` below.
    m->TryCancleLoadAssetBundle("single.ab");
    for (int i = 0; i < 20; ++i) Platform::Player::Step(0.02);
    EXPECT_EQ(cancelled, 0);
    std::shared_ptr<Platform::Bundle> again;
    EXPECT_TRUE(m->TryLoadAssetBundle("single.ab", [&](auto b) { again = b; }));
    ASSERT_TRUE(RemoteTest::PumpFrames([&] { return again != nullptr; }, std::chrono::seconds(30)));
    EXPECT_EQ(cancelled, 0);

    // A package the server does not have yet: the hook decides; its retry fetches it once it is there.
    fs::rename(dir_ / "content" / "pack/p.bytes", dir_ / "held.bytes");
    std::vector<std::string> failures;
    std::function<void()> retry;
    // Keeps the retry to call it later from outside the hook. Until then the failed load stays
    // open: its caller has heard nothing, and the retry is what finally brings the single answer.
    m->OnLoadAssetBundleFailed = [&](const std::string& path, int32_t code, const std::string&, std::function<void()> r) {
        failures.push_back(path + ":" + std::to_string(code));
        retry = r;
    };
    std::shared_ptr<Platform::Bundle> x;
    int answers = 0;
    EXPECT_TRUE(m->TryLoadAssetBundle("pack/x.ab", [&](auto b) { x = b, ++answers; }));
    ASSERT_TRUE(RemoteTest::PumpFrames([&] { return retry != nullptr; }, std::chrono::seconds(60)));
    EXPECT_EQ(failures.size(), 1u);
    EXPECT_EQ(answers, 0);
    fs::rename(dir_ / "held.bytes", dir_ / "content" / "pack/p.bytes");
    retry();
    ASSERT_TRUE(RemoteTest::PumpFrames([&] { return answers > 0; }, std::chrono::seconds(60)));
    EXPECT_TRUE(x);
    EXPECT_EQ(answers, 1);
}

TEST_F(PackageManagerTest, StopAllDropsWaitingLoadsAndSamplesAreShared) {
    auto config = Catalogue({{"a.ab", "a"}}, dir_);
    // The address is not one of this test's servers, so the load is left waiting and StopAll has
    // something to drop.
    auto m = Make("http://127.0.0.1:9");
    m->InitFromConfig(config);
    EXPECT_EQ(m->BeginSampleLoadAbs("s"), m->BeginSampleLoadAbs("s"));
    int answers = 0;
    EXPECT_TRUE(m->TryLoadAssetBundle("a.ab", [&](auto) { ++answers; }));
    m->StopAll();
    for (int i = 0; i < 20; ++i) Platform::Player::Step(0.02);
    EXPECT_EQ(answers, 0);
    m->EndSampleLoadAbs("s");
}

// ---- nothing lost: faults on a packed package's load, each spoiling the first tries only

TEST_F(BundleLoads, FaultsOnAPackedLoadEndWithTheBundleAndTheFilesRight) {
    auto zip = std::make_shared<PackageZIPPacker>();
    // Bundles big enough that a cut or a stall lands inside the body.
    std::vector<uint8_t> bigText = OrvaneTest::RandomBytes(400000, 3, 128);
    auto bigBundle = Platform::Bundle::Pack("pack/x.ab", {{"t.txt", "t", "", bigText}});
    DevServer::Server dev(DevServer::Options{(dir_ / "content").string()});
    ASSERT_GT(dev.Start(), 0);
    struct Row {
        std::string name;
        DevServer::Fault fault;
        int64_t diskFullAfter;  // -1: none; else the injector fails writes past this many bytes until the hook
    } rows[] = {
        {"cutAfter", {.cutAfter = 100000, .times = 1}, -1},
        {"stall", {.stallAfter = 1000, .stallMs = 4000, .times = 1}, -1},
        {"ignoreRange", {.cutAfter = 100000, .ignoreRange = true, .times = 2}, -1},
        {"wrongContent", {.wrongContent = true, .times = 1}, -1},
        {"status416", {.status = 416, .times = 1}, -1},
        {"diskFullInTransfer", {}, 100000},
        {"diskFullInUnpack", {}, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Cache());
        fs::remove_all(dir_ / "content");
        // Serve first writes small files and a catalogue. The container is then replaced by one
        // with the 400000-byte bundle, and the entry's Crc and Size are corrected to match. That
        // must happen before InitFromConfig, or the check after the download would refuse the good
        // file.
        config_ = Serve(*zip);
        // The packed package with the big bundle in place of x.
        Put(dir_ / "src" / "pack/x.ab", bigBundle);
        PackFileList files{{"pack/x.ab", (dir_ / "src" / "pack/x.ab").string()},
                           {"pack/y.ab", (dir_ / "src" / "pack/y.ab").string()}};
        Platform::MemoryStream packed;
        zip->Pack(files, packed);
        Put(dir_ / "content" / "pack/p.bytes", packed.ToArray());
        auto package = std::dynamic_pointer_cast<MultiABPackageInfo>(config_->GetRemotePackage(1));
        package->Crc = CrcOf(packed.ToArray());
        package->Size = static_cast<int32_t>(packed.ToArray().size());
        dev.SetFault("/pack/p.bytes", row.fault);
        const size_t requestsBefore = dev.RequestsFor("/pack/p.bytes").size();

        auto m = Make(dev.BaseUrl());
        m->PackagePacker = zip;
        // One second, so the 4000 ms stall runs into the timeout and is not simply waited out.
        m->AsyncDownloadTimeout = 1;
        m->InitFromConfig(config_);
        int hooked = 0;
        // Lifts the write limit and retries at once from inside the hook. In rows without a limit
        // the reset changes nothing.
        m->OnLoadAssetBundleFailed = [&](const std::string&, int32_t, const std::string&, std::function<void()> retry) {
            ++hooked;
            Platform::FaultInjector::Reset();
            retry();
        };
        int64_t limit = row.diskFullAfter;
        // 0 stands for the unpack row. The limit becomes the container's size plus 1000 bytes, so
        // the downloaded file still fits and the failure comes while the bundles are being written
        // out.
        if (limit == 0) limit = package->Size + 1000;  // the transfer fits, the unpack does not
        if (limit > 0) Platform::FaultInjector::FailWritesAfter(limit, 28 /* ENOSPC */);
        std::shared_ptr<Platform::Bundle> x;
        int answers = 0;
        ASSERT_TRUE(m->TryLoadAssetBundle("pack/x.ab", [&](auto b) { x = b, ++answers; }));
        ASSERT_TRUE(RemoteTest::PumpFrames([&] { return answers > 0; }, std::chrono::seconds(90)));
        Platform::FaultInjector::Reset();
        EXPECT_EQ(answers, 1);
        ASSERT_TRUE(x);
        EXPECT_EQ(x->name(), "pack/x.ab");
        if (limit > 0) { EXPECT_GE(hooked, 1); }
        auto requests = dev.RequestsFor("/pack/p.bytes");
        // The first attempt is spoiled in each row, so success takes at least two requests. A
        // single one would mean that the failure never took effect.
        EXPECT_GE(requests.size() - requestsBefore, 2u);
        if (row.name == "diskFullInTransfer") {
            // The bytes written before the disk filled up must be reused: the last request has to
            // ask for a range that does not begin at 0.
            const auto& last = requests.back();
            ASSERT_TRUE(last["headers"].contains("Range"));
            EXPECT_NE(last["headers"]["Range"].get<std::string>(), "bytes=0-");
        }
        EXPECT_EQ(OrvaneTest::ReadFile(Cache() / "pack/x.ab"), bigBundle);
        EXPECT_EQ(OrvaneTest::ReadFile(Cache() / "pack/y.ab"), OrvaneTest::ReadFile(dir_ / "src" / "pack/y.ab"));
        EXPECT_EQ(fs::file_size(Cache() / "pack/p.bytes"), 0u);
        for (const auto& f : Files::List(Cache(), true)) {
            EXPECT_EQ(f.find("_temp"), std::string::npos) << f;
            // The length test comes first because size() - 6 would wrap around for a shorter name.
            EXPECT_FALSE(f.size() > 6 && f.compare(f.size() - 6, 6, ".cache") == 0) << f;
        }
        EXPECT_EQ(m->DownloadedIds(), std::vector<int32_t>{1});
        m->StopAll();
        Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
    }
}

// ---- group failures from a real server

// A tree "top" (None) > "leaf" with a package the dev server spoils and a good one. Under None the
// spoiled package is asked again and both groups complete; under Confirm the leaf stops and its
// parent runs on, and a later start of the leaf completes both. OnError comes once per group. A
// cut answer is no failure: the transfer resumes from what it has.
TEST_F(PackageManagerTest, GroupFailuresFromTheDevServer) {
    DevServer::Server dev(DevServer::Options{(dir_ / "content").string()});
    ASSERT_GT(dev.Start(), 0);
    RemoteResConfig c;
    auto leafInfo = c.AddGroup("top")->AddGroup("leaf");
    std::map<std::string, std::vector<uint8_t>> served;
    for (const char* path : {"leaf/bad.ab", "leaf/ok.ab"}) {
        // The right side is evaluated first, so the seeds are 7 for the empty map and 8 for the
        // next file, and the two packages differ in content.
        served[path] = OrvaneTest::RandomBytes(64 << 10, static_cast<uint32_t>(served.size() + 7), 128);
        Put(dir_ / "content" / path, served[path]);
        AddSingle(c, path, served[path]);
        leafInfo->AbList.push_back(c.GetRemotePackageByABName(path));
    }
    const auto config = RemoteResConfig::From(c.ToBytes());
    struct Row {
        std::string name;
        DevServer::Fault fault;
        DownloadFileErrorHandMethod leafMethod;
        // Whether the groups hear of an error at all. A cut answer is resumed silently, even with
        // RetryTimes at 0.
        bool fails;
    } rows[] = {
        {"status404", {.status = 404, .times = 1}, DownloadFileErrorHandMethod::None, true},
        {"cutAfter", {.cutAfter = 1000, .times = 1}, DownloadFileErrorHandMethod::None, false},
        // The package check asks four times before it fails.
        {"wrongContent", {.wrongContent = true, .times = 4}, DownloadFileErrorHandMethod::Confirm, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Cache());
        dev.SetFault("/leaf/bad.ab", row.fault);
        auto m = Make(dev.BaseUrl());
        m->RetryTimes = 0;  // every transfer failure reaches the group
        m->InitFromConfig(config);
        auto top = m->GetGroup("top");
        auto leaf = m->GetGroupByPath("top/leaf");
        ASSERT_TRUE(top && leaf);
        // Only the leaf's handling varies between rows; "top" keeps None throughout.
        leaf->ErrorHandMethod = row.leafMethod;
        std::map<std::string, int> errors;
        std::vector<std::string> failedPaths;
        bool topDone = false;
        top->OnError = [&](int32_t, const std::string&, const std::string& path, const std::string&) { ++errors["top"]; failedPaths.push_back(path); };
        leaf->OnError = [&](int32_t, const std::string&, const std::string& path, const std::string&) { ++errors["leaf"]; failedPaths.push_back(path); };
        top->OnCompleted = [&] { topDone = true; };
        top->Start();
        // Under Confirm the leaf stops at its error. The 20 further frames give the parent time to
        // stop or complete wrongly, and the spoiled file must be gone from the cache.
        if (row.leafMethod == DownloadFileErrorHandMethod::Confirm) {
            ASSERT_TRUE(RemoteTest::PumpFrames([&] { return errors["top"] > 0; }, std::chrono::seconds(60)));
            for (int i = 0; i < 20; ++i) Platform::Player::Step(0.05);
            EXPECT_EQ(leaf->State(), DownloadState::Stoped);
            EXPECT_EQ(top->State(), DownloadState::Downloading);
            EXPECT_FALSE(topDone);
            EXPECT_FALSE(fs::exists(Cache() / "leaf/bad.ab"));
            // The four wrong answers are used up by now, so this start receives the right bytes
            // and both groups can complete.
            leaf->Start();
        }
        ASSERT_TRUE(RemoteTest::PumpFrames([&] { return topDone; }, std::chrono::seconds(60)));
        if (row.fails) {
            EXPECT_EQ(errors, (std::map<std::string, int>{{"leaf", 1}, {"top", 1}}));
            // The error climbs from leaf to parent, and both report the path of the package, not
            // of the group.
            EXPECT_EQ(failedPaths, (std::vector<std::string>{"leaf/bad.ab", "leaf/bad.ab"}));
        } else {
            // Reading errors["top"] would itself add an entry. Only the Confirm branch does so,
            // and it is not taken in this row, so an empty map proves that OnError never ran.
            EXPECT_TRUE(errors.empty());
            const auto requests = dev.RequestsFor("/leaf/bad.ab");
            ASSERT_FALSE(requests.empty());
            ASSERT_TRUE(requests.back()["headers"].contains("Range"));
            // The answer was cut after 1000 bytes, offsets 0 to 999, so the next request begins at
            // 1000.
            EXPECT_EQ(requests.back()["headers"]["Range"].get<std::string>(), "bytes=1000-");
        }
        EXPECT_TRUE(leaf->IsComplete());
        for (const auto& [path, bytes] : served) EXPECT_EQ(OrvaneTest::ReadFile(Cache() / path), bytes) << path;
        m->StopAll();
        Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
    }
}

// ---- killed mid-download

// A killable child's manager from "cache|url|catalogue file" in the variable `job`, initialised;
// none when the variable is unset (the test run on its own).
std::shared_ptr<PackageManager> ChildManager(const char* job) {
    const char* value = std::getenv(job);
    if (!value) return nullptr;
    std::string text = value;
    auto bar = text.find('|'), bar2 = text.find('|', bar + 1);
    std::string cache = text.substr(0, bar), url = text.substr(bar + 1, bar2 - bar - 1), catalogue = text.substr(bar2 + 1);
    // The children are plain tests without the fixture, so the player is reset here.
    Platform::Player::Reset();
    auto object = Platform::SceneObject::Create("RemoteBundleManager");
    auto m = object->AddComponent<PackageManager>(cache, url).lock();
    m->InitFromConfig(RemoteResConfig::From(OrvaneTest::ReadFile(catalogue)));
    return m;
}

// The child of the test below: loads big.ab until it is killed. Skipped when run on its own.
TEST(PackageManagerKillChild, LoadsUntilKilled) {
    auto m = ChildManager("ORVANE_PM_KILL_CHILD");
    if (!m) GTEST_SKIP() << "run by KilledMidDownloadNextStartResumes";
    m->TryLoadAssetBundle("big.ab", [](auto) {});
    // The condition never holds, so frames run until the kill. The limit of 120 seconds outlasts
    // the parent's wait of 60 and still ends a child that nobody kills.
    RemoteTest::PumpFrames([] { return false; }, std::chrono::seconds(120));
}

TEST_F(PackageManagerTest, KilledMidDownloadNextStartResumes) {
    auto bytes = Platform::Bundle::Pack("big", {{"t.txt", "t", "", OrvaneTest::RandomBytes(2 << 20, 5, 128)}});
    Put(dir_ / "content" / "big.ab", bytes);
    RemoteResConfig c;
    AddSingle(c, "big.ab", bytes);
    Put(dir_ / "catalogue.bytes", c.ToBytes());
    auto config = RemoteResConfig::From(c.ToBytes());
    DevServer::Server dev(DevServer::Options{(dir_ / "content").string()});
    ASSERT_GT(dev.Start(), 0);
    // At this rate 2 MiB takes about four seconds, which leaves time to catch the child part-way.
    // The limit covers one request only, so the resumed one runs at full speed.
    dev.SetFault("/big.ab", {.bytesPerSecond = 500000, .times = 1});
    // A partial download is kept beside its target, under the full name with ".cache" added. The
    // tests for killed processes rely on this name.
    const fs::path side = Cache() / "big.ab.cache";
    pid_t child = OrvaneTest::StartSelf("PackageManagerKillChild.LoadsUntilKilled",
                                        "ORVANE_PM_KILL_CHILD=" + Cache().string() + "|" + dev.BaseUrl() + "|" +
                                            (dir_ / "catalogue.bytes").string());
    ASSERT_GT(child, 0);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The existence test must come first, as file_size throws for a missing file. The deadline
    // ends the loop if the child never gets this far.
    while (!(fs::exists(side) && fs::file_size(side) >= (256u << 10)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that ended by itself, for instance because it was skipped, would leave no
    // interrupted download, and the rest would prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    // Measured after waitpid, when the child can no longer write, so it is the exact offset at
    // which the next start must resume.
    const auto kept = static_cast<int64_t>(fs::file_size(side));
    ASSERT_GE(kept, 256 << 10);
    ASSERT_LT(kept, static_cast<int64_t>(bytes.size()));

    auto m = Make(dev.BaseUrl());
    m->InitFromConfig(config);
    // A partial file must not be flagged as downloaded.
    EXPECT_TRUE(m->DownloadedIds().empty());
    std::shared_ptr<Platform::Bundle> loaded;
    int answers = 0;
    ASSERT_TRUE(m->TryLoadAssetBundle("big.ab", [&](auto b) { loaded = b, ++answers; }));
    ASSERT_TRUE(RemoteTest::PumpFrames([&] { return answers > 0; }, std::chrono::seconds(60)));
    EXPECT_TRUE(loaded);
    EXPECT_EQ(OrvaneTest::ReadFile(Cache() / "big.ab"), bytes);
    EXPECT_EQ(m->DownloadedIds(), std::vector<int32_t>{0});
    auto requests = dev.RequestsFor("/big.ab");
    ASSERT_FALSE(requests.empty());
    ASSERT_TRUE(requests.back()["headers"].contains("Range"));
    EXPECT_EQ(requests.back()["headers"]["Range"].get<std::string>(), "bytes=" + std::to_string(kept) + "-");
    m->StopAll();
}

TEST_F(PackageManagerTest, LoadTimeOutFiresOnceWhileALoadWaits) {
    Put(dir_ / "content" / "a.ab", BundleBytes("a"));
    RemoteResConfig c;
    AddSingle(c, "a.ab", OrvaneTest::ReadFile(dir_ / "content" / "a.ab"));
    DevServer::Server dev(DevServer::Options{(dir_ / "content").string()});
    ASSERT_GT(dev.Start(), 0);
    // The server is silent for 2 seconds against a timeout of 0.5. The callback may still fire
    // only once, although the wait is four times as long, and it does not cancel the load.
    dev.SetFault("/a.ab", {.stallBeforeHeadersMs = 2000, .times = 1});
    auto m = Make(dev.BaseUrl());
    m->LoadABTimeoutTime = 0.5f;
    int timeouts = 0, answers = 0;
    m->LoadABTimeout = [&] { ++timeouts; };
    m->InitFromConfig(RemoteResConfig::From(c.ToBytes()));
    // An answer without a bundle adds 100, so a total of 1 means exactly one answer and that it
    // carried a bundle.
    ASSERT_TRUE(m->TryLoadAssetBundle("a.ab", [&](auto b) { answers += b ? 1 : 100; }));
    ASSERT_TRUE(RemoteTest::PumpFrames([&] { return answers > 0; }, std::chrono::seconds(60)));
    for (int i = 0; i < 10; ++i) Platform::Player::Step(0.05);
    EXPECT_EQ(answers, 1);
    EXPECT_EQ(timeouts, 1);
    m->StopAll();
}

}  // namespace

// ---- groups end to end

namespace {

const char* const kGroupPaths[] = {"world", "world/a", "world/b", "world/a/a1"};

// 40 packages of 64 KiB: ten in each of "world", "world/a", "world/b" and "world/a/a1".
std::shared_ptr<RemoteResConfig> GroupCatalogue(const fs::path& content) {
    // Building the catalogue also writes each package file into `content`, so the server can hand
    // out all that the catalogue lists.
    RemoteResConfig c;
    auto world = c.AddGroup("world");
    auto a = world->AddGroup("a");
    std::shared_ptr<PackageGroupInfo> groups[] = {world, a, world->AddGroup("b"), a->AddGroup("a1")};
    for (int i = 0; i < 40; ++i) {
        const std::string path = "g/p" + std::to_string(i) + ".ab";
        auto bytes = OrvaneTest::RandomBytes(64 << 10, 100 + i, 128);
        Put(content / path, bytes);
        AddSingle(c, path, bytes);
        // i / 10 picks the group: packages 0 to 9 go to "world", 10 to 19 to "world/a", 20 to 29
        // to "world/b" and 30 to 39 to "world/a/a1". The order of `groups` above decides this.
        groups[i / 10]->AbList.push_back(c.GetRemotePackageByABName(path));
    }
    return RemoteResConfig::From(c.ToBytes());
}

// The catalogue's tree on the silent queue, started.
std::shared_ptr<PackageGroup> StartWorld(PackageManager& m) {
    // The queue is set on each of the four groups, while Start is called on the root alone and
    // reaches the packages of all of them.
    for (const char* path : kGroupPaths) m.GetGroupByPath(path)->ExpectQueue(m.QueueManager()->Policy->SilentQueue);
    auto world = m.GetGroup("world");
    world->Start();
    return world;
}

}  // namespace

// The child of the test below: downloads the group tree slowly until it is killed.
TEST(PackageGroupsKillChild, DownloadsUntilKilled) {
    auto m = ChildManager("ORVANE_PG_KILL_CHILD");
    if (!m) GTEST_SKIP() << "run by ThreadedPackageGroups";
    // Slows the child so that the parent can find one package finished and another part-way. At
    // 40000 bytes per second, 64 KiB takes more than a second and a half.
    m->Speed(40000);
    StartWorld(*m);
    RemoteTest::PumpFrames([] { return false; }, std::chrono::seconds(120));
}

class ThreadedPackageGroups : public PackageManagerTest {};

TEST_F(ThreadedPackageGroups, ATreeKilledMidRunResumesAndCompletes) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto config = GroupCatalogue(dir_ / "content");
    Put(dir_ / "catalogue.bytes", config->ToBytes());
    auto* web = Nginx();
    ASSERT_NE(web, nullptr);
    std::string job = "ORVANE_PG_KILL_CHILD=" + Cache().string() + "|" + web->BaseUrl() + "|" +
                      (dir_ / "catalogue.bytes").string();
    pid_t child = OrvaneTest::StartSelf("PackageGroupsKillChild.DownloadsUntilKilled", job);
    ASSERT_GT(child, 0);
    // Killed once a package has been completed and another is part-way.
    auto partial = [&] {
        bool done = false, part = false;
        // The child creates and renames files while this runs, and the folder may not exist yet.
        // The error code lets the scan start and the sizes be read without throwing in those
        // cases.
        std::error_code ec;
        for (const auto& e : fs::recursive_directory_iterator(Cache() / "g", ec)) {
            const auto p = e.path().string();
            // The window of 8 to 40 KiB out of 64 leaves time to kill the child before the file
            // completes. A failed file_size returns the largest possible value, which lies outside
            // the window.
            if (p.ends_with(".cache") && fs::file_size(e.path(), ec) >= (8u << 10) && fs::file_size(e.path(), ec) < (40u << 10))
                part = true;
            // A side file such as p3.ab.cache does not end in ".ab", so only finished packages
            // count here.
            if (p.ends_with(".ab")) done = true;
        }
        return done && part;
    };
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!partial() && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    // The names of packages left part-way, taken after the child is gone. stem() drops only the
    // last extension, so p3.ab.cache gives p3.ab, the name to look for in the access log.
    std::set<std::string> sides;
    for (const auto& e : fs::directory_iterator(Cache() / "g"))
        if (e.path().extension() == ".cache" && fs::file_size(e.path()) > 0 && fs::file_size(e.path()) < (64u << 10))
            sides.insert(e.path().stem().string());
    ASSERT_FALSE(sides.empty());

    auto m = Make(web->BaseUrl());
    m->InitFromConfig(config);
    auto world = StartWorld(*m);
    bool completed = false;
    // Set after Start, which is early enough because completion needs frames, and those are pumped
    // only below.
    world->OnCompleted = [&] { completed = true; };
    ASSERT_TRUE(RemoteTest::PumpFrames([&] { return completed; }, std::chrono::seconds(120)));
    EXPECT_EQ(m->DownloadedIds().size(), 40u);
    EXPECT_TRUE(world->IsComplete());
    for (int i = 0; i < 40; ++i) {
        const std::string path = "g/p" + std::to_string(i) + ".ab";
        EXPECT_EQ(OrvaneTest::ReadFile(Cache() / path), OrvaneTest::ReadFile(dir_ / "content" / path)) << path;
    }
    std::istringstream log(web->AccessLog());
    // Counts log lines for the interrupted packages that were answered with 206, partial content,
    // for a range not starting at 0. The search relies on the log writing the range directly after
    // the status.
    size_t resumed = 0;
    for (std::string line; std::getline(log, line);)
        for (const auto& side : sides)
            if (line.find("GET /g/" + side + " ") != std::string::npos && line.find(" 206 bytes=") != std::string::npos &&
                line.find(" bytes=0-") == std::string::npos)
                ++resumed;
    EXPECT_GE(resumed, 1u) << web->AccessLog();
    m->StopAll();
}

namespace {

// A link planted in the cache folder never takes a download outside it, even with CRC checks off:
// a folder link fails the load, a link at the side file is replaced by a file of the cache, and
// nothing is written where a link points.
TEST_F(PackageManagerTest, ALinkPlantedInTheCacheTakesNoDownloadOutside) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto* web = Nginx();
    ASSERT_NE(web, nullptr);
    const auto bytes = Platform::Bundle::Pack("s", {{"t.txt", "t", "", OrvaneTest::RandomBytes(4096, 3, 128)}});
    Put(dir_ / "content" / "sub" / "s.ab", bytes);
    RemoteResConfig c;
    AddSingle(c, "sub/s.ab", bytes);
    const fs::path outside = dir_ / "outside";
    struct Row {
        const char* name;
        std::function<void()> plant;
        bool loads;
    };
    const std::vector<Row> rows = {
        {"folder link", [&] { fs::create_directories(outside), fs::create_directory_symlink(outside, Cache() / "sub"); }, false},
        {"dangling folder link", [&] { fs::create_directory_symlink(outside / "none", Cache() / "sub"); }, false},
        {"link at the side file",
         [&] {
             // Here "sub" is a real folder and only the side file's name is a link. The load
             // should succeed, with the link replaced and its target never created.
             fs::create_directories(Cache() / "sub");
             fs::create_directories(outside);
             fs::create_symlink(outside / "side", Cache() / "sub" / "s.ab.cache");
         },
         true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(Cache());
        fs::remove_all(outside);
        // The folder has to exist before a link can be planted in it, and the manager is made only
        // afterwards, so it finds the link already in place.
        fs::create_directories(Cache());
        row.plant();
        auto m = Make(web->BaseUrl());
        // With the check off, no later step would refuse the bytes, so the outcome depends on how
        // the paths are handled.
        m->CRCValidate = false;
        m->InitFromConfig(RemoteResConfig::From(c.ToBytes()));
        std::shared_ptr<Platform::Bundle> loaded;
        int answers = 0;
        Platform::LogCapture log;
        m->TryLoadAssetBundle("sub/s.ab", [&](auto b) { loaded = b, ++answers; });
        // No failure hook is set, so a failed load answers its caller as well, with a null bundle.
        ASSERT_TRUE(RemoteTest::PumpFrames([&] { return answers > 0; }, std::chrono::seconds(30)));
        EXPECT_EQ(static_cast<bool>(loaded), row.loads);
        EXPECT_EQ(m->DownloadedIds().empty(), !row.loads);
        if (row.loads) {
            EXPECT_EQ(OrvaneTest::ReadFile(Cache() / "sub" / "s.ab"), bytes);
        }
        // The four names a write through a link could create: the package and its side file inside
        // the linked folder, the target of the dangling link, and the target of the side-file
        // link.
        EXPECT_FALSE(fs::exists(outside / "s.ab"));
        EXPECT_FALSE(fs::exists(outside / "s.ab.cache"));
        EXPECT_FALSE(fs::exists(outside / "none"));
        EXPECT_FALSE(fs::exists(outside / "side"));
        m->StopAll();
        Platform::DestroyNow(Platform::Ref<Platform::SceneObject>(m->owner()->shared_from_this()));
    }
}

}  // namespace
