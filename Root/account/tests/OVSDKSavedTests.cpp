// The account screens' input checks against Python's reading of the same patterns, the ciphers
// against openssl and hashlib, and the saved account: sealed, surviving a restart, an older DES
// record read once and rewritten, an unreadable one dropped with one warning.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/IO/Files.h"
#include "Platform/IO/ProtectedStore.h"
#include "Platform/IO/Settings.h"
#include "Platform/Text/Unicode.h"
#include "Platform/Threads/Log.h"
#include "Root/account/OVSDK/OVEncrypts.h"
#include "Root/account/OVSDK/OVUtils.h"
#include "Root/sdk/Config/VornConfig.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "Root/sdk/tests/SdkWorld.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace OVSDKSpace;
using Json = Platform::Json;

namespace {

// Two lower-case digits per byte, high half first, so 0xe5 gives "e5". The loop variable is
// unsigned because a signed char above 0x7f would shift to a negative index into the digits.
std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// openssl's DES-CBC of the file's bytes with key and IV the key's ASCII bytes, as Base64.
std::string OpensslDes(const std::string& openssl, const std::filesystem::path& in, const std::string& key,
                       bool pad = true) {
    int status = -1;
    // openssl 3 keeps DES in its legacy provider, and naming one provider stops the default one
    // from loading by itself, so both are named. With -a and -A the Base64 comes on a single line
    // and can be compared as it stands. With -nopad the file must be a whole number of eight-byte
    // blocks.
    std::string out = OrvaneTest::Run(OrvaneTest::Quote(openssl) + " enc -des-cbc -provider legacy -provider default -K " +
                                          Hex(key) + " -iv " + Hex(key) + (pad ? "" : " -nopad") + " -a -A -in " +
                                          OrvaneTest::Quote(in.string()),
                                      &status);
    // EXPECT rather than ASSERT, because gtest's fatal checks return no value and do not compile
    // in a function that returns a string. After a failure the caller still gets whatever was
    // printed.
    EXPECT_EQ(status, 0) << out;
    return out;
}

// Gives a saved-account test its own storage folder and a protected store with no key in memory.
// The key and USER_KEY are static state that outlives a test, so the destructor drops the one and
// puts the default back in the other. The scope member is destroyed after that body has run, so
// the folder outlasts the clean-up.
struct SavedScope {
    VornTest::PlatformScope scope;
    SavedScope() {
        Platform::Application::persistentDataPath(scope.dir.string());
        Platform::ProtectedStore::ForgetKey();
    }
    ~SavedScope() {
        Platform::ProtectedStore::ForgetKey();
        VornSpace::VornConfig::OVSDK::USER_KEY = VornSpace::VornConfig::OVSDK::DEFAULT_USER_KEY;
    }
    // Saves first, so that values still held in memory are in the file too, then returns its raw
    // bytes for a plain text search.
    static std::string SettingsFile() {
        Platform::Settings::Save();
        auto bytes = OrvaneTest::ReadFile(Platform::Settings::File());
        return std::string(bytes.begin(), bytes.end());
    }
};

}  // namespace

// Python works out the expected answers from its own Unicode tables, so the C++ checks are
// compared with an independent reading and not with a hand-written list.
TEST(OVSDKChecks, MatchPythonsReadingOfThePatterns) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // Chosen around the length limits and the character classes. Full-width and Arabic-Indic
    // digits are decimal digits (Nd), "‿" is a connector like the underscore (Pc), and "²" is
    // neither a letter nor a decimal digit. Python's $ also matches before one final line break,
    // so "13800000000\n" passes and the same number with two breaks does not.
    const std::vector<std::string> cases = {
        "13800000000", "1380000000", "138000000000", "+1380000000", "１３８００００００００", "13800000000\n",
        "13800000000\n\n", "\n13800000000", "", "abc_12", "abc-12", "abc12", "abcdefghijkl", "abcdefghijklm",
        "密码密码密码", "abc‿12", "ab²cdef", "pass word", "1234", "12345", "٠١٢٣", "1234\n", "11010519491231002X",
        "11010519491231002x", "110105194912310021", "11010519491231002X\n", "1101051949123100２X"};
    auto dir = OrvaneTest::ScratchDir("ov_checks");
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before Python opens it.
    std::ofstream(dir / "cases.json") << Json(cases).dump();
    // The script joins neighbouring code points of the wanted categories into ranges. It counts
    // one past the last code point so that a range still open there is closed too.
    std::ofstream(dir / "oracle.py") << R"(import json, re, sys, unicodedata
