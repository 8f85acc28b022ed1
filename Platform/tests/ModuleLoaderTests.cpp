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

#include "Platform/App/Application.h"
#include "Platform/IO/ProtectedStore.h"
#include "Platform/IO/Settings.h"
#include "Platform/Native/ModuleLoader.h"
#include "Platform/Threads/Log.h"
#include "tests/support/Peers.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Programs.h"

namespace {

namespace fs = std::filesystem;
using namespace Platform;
using OrvaneTest::Quote;
// Gives back what the command printed. Error output is included only where the command itself adds
// 2>&1, and a caller that passes no status does not learn of a failure here.
std::string Sh(const std::string& command, int* status = nullptr) { return OrvaneTest::Run(command, status); }

const fs::path kModules = ORVANE_TEST_MODULES;

// Key pairs made by openssl for this run; never stored in the tree.
struct TestKey {
    // The private key. It lies in the test's scratch directory and goes with it in TearDown.
    fs::path pem;
    // The raw 32-byte public key in base64, the form that ModuleKeys::FromBase64 takes.
    std::string publicBase64;
};

// Failures are recorded with EXPECT because ASSERT cannot be used in a function that returns a
// value; the test goes on with an unusable key.
TestKey MakeKey(const fs::path& dir, const std::string& name) {
    TestKey k{dir / (name + ".pem"), {}};
    int status = -1;
    Sh("openssl genpkey -algorithm ed25519 -out " + Quote(k.pem.string()) + " 2>&1", &status);
    EXPECT_EQ(status, 0);
    // The DER form of an Ed25519 public key is a fixed header followed by the 32 key bytes, so
    // tail leaves just the key. -A keeps the base64 on one line, without a newline.
    k.publicBase64 = Sh("openssl pkey -in " + Quote(k.pem.string()) + " -pubout -outform DER | tail -c 32 | openssl base64 -A", &status);
    EXPECT_EQ(status, 0);
    return k;
}

// The byte offsets in the damage test count on these lengths, five characters for the app version
// and two for the hot version, and the message built by hand repeats all three values.
const ModuleRelease kRelease{"1.0.0", "h1", 7};
// For the tests that are about format, signature or loading, where the release is not compared
// with an update's request.
const ModuleExpectation kAny = ModuleExpectation::Any();

// The signature openssl makes over the loader's message for `name`, `release` and `payload`.
std::vector<uint8_t> OpensslSign(const TestKey& key, const fs::path& dir, const std::string& name,
                                 const std::vector<uint8_t>& payload, const ModuleRelease& release = kRelease) {
    // Both files are overwritten on each call, so the signature is read back before another call
    // can replace it. -rawin hands openssl the message itself, not a digest of it.
    OrvaneTest::WriteFile(dir / "message.bin", ModuleEnvelope::SignedMessage(name, release, payload));
    int status = -1;
    Sh("openssl pkeyutl -sign -rawin -inkey " + Quote(key.pem.string()) + " -in " + Quote((dir / "message.bin").string()) +
            " -out " + Quote((dir / "signature.bin").string()) + " 2>&1",
        &status);
    EXPECT_EQ(status, 0);
    return OrvaneTest::ReadFile(dir / "signature.bin");
}

// The same name and release go into the signed message and into the header. An envelope made for
// another name is therefore valid in itself, and is refused only when asked for under a different
// one.
std::vector<uint8_t> Envelope(const TestKey& key, const fs::path& dir, const std::string& name, const std::vector<uint8_t>& payload,
                              const ModuleRelease& release = kRelease) {
    return ModuleEnvelope::Encode(name, release, OpensslSign(key, dir, name, payload, release), payload);
}

// What the process has mapped from memory files, and the memory files it holds open: a refusal
// adds neither. (Other mappings come and go with the log's stack symboliser.)
std::multiset<std::string> MappedFiles() {
    // A multiset, because two descriptors on memory files of the same name give identical text; a
    // set would hide the second one.
    std::multiset<std::string> out;
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);)
        if (line.find("/memfd:") != std::string::npos) out.insert(line);
    for (const auto& e : fs::directory_iterator("/proc/self/fd")) {
        // A descriptor listed here may be closed by the time its link is read, as the one used for
        // the listing itself can be. The error code form then gives an empty path, which matches
        // nothing, instead of throwing.
        std::error_code ec;
        auto target = fs::read_symlink(e.path(), ec).string();
        if (target.find("memfd:") != std::string::npos) out.insert("fd -> " + target);
    }
    return out;
}

