// The module loader against envelopes signed by openssl: every damaged, foreign or unsigned
// envelope is refused with its reason and leaves no mapping behind; cases that load a library
// run in a child process, since a loaded module stays for the process's life.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "Platform/Native/ModuleLoader.h"
#include "Platform/Threads/Log.h"
#include "tests/support/Peers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace Platform;
using OrvaneTest::Quote;
std::string Sh(const std::string& command, int* status = nullptr) { return OrvaneTest::Run(command, status); }

const fs::path kModules = ORVANE_TEST_MODULES;

// Key pairs made by openssl for this run; never stored in the tree.
struct TestKey {
    fs::path pem;
    std::string publicBase64;
};

TestKey MakeKey(const fs::path& dir, const std::string& name) {
    TestKey k{dir / (name + ".pem"), {}};
    int status = -1;
    Sh("openssl genpkey -algorithm ed25519 -out " + Quote(k.pem.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    k.publicBase64 = Sh("openssl pkey -in " + Quote(k.pem.string()) + " -pubout -outform DER | tail -c 32 | openssl base64 -A", &status);
    EXPECT_EQ(status, 0);
    return k;
}

// The signature openssl makes over the loader's message for `name` and `payload`.
std::vector<uint8_t> OpensslSign(const TestKey& key, const fs::path& dir, const std::string& name,
                                 const std::vector<uint8_t>& payload) {
    OrvaneTest::WriteFile(dir / "message.bin", ModuleEnvelope::SignedMessage(name, payload));
    int status = -1;
    Sh("openssl pkeyutl -sign -rawin -inkey " + Quote(key.pem.string()) + " -in " + Quote((dir / "message.bin").string()) +
            " -out " + Quote((dir / "signature.bin").string()) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    return OrvaneTest::ReadFile(dir / "signature.bin");
}

std::vector<uint8_t> Envelope(const TestKey& key, const fs::path& dir, const std::string& name, const std::vector<uint8_t>& payload) {
    return ModuleEnvelope::Encode(name, OpensslSign(key, dir, name, payload), payload);
}

// What the process has mapped from memory files, and the memory files it holds open: a refusal
// adds neither. (Other mappings come and go with the log's stack symboliser.)
std::multiset<std::string> MappedFiles() {
    std::multiset<std::string> out;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/memfd:") != std::string::npos) out.insert(line);
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        std::error_code ec;
        auto target = fs::read_symlink(e.path(), ec).string();
        if (target.find("memfd:") != std::string::npos) out.insert("fd -> " + target);
    }
    return out;
}

class ModuleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = OrvaneTest::ScratchDir("modules");
        good_ = OrvaneTest::ReadFile(kModules / "good.so");
        ASSERT_FALSE(good_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::vector<uint8_t> good_;
};

TEST_F(ModuleLoaderTest, EveryDamagedForeignOrUnsignedEnvelopeIsRefusedWithItsReason) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    const TestKey a = MakeKey(dir_, "a"), b = MakeKey(dir_, "b");
    const std::vector<uint8_t> game = Envelope(a, dir_, "Game", good_);
    const size_t payloadAt = 4 + 1 + 2 + 4 + 64 + 8;  // "Game"

    struct Case {
        const char* label;
        std::string asset;
        std::function<std::vector<uint8_t>()> bytes;
        std::vector<std::string> keys;
        std::string reason;  // empty: verified
    };
    auto flipped = [&](size_t at) {
        auto v = game;
        v[at] ^= 0x01;
        return v;
    };
    const std::vector<std::string> keysA = {"not a key", a.publicBase64};
    const std::vector<Case> cases = {
        {"valid", "Game", [&] { return game; }, keysA, ""},
        {"flipped payload byte", "Game", [&] { return flipped(game.size() - 10); }, keysA, "the signature matches no key"},
        {"flipped signature byte", "Game", [&] { return flipped(4 + 1 + 2 + 4 + 20); }, keysA, "the signature matches no key"},
        {"flipped name byte", "Gamd", [&] { return flipped(4 + 1 + 2 + 3); }, keysA, "the signature matches no key"},
        {"wrong key", "Game", [&] { return game; }, {b.publicBase64}, "the signature matches no key"},
        {"Game signed as BattleSystem", "Game", [&] { return Envelope(a, dir_, "BattleSystem", good_); }, keysA,
         "signed as \"BattleSystem\""},
        {"truncated in the signature", "Game", [&] { return std::vector<uint8_t>(game.begin(), game.begin() + 40); }, keysA,
         "truncated in the signature"},
        {"truncated in the payload", "Game", [&] { return std::vector<uint8_t>(game.begin(), game.end() - 1); }, keysA,
         "payload length " + std::to_string(good_.size()) + " past the end (" + std::to_string(good_.size() - 1) + " bytes left)"},
        {"name length past the end", "Game",
         [&] {
             auto v = std::vector<uint8_t>(game.begin(), game.begin() + 9);
             v[6] = 40;
             return v;
         },
         keysA, "name length 40 past the end (2 bytes left)"},
        {"payload over the cap", "Game",
         [&] {
             auto v = game;
             v[payloadAt - 5] = 0x01;  // 2^32 bytes more
             return v;
         },
         keysA, "payload of " + std::to_string(good_.size() + (uint64_t(1) << 32)) + " bytes is over the cap of 268435456"},
        {"trailing bytes", "Game",
         [&] {
             auto v = game;
             v.insert(v.end(), {1, 2, 3});
             return v;
         },
         keysA, "3 trailing bytes after the payload"},
        {"no envelope", "Game", [&] { return good_; }, keysA, "not a module envelope"},
        {"unknown format", "Game", [&] { return flipped(4); }, keysA, "envelope format 0 is not known"},
        {"name outside the alphabet", "Ga/e",
         [&] {
             auto v = game;
             v[4 + 1 + 2 + 2] = '/';
             return v;
         },
         keysA, "name \"Ga/e\" has a character outside A-Z a-z 0-9 _ . -"},
        {"no shared object", "Game",
         [&] {
             std::vector<uint8_t> text(200, 'x');
             return Envelope(a, dir_, "Game", text);
         },
         keysA, "the payload is not an ELF shared object for this machine"},
        {"no key", "Game", [&] { return game; }, {"", "AAAA", a.publicBase64 + "A"}, "no usable signing key"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> bytes = c.bytes();
        LogCapture log;
        ModuleKeys keys = ModuleKeys::FromBase64(c.keys);
        const auto before = MappedFiles();
        std::string reason;
        {
            VerifiedModule m = ModuleLoader::Verify(c.asset, bytes, keys, "bytes.ovb", &reason);
            if (c.reason.empty()) {
                ASSERT_TRUE(m) << reason;
                EXPECT_EQ(m.name(), "Game");
                EXPECT_EQ(m.keyIndex(), 1);
                EXPECT_TRUE(std::equal(m.bytes().begin(), m.bytes().end(), good_.begin(), good_.end()));
                EXPECT_TRUE(log.Contains("module signing key 0: not 32 bytes of base64, skipped"));
                EXPECT_TRUE(log.Contains("module Game: verified (key 1), " + std::to_string(good_.size()) + " bytes"));
            } else {
                EXPECT_FALSE(m);
                EXPECT_EQ(reason, c.reason);
                EXPECT_TRUE(log.Contains("module " + c.asset + " refused (bytes.ovb): " + c.reason)) << log.Texts().back();
                EXPECT_EQ(MappedFiles(), before);
            }
        }
        EXPECT_EQ(MappedFiles(), before);
    }
}

TEST_F(ModuleLoaderTest, ModulesignOutputVerifiesWithOpensslAndInTheLoader) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    const TestKey key = MakeKey(dir_, "dev");
    const std::string tool = (fs::path(ORVANE_BINARY_DIR) / "bin" / "modulesign").string();
    int status = -1;
    EXPECT_EQ(Sh(Quote(tool) + " --public " + Quote(key.pem.string()), &status), key.publicBase64 + "\n");
    Sh(Quote(tool) + " " + Quote(key.pem.string()) + " " + Quote((kModules / "good.so").string()) + " Game " +
            Quote((dir_ / "Game.bytes").string()),
        &status);
    ASSERT_EQ(status, 0);
    const auto envelope = OrvaneTest::ReadFile(dir_ / "Game.bytes");
    auto parsed = ModuleEnvelope::Parse(envelope);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, "Game");
    // The message, built by hand around openssl's own SHA-512 of the payload.
    const std::string digest = Sh("openssl dgst -sha512 -binary " + Quote((kModules / "good.so").string()));
    std::string message = std::string("orvane-module-v1") + '\0' + "Game" + '\0' + digest;
    EXPECT_EQ(ModuleEnvelope::SignedMessage("Game", good_), std::vector<uint8_t>(message.begin(), message.end()));
    OrvaneTest::WriteFile(dir_ / "message.bin", std::vector<uint8_t>(message.begin(), message.end()));
    OrvaneTest::WriteFile(dir_ / "signature.bin", {parsed->signature.begin(), parsed->signature.end()});
    Sh("openssl pkey -in " + Quote(key.pem.string()) + " -pubout -out " + Quote((dir_ / "pub.pem").string()));
    EXPECT_NE(Sh("openssl pkeyutl -verify -rawin -pubin -inkey " + Quote((dir_ / "pub.pem").string()) + " -in " +
                      Quote((dir_ / "message.bin").string()) + " -sigfile " + Quote((dir_ / "signature.bin").string()) + " 2>&1",
                  &status)
                  .find("Signature Verified Successfully"),
              std::string::npos);
    EXPECT_EQ(status, 0);
    LogCapture log;
    EXPECT_TRUE(ModuleLoader::Verify("Game", envelope, ModuleKeys::FromBase64({key.publicBase64}), "Game.bytes"));

    // A wrong name or a file that is no shared object writes nothing.
    Sh(Quote(tool) + " " + Quote(key.pem.string()) + " " + Quote((dir_ / "message.bin").string()) + " Game " +
            Quote((dir_ / "Other.bytes").string()) + " 2>&1",
        &status);
    EXPECT_EQ(status, 1);
    Sh(Quote(tool) + " " + Quote(key.pem.string()) + " " + Quote((kModules / "good.so").string()) + " Ga/me " +
            Quote((dir_ / "Other.bytes").string()) + " 2>&1",
        &status);
    EXPECT_EQ(status, 1);
    EXPECT_FALSE(fs::exists(dir_ / "Other.bytes"));
}