def klass(pred):
    parts, start = [], None
    for cp in range(sys.maxunicode + 2):
        ok = cp <= sys.maxunicode and pred(unicodedata.category(chr(cp)))
        if ok and start is None: start = cp
        if not ok and start is not None:
            parts.append(re.escape(chr(start)) + "-" + re.escape(chr(cp - 1)))
            start = None
    return "[" + "".join(parts) + "]"
D = klass(lambda c: c == "Nd")
W = klass(lambda c: c[0] == "L" or c in ("Nd", "Pc"))
patterns = ["^" + D + "{11}$", "^" + W + "{6,12}$", "^" + D + "{4}$", "^" + D + "{17}(?:" + D + "|X)$"]
cases = json.load(open(sys.argv[1], encoding="utf-8"))
print(json.dumps([[re.search(p, c) is not None for p in patterns] for c in cases]))
)";
    int status = -1;
    std::string out = OrvaneTest::Run(python + " " + OrvaneTest::Quote((dir / "oracle.py").string()) + " " +
                                          OrvaneTest::Quote((dir / "cases.json").string()),
                                      &status);
    ASSERT_EQ(status, 0) << out;
    Json oracle = Json::parse(out);
    // A shorter answer would make the indexing below run past its end, so the sizes must agree
    // first.
    ASSERT_EQ(oracle.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i]);
        // The four results stand in the order of the script's patterns: phone, password, code,
        // identity card.
        Json ours = {OVUtils::checkPhone(cases[i]), OVUtils::checkPwd(cases[i]), OVUtils::checkCaptcha(cases[i]),
                     OVUtils::checkIdCard(cases[i])};
        EXPECT_EQ(ours, oracle[i]);
    }
    // The edge cases the screens rest on, as they stand.
    EXPECT_TRUE(OVUtils::checkPhone("13800000000"));
    // The text has eleven characters, so its length fits and the plus sign alone causes the
    // refusal.
    EXPECT_FALSE(OVUtils::checkPhone("+1380000000"));
    EXPECT_TRUE(OVUtils::checkPwd("abc_12"));
    // The hyphen is dash punctuation, outside the word class, while the underscore above is inside
    // it. Both texts are six characters long.
    EXPECT_FALSE(OVUtils::checkPwd("abc-12"));
    EXPECT_FALSE(OVUtils::checkIdCard("11010519491231002x"));
    // A malformed byte is no character of either class.
    EXPECT_FALSE(OVUtils::checkCaptcha("12\xff" "3"));
    // One bad byte becomes one replacement character and is not dropped: these five bytes give
    // three code points.
    EXPECT_EQ(Platform::Unicode::CodePoints("a\xff中"), std::u32string(U"a\uFFFD中"));
}

TEST(OVSDKCiphers, MatchOpensslAndHashlib) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    auto dir = OrvaneTest::ScratchDir("ov_ciphers");
    // The cipher itself on the FIPS 81 CBC example, openssl as the peer that agrees.
    const uint8_t key[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};
    const uint8_t iv[8] = {0x12, 0x34, 0x56, 0x78, 0x90, 0xab, 0xcd, 0xef};
    // The text is 24 bytes, exactly three DES blocks, and the expected result is 24 bytes as well:
    // DesCbc itself adds no padding.
    const std::string fips = "Now is the time for all ";
    // The last argument chooses the direction: true encrypts, false decrypts.
    auto cipher = OVEncrypts::DesCbc(key, iv, std::vector<uint8_t>(fips.begin(), fips.end()), true);
    EXPECT_EQ(Hex(std::string(cipher.begin(), cipher.end())), "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");
    auto back = OVEncrypts::DesCbc(key, iv, cipher, false);
    EXPECT_EQ(std::string(back.begin(), back.end()), fips);
    std::ofstream(dir / "fips", std::ios::binary) << fips;
    int status = -1;
    // openssl writes raw bytes here, so od and tr turn them into one unbroken run of hex digits to
    // compare.
    EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(openssl) +
                                  " enc -des-cbc -provider legacy -provider default -K 0123456789abcdef -iv 1234567890abcdef"
                                  " -nopad -in " + OrvaneTest::Quote((dir / "fips").string()) + " | od -An -tx1 | tr -d ' \\n'",
                              &status),
              "e5c7cdde872bf27c43e934008c389c0f683788499a7c05f6");

    const std::string key8 = VornSpace::VornConfig::OVSDK::DEFAULT_USER_KEY;
    // The lengths lie around the eight-byte block. Padding is added even when the text already
    // fits: 7 bytes become 8, 8 become 16, and the empty text becomes one block of padding.
    const std::vector<std::string> texts = {"", "1234567", "12345678", "123456789", "13800000000,密码ü", "1,a,b,,c"};
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(texts[i]);
        auto file = dir / ("plain" + std::to_string(i));
        std::ofstream(file, std::ios::binary) << texts[i];
        const std::string ours = OVEncrypts::DESEncrypt(texts[i], key8);
        // The key serves as the IV too and nothing is random, so equal input gives equal Base64
        // and the two can be compared exactly.
        EXPECT_EQ(ours, OpensslDes(openssl, file, key8));
        EXPECT_EQ(OVEncrypts::DESDecrypt(ours, key8), texts[i]);
    }
    // The key must be eight bytes, not eight characters: "1234567中" has eight characters but ten
    // bytes in UTF-8 and is refused.
    for (const std::string bad : {"", "1234567", "123456789", "1234567中"})
        EXPECT_THROW(OVEncrypts::DESEncrypt("x", bad), OVEncrypts::Error) << bad;

    const std::vector<std::string> digests = {"", "abc_12", "密码", "a,b c+d"};
    std::ofstream(dir / "digests.json") << Json(digests).dump();
    std::ofstream(dir / "md5.py") << R"(import hashlib, json, sys