// Gives each test its own directory for keys, messages and envelopes, and the bytes of a library
// that loads properly.
class ModuleLoaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = OrvaneTest::ScratchDir("modules");
        good_ = OrvaneTest::ReadFile(kModules / "good.so");
        // Without this a library that was not built would surface later as a puzzling refusal.
        ASSERT_FALSE(good_.empty());
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
    std::vector<uint8_t> good_;
};

TEST_F(ModuleLoaderTest, EveryDamagedForeignOrUnsignedEnvelopeIsRefusedWithItsReason) {
    // Stands before MakeKey, which already needs the program.
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    const TestKey a = MakeKey(dir_, "a"), b = MakeKey(dir_, "b");
    // The one valid envelope that the byte-level cases copy and damage, so each differs from it in
    // a single respect.
    const std::vector<uint8_t> game = Envelope(a, dir_, "Game", good_);
    // Four bytes of magic, one of format, two of name length and the four letters: the release
    // starts at 11.
    const size_t releaseAt = 4 + 1 + 2 + 4;                      // after "Game"
    // Each version has a one-byte length in front: 11 + 1 + 5 + 1 + 2 = 20.
    const size_t counterAt = releaseAt + 1 + 5 + 1 + 2;          // after "1.0.0" and "h1"
    const size_t signatureAt = counterAt + 8;
    // The 64-byte signature starts at 28 and an eight-byte payload length follows it, so the
    // payload starts at 100.
    const size_t payloadAt = signatureAt + 64 + 8;

    struct Case {
        const char* label;
        std::string asset;
        // A function, so that any signing a case needs runs under that case's trace. The lambdas
        // refer to game and the keys and must not outlive this test.
        std::function<std::vector<uint8_t>()> bytes;
        std::vector<std::string> keys;
        // Compared as a whole, so a change of wording in the loader has to be repeated here.
        std::string reason;  // empty: verified
    };
    // Flipping the lowest bit keeps letters and digits inside the alphabet: 'e' becomes 'd' and
    // 'h' becomes 'i'. Those cases therefore get as far as the signature check. On the format byte
    // it turns 2 into 3.
    auto flipped = [&](size_t at) {
        auto v = game;
        v[at] ^= 0x01;
        return v;
    };
    // The unusable first entry shows that skipping a key does not renumber the rest: the match is
    // reported as key 1.
    const std::vector<std::string> keysA = {"not a key", a.publicBase64};
    const std::vector<Case> cases = {
        {"valid", "Game", [&] { return game; }, keysA, ""},
        {"flipped payload byte", "Game", [&] { return flipped(game.size() - 10); }, keysA, "the signature matches no key"},
        {"flipped signature byte", "Game", [&] { return flipped(signatureAt + 20); }, keysA, "the signature matches no key"},
        {"flipped app version byte", "Game", [&] { return flipped(releaseAt + 1 + 4); }, keysA, "the signature matches no key"},
        {"flipped hot version byte", "Game", [&] { return flipped(releaseAt + 1 + 5 + 1); }, keysA, "the signature matches no key"},
        {"counter raised", "Game", [&] { return flipped(counterAt + 7); }, keysA, "the signature matches no key"},
        {"an envelope of format 1", "Game",
         [&] {
             // The change breaks the signature as well, so the expected reason also shows that the
             // format is looked at first.
             auto v = game;
             v[4] = 1;
             return v;
         },
         keysA, "envelope format 1 signs no app version, hot version or counter: sign it again with modulesign"},
        {"hot version past the end", "Game", [&] { return std::vector<uint8_t>(game.begin(), game.begin() + releaseAt + 1 + 5 + 1 + 1); },
         keysA, "hot version length 2 past the end (1 bytes left)"},
        {"truncated in the counter", "Game", [&] { return std::vector<uint8_t>(game.begin(), game.begin() + counterAt + 3); }, keysA,
         "truncated in the counter"},
        {"app version outside the alphabet", "Game",
         [&] {
             // releaseAt holds the length, so this is the second character and "1.0.0" becomes
             // "1/0.0".
             auto v = game;
             v[releaseAt + 2] = '/';
             return v;
         },
         keysA, "app version \"1/0.0\" is not 1 to 32 of A-Z a-z 0-9 _ . -"},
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
             // Nine bytes leave two of the name. The length is stored high byte first, so index 6
             // is its low byte and the header now claims 40.
             auto v = std::vector<uint8_t>(game.begin(), game.begin() + 9);
             v[6] = 40;
             return v;
         },
         keysA, "name length 40 past the end (2 bytes left)"},
        {"payload over the cap", "Game",
         [&] {
             // The payload length takes the eight bytes before the payload, high byte first; its
             // fourth byte counts in units of 2^32. A reader that cut the length to 32 bits would
             // miss this and accept the envelope. The cap has to be tested before the bytes left,
             // or the reason would differ.
             auto v = game;
             v[payloadAt - 5] = 0x01;  // 2^32 bytes more
             return v;
         },
         keysA, "payload of " + std::to_string(good_.size() + (uint64_t(1) << 32)) + " bytes is over the cap of 268435456"},
        {"trailing bytes", "Game",
         [&] {
             // The signature covers name, release and payload, so it still matches here. Only the
             // check that nothing follows the payload refuses this.
             auto v = game;
             v.insert(v.end(), {1, 2, 3});
             return v;
         },
         keysA, "3 trailing bytes after the payload"},
        {"no envelope", "Game", [&] { return good_; }, keysA, "not a module envelope"},
        {"unknown format", "Game", [&] { return flipped(4); }, keysA, "envelope format 3 is not known"},
        {"name outside the alphabet", "Ga/e",
         [&] {
             // Index 9 is the third letter. The asset is asked for under the same altered name, so
             // that a name mismatch is not what refuses it.
             auto v = game;
             v[4 + 1 + 2 + 2] = '/';
             return v;
         },
         keysA, "name \"Ga/e\" has a character outside A-Z a-z 0-9 _ . -"},
        {"no shared object", "Game",
         [&] {
             // Signed properly, so the signature passes and the refusal comes from looking at the
             // payload itself.
             std::vector<uint8_t> text(200, 'x');
             return Envelope(a, dir_, "Game", text);
         },
         keysA, "the payload is not an ELF shared object for this machine"},
        {"no key", "Game", [&] { return game; }, {"", "AAAA", a.publicBase64 + "A"}, "no usable signing key"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::vector<uint8_t> bytes = c.bytes();
        // Has to be in place before the keys are read, since the line about the skipped key is
        // logged there.
        LogCapture log;
        // In the last case none of the entries gives 32 bytes: "AAAA" decodes to three, and a
        // 44-character key with one more letter is not whole base64.
        ModuleKeys keys = ModuleKeys::FromBase64(c.keys);
        const auto before = MappedFiles();
        std::string reason;
        {
            // Lives in its own block so that it is destroyed before the last comparison of
            // mappings. A verified module that is dropped without being loaded has to release its
            // memory file too.
            VerifiedModule m = ModuleLoader::Verify(c.asset, bytes, keys, "bytes.ovb", kAny, &reason);
            if (c.reason.empty()) {
                ASSERT_TRUE(m) << reason;
                EXPECT_EQ(m.name(), "Game");
                EXPECT_EQ(m.keyIndex(), 1);
                // Only the payload is handed on, without the header in front of it.
                EXPECT_TRUE(std::equal(m.bytes().begin(), m.bytes().end(), good_.begin(), good_.end()));
                EXPECT_TRUE(log.Contains("module signing key 0: not 32 bytes of base64, skipped"));
                EXPECT_EQ(m.release().counter, 7u);
                EXPECT_TRUE(log.Contains("module Game: verified (key 1), " + std::to_string(good_.size()) +
                                         " bytes, app 1.0.0 hot \"h1\" counter 7"));
            } else {
                EXPECT_FALSE(m);
                EXPECT_EQ(reason, c.reason);
                EXPECT_TRUE(log.Contains("module " + c.asset + " refused (bytes.ovb): " + c.reason)) << log.Texts().back();
                // Checked while m still exists: a refusal must leave nothing behind even before
                // the result is destroyed.
                EXPECT_EQ(MappedFiles(), before);
            }
        }
        EXPECT_EQ(MappedFiles(), before);
    }
}