TEST_F(ModuleLoaderTest, SupplementsKeepTheFirstBytesOfAName) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    const TestKey key = MakeKey(dir_, "dev");
    const ModuleKeys keys = ModuleKeys::FromBase64({key.publicBase64});
    const auto other = OrvaneTest::ReadFile(kModules / "noentry.so");
    LogCapture log;
    EXPECT_FALSE(Module::Supplement("Metadata.Core"));
    auto first = ModuleLoader::Verify("Metadata.Core", Envelope(key, dir_, "Metadata.Core", good_), keys, "bytes.ovb");
    auto second = ModuleLoader::Verify("Metadata.Core", Envelope(key, dir_, "Metadata.Core", other), keys, "bytes.ovb");
    ASSERT_TRUE(first && second);
    const auto before = MappedFiles();
    EXPECT_STREQ(MetadataResultName(ModuleLoader::SupplementMetadata(std::move(first), MetadataMode::Superset)), "OK");
    EXPECT_STREQ(MetadataResultName(ModuleLoader::SupplementMetadata(std::move(second), MetadataMode::Superset)), "Duplicate");
    auto kept = Module::Supplement("Metadata.Core");
    ASSERT_TRUE(kept);
    EXPECT_TRUE(std::equal(kept->begin(), kept->end(), good_.begin(), good_.end()));
    // Kept bytes are read-only mappings; no library was loaded from them.
    for (const auto& line : MappedFiles())
        if (line.find("memfd:module:Metadata.Core") != std::string::npos && !before.count(line))
            ADD_FAILURE() << "new mapping: " << line;
}