print(json.dumps([hashlib.md5(t.encode("utf-8")).hexdigest() for t in json.load(open(sys.argv[1], encoding="utf-8"))]))
)";
    std::string out = OrvaneTest::Run(python + " " + OrvaneTest::Quote((dir / "md5.py").string()) + " " +
                                          OrvaneTest::Quote((dir / "digests.json").string()),
                                      &status);
    ASSERT_EQ(status, 0) << out;
    Json theirs = Json::parse(out);
    for (size_t i = 0; i < digests.size(); ++i) EXPECT_EQ(OVEncrypts::md5(digests[i]), theirs[i]) << digests[i];
}

TEST(OVSDKSavedUser, IsSealedAndSurvivesARestart) {
    SavedScope saved;
    EXPECT_EQ(OVUtils::getUser(), "");  // nothing saved: "", not null
    OVUtils::saveUser("13800000000", "Secret,Pw_9");
    EXPECT_EQ(OVUtils::getUser(), "13800000000,Secret,Pw_9");  // stored whole, comma and all
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // stored value begins with the prefix.
    EXPECT_EQ(Platform::Settings::GetString(OVUtils::USER_INFO_KEY).rfind(OVUtils::SEALED_PREFIX, 0), 0u);
    const std::string file = SavedScope::SettingsFile();
    EXPECT_EQ(file.find("Secret"), std::string::npos);
    EXPECT_EQ(file.find("13800000000"), std::string::npos);
    // A restart: the key and the settings read again from storage.
    Platform::ProtectedStore::ForgetKey();
    Platform::Settings::Reload();
    EXPECT_EQ(OVUtils::getUser(), "13800000000,Secret,Pw_9");
    // An empty stored value reads the same as no saved account.
    Platform::Settings::SetString(OVUtils::USER_INFO_KEY, "");
    EXPECT_EQ(OVUtils::getUser(), "");
}