// Checks the signing tool from both sides: openssl accepts its signature over a message put
// together here, and the loader accepts its envelope.
TEST_F(ModuleLoaderTest, ModulesignOutputVerifiesWithOpensslAndInTheLoader) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    const TestKey key = MakeKey(dir_, "dev");
    const std::string tool = (fs::path(ORVANE_BINARY_DIR) / "bin" / "modulesign").string();
    int status = -1;
    // The tool's own reading of the public key has to equal the one cut out of openssl's DER
    // output.
    EXPECT_EQ(Sh(Quote(tool) + " --public " + Quote(key.pem.string()), &status), key.publicBase64 + "\n");
    const std::string release = " --app-version 1.0.0 --hot-version h1 --counter 7";
    Sh(Quote(tool) + " " + Quote(key.pem.string()) + " " + Quote((kModules / "good.so").string()) + " Game " +
            Quote((dir_ / "Game.bytes").string()) + release,
        &status);
    ASSERT_EQ(status, 0);
    const auto envelope = OrvaneTest::ReadFile(dir_ / "Game.bytes");
    // Parse is given no keys, so this looks at the layout alone; the signature is tested further
    // down.
    auto parsed = ModuleEnvelope::Parse(envelope);
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->name, "Game");
    EXPECT_EQ(parsed->release.appVersion, "1.0.0");
    EXPECT_EQ(parsed->release.hotVersion, "h1");
    EXPECT_EQ(parsed->release.counter, 7u);
    // The message, built by hand around openssl's own SHA-512 of the payload.
    const std::string digest = Sh("openssl dgst -sha512 -binary " + Quote((kModules / "good.so").string()));
    // The separators are added as characters, because a "\0" literal would append nothing. The
    // counter is given its length of 8 for the same reason: as a plain C string it would end at
    // its first zero byte. It is written high byte first.
    std::string message = std::string("orvane-module-v2") + '\0' + "Game" + '\0' + "1.0.0" + '\0' + "h1" + '\0' +
                          std::string("\0\0\0\0\0\0\0\x07", 8) + digest;
    EXPECT_EQ(ModuleEnvelope::SignedMessage("Game", kRelease, good_), std::vector<uint8_t>(message.begin(), message.end()));
    // Replaces the file with the message built by hand, so openssl's verdict does not rest on
    // SignedMessage.
    OrvaneTest::WriteFile(dir_ / "message.bin", std::vector<uint8_t>(message.begin(), message.end()));
    OrvaneTest::WriteFile(dir_ / "signature.bin", {parsed->signature.begin(), parsed->signature.end()});
    // The verify command below uses -pubin, which needs the public key in a file of its own.
    Sh("openssl pkey -in " + Quote(key.pem.string()) + " -pubout -out " + Quote((dir_ / "pub.pem").string()));
    EXPECT_NE(Sh("openssl pkeyutl -verify -rawin -pubin -inkey " + Quote((dir_ / "pub.pem").string()) + " -in " +
                      Quote((dir_ / "message.bin").string()) + " -sigfile " + Quote((dir_ / "signature.bin").string()) + " 2>&1",
                  &status)
                  .find("Signature Verified Successfully"),
              std::string::npos);
    EXPECT_EQ(status, 0);
    LogCapture log;
    // The same envelope has to pass in the loader, so tool, openssl and loader agree on one
    // format.
    EXPECT_TRUE(ModuleLoader::Verify("Game", envelope, ModuleKeys::FromBase64({key.publicBase64}), "Game.bytes", kAny));

    // A wrong name, a file that is no shared object or a release that does not fit writes nothing;
    // without the whole release the usage is shown.
    const struct {
        // args stands between the key and the output path and holds the library and the name;
        // release follows the output path.
        std::string args, release;
        // 1 for an input that is refused, 2 for a command line that is incomplete.
        int status;
        std::string says;
    } refusals[] = {
        {Quote((dir_ / "message.bin").string()) + " Game", release, 1, "not an ELF shared object"},
        {Quote((kModules / "good.so").string()) + " Ga/me", release, 1, "name \"Ga/me\""},
        {Quote((kModules / "good.so").string()) + " Game", " --app-version 1.0.0 --counter -1", 1, "--counter \"-1\""},
        {Quote((kModules / "good.so").string()) + " Game", " --app-version 1.0.0 --counter 1 --hot-version h/1", 1, "hot version \"h/1\""},
        {Quote((kModules / "good.so").string()) + " Game", " --counter 1", 2, "usage: modulesign"},
        {Quote((kModules / "good.so").string()) + " Game", " --app-version 1.0.0", 2, "usage: modulesign"},
    };
    for (const auto& r : refusals) {
        // All the refusals name the same output file, so the single check after the loop covers
        // every one of them.
        const std::string said = Sh(Quote(tool) + " " + Quote(key.pem.string()) + " " + r.args + " " +
                                        Quote((dir_ / "Other.bytes").string()) + r.release + " 2>&1",
                                    &status);
        EXPECT_EQ(status, r.status) << r.args << r.release;
        EXPECT_NE(said.find(r.says), std::string::npos) << said;
    }
    EXPECT_FALSE(fs::exists(dir_ / "Other.bytes"));
}