using OrvaneTest::InChild;

TEST_F(ModuleLoaderTest, LoadingRunsTheEntryOrRefusesWithItsReason) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    GTEST_FLAG_SET(death_test_style, "fast");
    const TestKey key = MakeKey(dir_, "dev");
    const ModuleKeys keys = ModuleKeys::FromBase64({key.publicBase64});
    auto envelope = [&](const char* file, const std::string& name) {
        return Envelope(key, dir_, name, OrvaneTest::ReadFile(kModules / file));
    };

    // A refusal's line and reason, and its module absent from the registry.
    auto refused = [&](const std::vector<uint8_t>& bytes, const std::string& expected) {
        return [&, bytes, expected]() -> std::string {
            LogCapture log;
            std::string reason;
            if (ModuleLoader::Load(ModuleLoader::Verify("Game", bytes, keys, "bytes.ovb"), &reason)) return "loaded";
            if (reason.find(expected) == std::string::npos) return "reason: " + reason;
            if (!log.Contains("module Game refused (bytes.ovb): " + reason)) return "no refusal line";
            if (Module::FindLoaded("Game")) return "entered in the registry";
            return "";
        };
    };

    InChild([&]() -> std::string {
        LogCapture log;
        std::string reason;
        auto m = ModuleLoader::Load(ModuleLoader::Verify("Game", envelope("good.so", "Game"), keys, "bytes.ovb"), &reason);
        if (!m) return "refused: " + reason;
        if (Module::FindLoaded("Game") != m) return "not in the registry";
        const auto* type = m->GetType("TestModules.Greeter");
        if (!type || type != m->GetType("testmodules.GREETER", true) || m->GetType("testmodules.GREETER")) return "GetType";
        if (type->module != "Game" || m->GetType("Greeter")) return "module name " + type->module;
        auto hello = type->FindMethod("Hello")->Invoke(type->Create());
        if (!hello || hello->AsString() != "hello from the module") return "the type does not work";
        bool executable = false;
        for (const auto& line : MappedFiles())
            executable |= line.find("memfd:module:Game") != std::string::npos && line.find("r-xp") != std::string::npos;
        if (!executable) return "not mapped from its sealed memory file";

        // The same name again is refused before anything is mapped.
        const auto before = MappedFiles();
        if (ModuleLoader::Load(ModuleLoader::Verify("Game", envelope("good.so", "Game"), keys, "bytes.ovb"), &reason)) return "twice";
        if (reason != "a module of that name is already loaded") return "reason: " + reason;
        if (MappedFiles() != before) return "the second copy was mapped";
        return "";
    });
    InChild(refused(envelope("noentry.so", "Game"), "no entry OrvaneModuleRegister"));
    InChild(refused(envelope("throwing.so", "Game"), "its entry threw: no types today"));
    InChild(refused(envelope("unresolved.so", "Game"), "undefined symbol: OrvaneTestSymbolNowhere"));
}

}  // namespace