TEST(OVSDKSavedUser, AnOlderRecordIsReadOnceAndRewrittenAnUnreadableOneIsDropped) {
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    SavedScope saved;
    auto dir = OrvaneTest::ScratchDir("ov_saved");
    const std::string key8 = VornSpace::VornConfig::OVSDK::USER_KEY;
    // Builds a record in the older form, bare Base64 with no prefix. The one file is truncated on
    // each call, so nothing of an earlier, longer text remains.
    auto legacyOf = [&](const std::string& bytes, bool pad = true) {
        auto file = dir / "plain";
        std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
        return OpensslDes(openssl, file, key8, pad);
    };
    {
        // Warnings can go to the platform's log or to the engine's, so both are captured.
        Platform::LogCapture lines(false);
        VornTest::LogCapture engine;
        Platform::Settings::SetString(OVUtils::USER_INFO_KEY, legacyOf("13800000000,old_pw1"));
        EXPECT_EQ(OVUtils::getUser(), "13800000000,old_pw1");
        EXPECT_EQ(Platform::Settings::GetString(OVUtils::USER_INFO_KEY).rfind(OVUtils::SEALED_PREFIX, 0), 0u);
        EXPECT_EQ(SavedScope::SettingsFile().find("old_pw1"), std::string::npos);
        // The second read starts from the sealed value that the first one wrote back.
        EXPECT_EQ(OVUtils::getUser(), "13800000000,old_pw1");
        EXPECT_EQ(lines.Count(Platform::LogType::Warning), 0u);
        EXPECT_TRUE(engine.Lines().empty());
    }
    struct Row {
        const char* what;
        std::string stored;
    };
    // Each record is spoiled in its own way. "AAAAAAAAAA==" decodes to seven bytes, which is no
    // whole block. "12345678" encrypted without padding ends in byte 0x38, and 56 is no possible
    // padding length for an eight-byte block. The two bytes of the fourth row are padded properly
    // but are not UTF-8 text.
    const std::vector<Row> rows = {
        {"not Base64", "not*base64"},
        {"seven bytes", "AAAAAAAAAA=="},
        {"bad padding", legacyOf("12345678", false)},
        {"not UTF-8", legacyOf("\xff\xfe")},
        {"a failing sealed value", "pv1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Platform::LogCapture lines(false);
        VornTest::LogCapture engine;
        Platform::Settings::SetString(OVUtils::USER_INFO_KEY, row.stored);
        EXPECT_EQ(OVUtils::getUser(), "");
        EXPECT_FALSE(Platform::Settings::HasKey(OVUtils::USER_INFO_KEY));
        size_t warnings = lines.Count(Platform::LogType::Warning);
        for (const auto& l : engine.Lines()) warnings += l.channel == VornSpace::EngineLog::Channel::Warning;
        // One warning in total over both logs, counted before the second read below.
        EXPECT_EQ(warnings, 1u);
        // The warning must not quote the stored record.
        EXPECT_EQ(engine.All().find(row.stored), std::string::npos);
        EXPECT_EQ(OVUtils::getUser(), "");  // the login screen opens empty from now on
    }
}

TEST(OVSDKSavedUser, TheKeySettingTakesOnlyEightAsciiCharacters) {
    SavedScope saved;
    VornTest::LogSwitchGuard guard;
    // The checks below count log lines, so logging has to be on.
    VornSpace::Log::enable = true;
    // Five characters, ten with the space, eight characters that take twelve bytes, and a number
    // that has eight digits but is no string.
    for (const Json& refused : {Json("short"), Json("nine chars"), Json("ключ1234"), Json(12345678)}) {
        SCOPED_TRACE(refused.dump());
        VornTest::LogCapture engine;
        VornSpace::VornConfig::Apply({{"OVSDK", {{"USER_KEY", refused}}}});
        EXPECT_EQ(VornSpace::VornConfig::OVSDK::USER_KEY, VornSpace::VornConfig::OVSDK::DEFAULT_USER_KEY);
        // Named by its key, never by its value.
        EXPECT_EQ(engine.Count("OVSDK.USER_KEY"), 1u);
        // A string is looked for without the quotes that dump would add. Otherwise a line holding
        // the bare value would go unnoticed.
        EXPECT_FALSE(engine.Contains(refused.is_string() ? refused.get<std::string>() : refused.dump()));
    }
    VornSpace::VornConfig::Apply({{"OVSDK", {{"USER_KEY", "Abcdefg1"}, {"BASE_URL", "https://accounts.example/p"}}}});
    EXPECT_EQ(VornSpace::VornConfig::OVSDK::USER_KEY, "Abcdefg1");
    EXPECT_EQ(OVConstants::CurrentBaseUrl(), "https://accounts.example/p");
    EXPECT_EQ(OVConstants::loginUrl(), "https://accounts.example/p/login");
    // A base address set in OVConstants goes before the configured one.
    OVConstants::BaseUrl = "https://other.example/q";
    EXPECT_EQ(OVConstants::changePwdUrl(), "https://other.example/q/getpwdbyphone");
    // BaseUrl is static, so it is emptied before the configuration is reset. With neither set, the
    // address is built on the default domain.
    OVConstants::BaseUrl.clear();
    VornSpace::VornConfig::ResetForTests();
    EXPECT_EQ(OVConstants::codeUrl(), std::string(VornSpace::VornConfig::DEFAULT_DOMAIN) + "/index.php/PellumAccount/code");
}