TEST_F(ModuleLoaderTest, SupplementsKeepTheFirstBytesOfAName) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    const TestKey key = MakeKey(dir_, "dev");
    const ModuleKeys keys = ModuleKeys::FromBase64({key.publicBase64});
    // Another library with different content, so the bytes kept at the end tell which of the two
    // won.
    const auto other = OrvaneTest::ReadFile(kModules / "noentry.so");
    LogCapture log;
    // Kept supplements belong to the process, not to the fixture, so no other test in this process
    // may keep one under this name.
    EXPECT_FALSE(Module::Supplement("Metadata.Core"));
    // Both are verified before either is kept, which shows that the duplicate is found on keeping,
    // not on verifying.
    auto first = ModuleLoader::Verify("Metadata.Core", Envelope(key, dir_, "Metadata.Core", good_), keys, "bytes.ovb", kAny);
    auto second = ModuleLoader::Verify("Metadata.Core", Envelope(key, dir_, "Metadata.Core", other), keys, "bytes.ovb", kAny);
    ASSERT_TRUE(first && second);
    // Taken after both checks, so it already contains their memory files; keeping one of them must
    // not add a mapping.
    const auto before = MappedFiles();
    EXPECT_STREQ(MetadataResultName(ModuleLoader::SupplementMetadata(std::move(first), MetadataMode::Superset)), "OK");
    // The second is signed properly and still turned away. It was moved in, so the caller no
    // longer holds it either.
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

// The release a copy was signed for against what the update asked for, and the rollback guard:
// once a module of a counter has loaded, an older one of the same name is refused, across
// restarts (the counter lives in the protected store), while an unguarded check still takes it.
TEST_F(ModuleLoaderTest, AReleaseOtherThanTheOneAskedForOrAnOlderCounterIsRefused) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    // In this style the child goes on from the fork, so the keys and envelopes already made here
    // are there for it to use.
    GTEST_FLAG_SET(death_test_style, "fast");
    const TestKey key = MakeKey(dir_, "dev");
    const ModuleKeys keys = ModuleKeys::FromBase64({key.publicBase64});
    // Only the hot version and the counter vary; the app version stays at 1.0.0.
    auto signedFor = [&](const std::string& hot, uint64_t counter) {
        return Envelope(key, dir_, "Meta.Rollback", good_, {"1.0.0", hot, counter});
    };
    // The last member turns the counter guard on. The same request with false is used below to let
    // an older counter through.
    const ModuleExpectation asked{"1.0.0", "h1", true};
    InChild([&]() -> std::string {
        // The paths are set before the store is first used, so that the counter is recorded in the
        // scratch directory. They are changed in the child alone, which leaves the test process as
        // it was.
        Application::persistentDataPath(dir_.string());
        Settings::SetFile(dir_ / "settings.json");
        ProtectedStore::ForgetKey();
        LogCapture log;
        // Returns empty text when the outcome is the wanted one. An empty want stands for a copy
        // that has to verify, otherwise the reason must match exactly.
        auto check = [&](const std::vector<uint8_t>& bytes, const ModuleExpectation& expected, const std::string& want) -> std::string {
            std::string reason;
            bool ok = static_cast<bool>(ModuleLoader::Verify("Meta.Rollback", bytes, keys, "bytes.ovb", expected, &reason));
            if (want.empty() ? ok : reason == want) return "";
            return "wanted \"" + want + "\", got \"" + reason + "\"\n";
        };
        // Collects the failures so that one run of the child reports them all; the text returned
        // is how the parent hears of them.
        std::string failed;
        const struct {
            const char* label;
            std::vector<uint8_t> bytes;
            ModuleExpectation expected;
            std::string reason;
        } before[] = {
            {"as asked", signedFor("h1", 5), asked, ""},
            {"another app version", signedFor("h1", 5), {"2.0.0", "h1", true}, "signed for app version \"1.0.0\", not \"2.0.0\""},
            {"an older hot version", signedFor("h0", 9), asked, "signed for hot version \"h0\", the update asked for \"h1\""},
            {"the shipped copy", signedFor("", 9), asked, "signed for hot version \"\", the update asked for \"h1\""},
            {"nothing recorded yet", signedFor("h1", 0), asked, ""},
        };
        for (const auto& c : before)
            if (auto wrong = check(c.bytes, c.expected, c.reason); !wrong.empty()) failed += std::string(c.label) + ": " + wrong;
        // Some rows above carry counter 9. If checking alone recorded it, the copy with counter 5
        // below would be refused as older.
        if (ModuleExpectation::HighestCounter("Meta.Rollback") != 0) failed += "a check alone recorded a counter\n";

        // Counter 5 is recorded only once the verified copy is put to use in the next step.
        auto loaded = ModuleLoader::Verify("Meta.Rollback", signedFor("h1", 5), keys, "bytes.ovb", asked);
        // Returns at once, because the checks below mean nothing unless the counter has been
        // recorded.
        if (ModuleLoader::SupplementMetadata(std::move(loaded), MetadataMode::Superset) != MetadataResult::OK) return "not kept";
        ProtectedStore::ForgetKey();  // as after a restart
        if (ModuleExpectation::HighestCounter("Meta.Rollback") != 5) failed += "counter 5 not recorded\n";
        failed += check(signedFor("h1", 4), asked, "counter 4 is older than the highest loaded, 5");
        // The same older copy passes with the guard off, so the counter was the only thing against
        // it.
        failed += check(signedFor("h1", 4), {"1.0.0", "h1", false}, "");
        // An equal counter has to pass, or the module already in use could not be loaded again at
        // the next start.
        failed += check(signedFor("h1", 5), asked, "");
        failed += check(signedFor("h1", 6), asked, "");
        // The refusal must also be in the log, with the module and the source, for those who never
        // see the returned reason.
        if (!log.Contains("module Meta.Rollback refused (bytes.ovb): counter 4 is older than the highest loaded, 5")) failed += "no refusal line\n";
        return failed;
    });
}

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
        // The bytes and the expected text are copied into the returned function, as they may be
        // temporaries of the caller; the keys stay references to this test's locals.
        return [&, bytes, expected]() -> std::string {
            LogCapture log;
            std::string reason;
            if (ModuleLoader::Load(ModuleLoader::Verify("Game", bytes, keys, "bytes.ovb", kAny), &reason)) return "loaded";
            // A search, not a comparison, because the dynamic linker puts text of its own, such as
            // the file's path, around the symbol.
            if (reason.find(expected) == std::string::npos) return "reason: " + reason;
            if (!log.Contains("module Game refused (bytes.ovb): " + reason)) return "no refusal line";
            // A library may fail after it has been mapped and its entry started; the name must not
            // remain registered then.
            if (Module::FindLoaded("Game")) return "entered in the registry";
            return "";
        };
    };

    // Each load gets its own child. A module loaded as Game stays for the life of the process, and
    // the later cases would be refused for the name alone.
    InChild([&]() -> std::string {
        LogCapture log;
        std::string reason;
        auto m = ModuleLoader::Load(ModuleLoader::Verify("Game", envelope("good.so", "Game"), keys, "bytes.ovb", kAny), &reason);
        if (!m) return "refused: " + reason;
        if (Module::FindLoaded("Game") != m) return "not in the registry";
        const auto* type = m->GetType("TestModules.Greeter");
        // Ignoring case has to be asked for, and then gives the very same type object; without it
        // the altered spelling finds nothing.
        if (!type || type != m->GetType("testmodules.GREETER", true) || m->GetType("testmodules.GREETER")) return "GetType";
        // The type is known by its full name only, so the part after the dot does not find it.
        if (type->module != "Game" || m->GetType("Greeter")) return "module name " + type->module;
        // Creates an object and calls it, which shows that the code in the library runs and not
        // just that its types are listed.
        auto hello = type->FindMethod("Hello")->Invoke(type->Create());
        if (!hello || hello->AsString() != "hello from the module") return "the type does not work";
        // The code segment is the mapping marked r-xp. Finding it under the memfd name shows that
        // the library runs from the memory file and not from a path on disk.
        bool executable = false;
        for (const auto& line : MappedFiles())
            executable |= line.find("memfd:module:Game") != std::string::npos && line.find("r-xp") != std::string::npos;
        if (!executable) return "not mapped from its sealed memory file";

        // The same name again is refused before anything is mapped.
        const auto before = MappedFiles();
        // The verified copy is a temporary that is gone by the end of the condition, so its own
        // memory file does not disturb the comparison below.
        if (ModuleLoader::Load(ModuleLoader::Verify("Game", envelope("good.so", "Game"), keys, "bytes.ovb", kAny), &reason)) return "twice";
        if (reason != "a module of that name is already loaded") return "reason: " + reason;
        if (MappedFiles() != before) return "the second copy was mapped";
        return "";
    });
    // The library itself can be loaded, but lacks the function that registers its types.
    InChild(refused(envelope("noentry.so", "Game"), "no entry OrvaneModuleRegister"));
    // The exception comes out of the library's own entry. The loader has to catch it and carry its
    // text into the reason.
    InChild(refused(envelope("throwing.so", "Game"), "its entry threw: no types today"));
    // A missing symbol has to surface while loading. Left until first use, it would end the
    // process in the middle of a call.
    InChild(refused(envelope("unresolved.so", "Game"), "undefined symbol: OrvaneTestSymbolNowhere"));
}

}  // namespace
