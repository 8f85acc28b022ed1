/*
 * Checks the SDK's helper functions against fixed answers: digests, signatures, URLs, JSON
 * encoding, argument checks, device values and code tables. Many JSON results are compared as
 * dumped text or as key lists, so the order of keys is part of what is tested. Failures are told
 * apart by how they show: an empty string, nullopt, a log line or an exception. The listener
 * handler, the platform values, the probes and VornGlobal are shared by the whole process, so
 * tests that change them set them up before the calls and reset them or use a scope.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/App/Application.h"
#include "Root/sdk/Code/VornCodeTables.h"
#include "Root/sdk/Code/VornGlobal.h"
#include "Root/sdk/Code/VornSDKCode.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Utils/VornUtils.h"
#include "Root/sdk/tests/SdkTestSupport.h"

using namespace VornSpace;
using Json = Platform::Json;

namespace {

// The process ID in the name keeps test programs running side by side apart. The stream is a
// temporary that closes at the end of its statement, so the bytes are in the file before the path
// is returned. The caller removes the file.
std::string WriteTemp(const std::string& name, const std::string& bytes) {
    auto p = std::filesystem::temp_directory_path() / ("vornsdk_" + std::to_string(::getpid()) + "_" + name);
    std::ofstream(p, std::ios::binary) << bytes;
    return p.string();
}

// Keeps the events in the order they arrive, so a test can check both which codes were reported
// and which were not.
struct EventProbe : VornListenerHandler::IEvent {
    std::vector<std::pair<int, std::string>> seen;
    void OnEvent(int code, const std::string& data) override { seen.emplace_back(code, data); }
};

}  // namespace

TEST(SdkDigest, KnownVectors) {
    EXPECT_EQ(VornUtils::MD5(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(VornUtils::MD5("abc"), "900150983cd24fb0d6963f7d28e17f72");
    // The same three bytes as the text above, so hashing a file must give the same MD5 as hashing
    // a string.
    std::string abc = WriteTemp("abc", "abc");
    EXPECT_EQ(VornUtils::GetSHA1(abc), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(VornUtils::GetMD5HashFromFile(abc, false), "900150983cd24fb0d6963f7d28e17f72");
    // The flag chooses upper-case hex digits; the sum itself is the same.
    EXPECT_EQ(VornUtils::GetMD5HashFromFile(abc, true), "900150983CD24FB0D6963F7D28E17F72");
    std::filesystem::remove(abc);
}

// The two file digests fail differently: GetSHA1 returns an empty string and logs one line, while
// GetMD5HashFromFile throws, so its callers have to catch.
TEST(SdkDigest, FileFailures) {
    VornTest::LogCapture cap;
    EXPECT_EQ(VornUtils::GetSHA1("/nonexistent/file"), "");
    EXPECT_EQ(cap.Lines().size(), 1u);
    try {
        VornUtils::GetMD5HashFromFile("/nonexistent/file", false);
        // Reached only if nothing was thrown; without it a missing exception would pass unnoticed.
        FAIL() << "no error";
    } catch (const IOException& e) {
        // Only the fixed start of the message is compared, since the rest may depend on the cause.
        EXPECT_EQ(std::string(e.what()).rfind("GetMD5HashFromFile() fail,error:", 0), 0u) << e.what();
    }
}

TEST(SdkDigest, GetSign) {
    // The keys are given out of order and with a "sign" entry. Signing sorts them, leaves "sign"
    // out and writes numbers as text, which gives a=1&b=2.
    Json m = {{"b", 2}, {"a", 1}, {"sign", "x"}};
    // Fixes the sum of the joined text first, so that if only the next check fails, the joining is
    // at fault and not the digest.
    EXPECT_EQ(VornUtils::MD5("a=1&b=2"), "ed04c91cf6f6ab5a01a31c0295c5da34");
    EXPECT_EQ(VornUtils::GetSign(m, ""), "ed04c91cf6f6ab5a01a31c0295c5da34");
    // The suffix takes part in the hash, so the same map gives another sum.
    EXPECT_EQ(VornUtils::GetSign(m, "SUFFIX"), "51923f88df7088fa686a59c5d50ce31c");
    // A URL-escaped value is signed unescaped.
    EXPECT_EQ(VornUtils::GetSign(Json{{"v", "a%20b"}}, ""), VornUtils::MD5("v=a b"));
    // The map's own order without sorting.
    EXPECT_EQ(VornUtils::GetSignNotOrder(Json{{"b", "2"}, {"a", "1"}}, ""), VornUtils::MD5("b=2&a=1"));
    // With no entries there is no signature at all, not a hash of the suffix alone; callers must
    // handle nullopt.
    EXPECT_EQ(VornUtils::GetSign(Json::object(), "S"), std::nullopt);
    EXPECT_EQ(VornUtils::GetSign(Json(nullptr), "S"), std::nullopt);
}

TEST(SdkDigest, Base64Decode) {
    VornTest::LogCapture cap;
    // Missing padding is accepted: YWI holds 18 bits, which give the two bytes of "ab" and two
    // spare bits. A single Y holds only 6 bits, too few for a byte, and ! is outside the alphabet,
    // so both decode to nothing.
    struct Case {
        std::optional<std::string> in;
        std::string out;
    } cases[] = {
        {"YWI", "ab"}, {"YWI=", "ab"}, {"5Lit5paH", "中文"}, {"YQ", "a"},
        {"YW!=", ""}, {"Y", ""}, {"", ""}, {std::nullopt, ""},
    };
    for (auto& c : cases) EXPECT_EQ(VornUtils::Base64Decode(c.in), c.out) << c.in.value_or("null");
    // Empty and null input also give an empty string but log nothing, so the log is what tells bad
    // input from none.
    EXPECT_EQ(cap.Count("Base-64"), 2u);  // the two undecodable inputs, without their text
    EXPECT_FALSE(cap.Contains("YW!="));
}

TEST(SdkUtils, UrlsPathsAndMaps) {
    EXPECT_EQ(VornUtils::GetRequestURL("u", Json{{"a", 1}, {"b", "x"}}), "u?a=1&b=x");
    // No parameters, no question mark: the URL comes back unchanged.
    EXPECT_EQ(VornUtils::GetRequestURL("u", Json::object()), "u");
    EXPECT_EQ(VornUtils::GetRequestURL("u?q=1", Json{{"a", true}}), "u?q=1?a=True");
    // A slash already at the end of the root is not doubled, so both forms of root can be passed.
    EXPECT_EQ(VornUtils::Join("/root/", {"a", "b"}), "/root/a/b");
    EXPECT_EQ(VornUtils::Join("/root", {"a"}), "/root/a");
    EXPECT_EQ(VornUtils::ToUrl("a\\b\\c"), "a/b/c");
    EXPECT_EQ(VornUtils::DictionaryOrder(Json{{"b", 1}, {"a", 2}}).dump(), R"({"a":2,"b":1})");
    // Null, empty and blank-only values go. The number 0 is a value and stays, and the remaining
    // entries keep their order.
    EXPECT_EQ(VornUtils::DeleteEmpty(Json{{"n", nullptr}, {"e", ""}, {"s", "  "}, {"z", 0}, {"t", "x"}}).dump(),
              R"({"z":0,"t":"x"})");
    Json m = {{"k", "v"}, {"n", nullptr}};
    EXPECT_EQ(VornUtils::SafetyGetDictValue(m, "k"), "v");
    // A null value, a null key and a null map all read as an empty string, so the result cannot
    // tell these cases apart.
    EXPECT_EQ(VornUtils::SafetyGetDictValue(m, "n"), "");
    EXPECT_EQ(VornUtils::SafetyGetDictValue(m, std::nullopt), "");
    EXPECT_EQ(VornUtils::SafetyGetDictValue(Json(nullptr), "k"), "");
    {
        VornTest::LogCapture cap;
        // A number comes back as its text. A missing key also gives an empty string, but is named
        // in the log.
        EXPECT_EQ(VornUtils::GetValueFromDic(Json{{"a", 5}}, "a"), "5");
        EXPECT_EQ(VornUtils::GetValueFromDic(Json{{"a", 5}}, "zz"), "");
        EXPECT_TRUE(cap.Contains("zz不存在！请注意！"));
    }
    // The prefixes ls_ and tgs_ decide where an entry goes, and the order gets what is left. "ls"
    // lacks the underscore, so it belongs to the order; no entry goes to two places.
    Json ext = {{"ls_a", 1}, {"tgs_b", 2}, {"c", 3}, {"ls", 4}};
    EXPECT_EQ(VornUtils::GetDataLoginServer(ext).dump(), R"({"ls_a":1})");
    EXPECT_EQ(VornUtils::GetDataToGameServer(ext).dump(), R"({"tgs_b":2})");
    EXPECT_EQ(VornUtils::GetDataCreateOrder(ext).dump(), R"({"c":3,"ls":4})");
    EXPECT_THROW(VornUtils::GetDataCreateOrder(Json(nullptr)), ArgumentNullException);
    try {
        VornUtils::GetDataLoginServer(Json(nullptr));
    } catch (const ArgumentNullException& e) {
        EXPECT_STREQ(e.what(), "getSDKExtension 无效数据");
    }
    // The cast gives the null a pointer type, so the call checks a null C string and not a bare
    // nullptr.
    EXPECT_THROW(VornUtils::checkNotNullParameter(static_cast<const char*>(nullptr), "listener"), ArgumentNullException);
    EXPECT_NO_THROW(VornUtils::checkNotNullParameter(std::optional<std::string>("x"), "v"));
    EXPECT_TRUE(VornUtils::isIn({"a", "b"}, "b"));
    // The comparison is case-sensitive.
    EXPECT_FALSE(VornUtils::isIn({"a", "b"}, "B"));
}

TEST(SdkUtils, ParseUrls) {
    // The host is put before the other members of its object: h and /l give h/l, and a null path
    // leaves just h. The object without a host adds nothing. The entries from urls come first, and
    // the remaining members follow.
    Json data = Json::parse(R"({"urls":[{"host":"h","login":"/l","nul":null},{"nohost":"/x"}],"expire":5})");
    Json out = VornUtils::ParseUrls(data);
    EXPECT_EQ(out.dump(), R"({"login":"h/l","nul":"h","expire":5})");
    // ParseUrls changes its argument by taking urls out, so a caller that still needs them must
    // keep a copy.
    EXPECT_FALSE(data.contains("urls"));
    // Both hosts define "a"; the second does not overwrite the first, the call throws.
    Json twice = Json::parse(R"({"urls":[{"host":"h","a":"/1"},{"host":"g","a":"/2"}]})");
    EXPECT_THROW(VornUtils::ParseUrls(twice), ArgumentException);
}

TEST(SdkUtils, EncodersKeepKeyOrder) {
    // Held here as well as by the payment below, so it is still there for encodeGameData after the
    // payment drops its pointer.
    auto role = std::make_shared<VornRoleInfo>();
    role->RoleId = "r1";
    role->RoleName = "n";
    role->RoleLevel = "3";
    role->ServerId = "s1";
    role->ServerName = "sn";
    role->VipLevel = "v";
    role->ReportType = 2;
    role->MoneyNum = 9;
    // Product name, description and order ID are left unset, yet their keys must still appear in
    // the output.
    VornPayInfo pay;
    pay.Id = "i";
    pay.ProductId = "p";
    pay.Price = 600;
    pay.BuyNum = 1;
    pay.Extension = Json{{"x", 1}};
    pay.RoleInfo = role;
    Json payJson = Json::parse(VornUtils::encodePayParams(pay, Json{{"k", "v"}}));
    // Iteration follows the order in the encoded text, so moving a field in the encoder fails here
    // even when its value is right.
    std::vector<std::string> keys;
    for (auto it = payJson.begin(); it != payJson.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "productId", "productName", "productDesc", "price", "buyNum", "coinNum",
                                              "serverId", "serverName", "roleId", "roleName", "roleLevel", "vip", "orderId",
                                              "cpExtra", "extension", "productInfo"}));
    EXPECT_EQ(payJson["price"], 600);
    // The extension is nested as an object, whereas the product info below is a string holding
    // JSON, which a reader has to parse a second time.
    EXPECT_EQ(payJson["extension"].dump(), R"({"x":1})");
    EXPECT_EQ(payJson["productInfo"], R"({"k":"v"})");
    // Server and role fields come from the role, so a payment without one is refused with an
    // exception and not encoded with gaps.
    pay.RoleInfo.reset();
    EXPECT_THROW(VornUtils::encodePayParams(pay, Json::object()), ArgumentNullException);

    // Some keys differ from their fields: ReportType 2 is written as dataType. Unset fields such
    // as the party's are still written.
    Json game = Json::parse(VornUtils::encodeGameData(*role));
    keys.clear();
    for (auto it = game.begin(); it != game.end(); ++it) keys.push_back(it.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"dataType", "roleId", "roleName", "roleLevel", "serverId", "serverName",
                                              "moneyNum", "vip", "power", "createRoleTime", "professionId", "profession",
                                              "gender", "partyId", "partyName", "partyRoleId", "partyRoleName", "friends"}));
    EXPECT_EQ(game["dataType"], 2);
    EXPECT_EQ(game["moneyNum"], 9);
}

TEST(SdkUtils, CheckIdCard) {
    // The rule is 18 characters: 17 digits, then a digit or a capital X. The first two cards share
    // their first 17 digits and both pass with different endings, so the last character is not
    // checked against the others. The failing cards have a small x, 19 or 17 characters, none at
    // all, or a letter among the digits.
    struct Case {
        std::string card;
        bool ok;
    } cases[] = {
        {"11010119900101123X", true}, {"110101199001011234", true}, {"11010119900101123x", false},
        {"1101011990010112345", false}, {"11010119900101123", false}, {"", false}, {"1101011990010112a4", false},
    };
    for (auto& c : cases) EXPECT_EQ(VornUtils::checkIdCard(c.card), c.ok) << c.card;
}

TEST(SdkUtils, IsInvalidMessagesAndReports) {
    // The handler is a singleton, so listeners left by an earlier test are cleared before the
    // probe is set.
    VornListenerHandler::Instance().Reset();
    auto probe = std::make_shared<EventProbe>();
    VornListenerHandler::Instance().SetEventListener(probe, {});
    VornTest::LogCapture cap;
    using V = std::vector<std::string>;
    EXPECT_TRUE(VornUtils::IsInvalid("GetServer", 2002, "serverId", std::string()));
    // One empty item makes the whole list invalid. The message prints the items in turn, each
    // followed by a comma, so "1" and the empty item give two commas in a row.
    EXPECT_TRUE(VornUtils::IsInvalid("GetServer", 2002, "otherIds", V{"1", ""}));
    EXPECT_TRUE(VornUtils::IsInvalid("SetListener", 0, "listener", nullptr));
    EXPECT_TRUE(VornUtils::IsInvalid("Init", 0, "ptr", static_cast<const int*>(nullptr)));
    EXPECT_TRUE(VornUtils::IsInvalid("Opt", 1802, "version", std::optional<std::string>()));
    EXPECT_FALSE(VornUtils::IsInvalid("GetServer", 2002, "otherIds", V{"1", "2"}));
    EXPECT_FALSE(VornUtils::IsInvalid("GetServer", 2002, "serverId", std::string("7")));
    // Zero is a valid number; being unset is judged only for text, lists, pointers and optionals.
    EXPECT_FALSE(VornUtils::IsInvalid("Any", 2002, "n", 0));
    // In the order of the five failing calls. Null values end at "null", while empty ones get the
    // blanks and a full stop.
    const std::string expected[] = {
        "GetServer 传入了无效的 serverId 值，serverId=    。",
        "GetServer 传入了无效的 otherIds 值，otherIds=values - 1，，    。",
        "SetListener 传入了无效的 listener 值，listener=null",
        "Init 传入了无效的 ptr 值，ptr=null",
        "Opt 传入了无效的 version 值，version=null",
    };
    auto lines = cap.Lines();
    // Also shows that the three valid calls logged nothing, and guards the indexing below.
    ASSERT_EQ(lines.size(), 5u);
    for (size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(lines[i].text, expected[i]);
        EXPECT_EQ(lines[i].channel, EngineLog::Channel::Error);
    }
    // Reported only for a nonzero code; with no interceptor only event listeners see it.
    ASSERT_EQ(probe->seen.size(), 3u);
    EXPECT_EQ(probe->seen[0], std::make_pair(2002, expected[0]));
    EXPECT_EQ(probe->seen[1], std::make_pair(2002, expected[1]));
    // The two calls with code 0 lie between, so the third event is the fifth message.
    EXPECT_EQ(probe->seen[2], std::make_pair(1802, expected[4]));
    // The probe must not stay registered in the singleton for later tests.
    VornListenerHandler::Instance().Reset();
}

TEST(SdkUtils, DeviceFacts) {
    VornTest::PlatformScope scope;
    using Platform::Application;
    // The loopback entry has no hardware address and is passed over, so the MAC comes from eth0,
    // with colons put between its pairs of digits. The two IPv4 addresses on wlan0 show that the
    // last match also holds within one interface.
    Application::networkInterfaces({{"lo", "", {"127.0.0.1", "::1"}},
                                    {"eth0", "0A1B2C3D4E5F", {"10.0.0.2", "fe80::1"}},
                                    {"wlan0", "FFEEDDCCBBAA", {"192.168.1.5", "192.168.1.6"}}});
    EXPECT_EQ(VornUtils::GetMacAddress(), "0A:1B:2C:3D:4E:5F");
    EXPECT_EQ(VornUtils::GetIP(VornUtils::ADDRESSFAM::IPv4), "192.168.1.6");  // the last match wins
    // An IPv6 lookup depends on this probe: with yes the last IPv6 address is returned, with no
    // the result is nullopt although the addresses are still listed.
    VornUtils::SetIPv6Probe([] { return true; });
    EXPECT_EQ(VornUtils::GetIP(VornUtils::ADDRESSFAM::IPv6), "fe80::1");
    VornUtils::SetIPv6Probe([] { return false; });
    EXPECT_EQ(VornUtils::GetIP(VornUtils::ADDRESSFAM::IPv6), std::nullopt);
    VornUtils::SetIPv6Probe(nullptr);
    // With no interfaces both lookups give an empty string, unlike the nullopt for missing IPv6
    // support.
    Application::networkInterfaces({});
    EXPECT_EQ(VornUtils::GetMacAddress(), "");
    EXPECT_EQ(VornUtils::GetIP(VornUtils::ADDRESSFAM::IPv4), "");
    Application::internetReachability(Platform::NetworkReachability::NotReachable);
    EXPECT_FALSE(VornUtils::IsNetValide());
    EXPECT_EQ(VornUtils::GetNetType(), 0);
    Application::internetReachability(Platform::NetworkReachability::ReachableViaCarrierDataNetwork);
    EXPECT_EQ(VornUtils::GetNetType(), 1);
    Application::deviceUniqueIdentifier("device-1");
    EXPECT_EQ(VornUtils::GetDeviceId(), "device-1");
    // Here quitting is only counted, so the test can go on and check the count.
    VornUtils::Exit();
    EXPECT_EQ(Application::quitCount(), 1);
    EXPECT_FALSE(VornUtils::HasNative());
    VornUtils::SetNativeProbe([] { return true; });
    EXPECT_TRUE(VornUtils::HasNative());
    // The return type has to be written out, since a lambda that only throws would return void. A
    // probe that throws counts as no and the exception does not reach the caller.
    VornUtils::SetNativeProbe([]() -> bool { throw std::runtime_error("no class"); });
    EXPECT_FALSE(VornUtils::HasNative());
    // Probes outlive the test, so the last one is taken out again.
    VornUtils::SetNativeProbe(nullptr);
}

TEST(SdkCodeTables, LanguagesCurrenciesAndNames) {
    VornTest::PlatformScope scope;
    using L = Platform::SystemLanguage;
    // Languages without a code of their own, here Portuguese and Unknown, fall back to zh-CN;
    // plain Chinese gives it too.
    struct Case {
        L system;
        const char* code;
    } langs[] = {{L::English, "en"}, {L::French, "fr"}, {L::German, "de"}, {L::Japanese, "ja"}, {L::Korean, "ko"},
                 {L::Russian, "ru"}, {L::Vietnamese, "vi"}, {L::ChineseTraditional, "zh-TW"},
                 {L::ChineseSimplified, "zh-CN"}, {L::Chinese, "zh-CN"}, {L::Portuguese, "zh-CN"}, {L::Unknown, "zh-CN"}};
    for (auto& c : langs) {
        Platform::Application::systemLanguage(c.system);
        EXPECT_EQ(VornLangCode::GetSystemLanguage(), c.code) << Platform::SystemLanguageName(c.system);
    }
    // The table sizes are fixed here and below, so adding or removing an entry means changing the
    // number too.
    EXPECT_EQ(VornLangCode::GetLangCodeMap().size(), 16u);
    EXPECT_EQ(VornLangCode::GetLangCodeMap().at(VornLangEnum::id), "id");
    EXPECT_TRUE(VornLangCode::IsValid("zh-TW", true));
    // The second argument asks for exact case; with false, ZH-tw matches zh-TW. Null and unknown
    // codes fail even then.
    EXPECT_FALSE(VornLangCode::IsValid("ZH-tw", true));
    EXPECT_TRUE(VornLangCode::IsValid("ZH-tw", false));
    EXPECT_FALSE(VornLangCode::IsValid(std::nullopt, false));
    EXPECT_FALSE(VornLangCode::IsValid("xx", false));
    EXPECT_EQ(VornCurrencyCode::GetCurrencyCodeMap().at(VornCurrencyEnum::IDR), "IDR");
    EXPECT_TRUE(VornCurrencyCode::IsValid("usd", false));
    EXPECT_FALSE(VornCurrencyCode::IsValid("usd", true));
    EXPECT_EQ(VornPermissionCode::All().size(), 14u);
    EXPECT_EQ(VornTextCode::All().size(), 66u);
    // The value of the constant is its own name, letter for letter, so changing one without the
    // other fails here.
    EXPECT_STREQ(VornTextCode::CONGIF_FILE_DOWNLOAD_ERROR, "CONGIF_FILE_DOWNLOAD_ERROR");
    EXPECT_STREQ(VornPermissionCode::IOS_WRITE_MEDIA_IMAGES, "IOS_WRITE_MEDIA_IMAGES");

    // Scoped tables: two names exist in both with different values.
    EXPECT_EQ(VornSDKCode::Real_Name_Suc, 131);
    // Always name the table when using such a code: the same name means 131 in one and 50202 in
    // the other.
    EXPECT_EQ(VornSDKInnerCode::Real_Name_Suc, 50202);
    EXPECT_EQ(VornSDKCode::Get_Server_List_Fail, 1202);
    EXPECT_EQ(VornSDKInnerCode::Get_Server_List_Fail, 50401);
    EXPECT_EQ(VornSDKCodeName(103), "Init_Suc_To_Game");
    EXPECT_EQ(VornSDKCodeName(50401), "Inner.Get_Server_List_Fail");
    // Inner codes are not all large numbers: 1504 is one as well, so the table and not the range
    // decides the prefix. Code 907 gets the Tool prefix with its number, and a code found nowhere
    // gives "Unknown".
    EXPECT_EQ(VornSDKCodeName(1504), "Inner.Get_Product_List_Local_Fail");
    EXPECT_EQ(VornSDKCodeName(907), "Tool.907");
    EXPECT_EQ(VornSDKCodeName(4242), "Unknown");
    EXPECT_TRUE(VornToolCode::IsDelivered(911));
    EXPECT_FALSE(VornToolCode::IsDelivered(907));

    // Before Init the tag is "pc" and afterwards "android", so the reset is needed to see the
    // first value whatever ran earlier.
    VornGlobal::ResetForTests();
    EXPECT_EQ(VornGlobal::GetSysTemTag(), "pc");
    VornGlobal::Init();
    EXPECT_EQ(VornGlobal::GetSysTemTag(), "android");
    EXPECT_EQ(VornGlobal::GetVornSDKVersion(), "1.0.1");
    VornGlobal::ResetForTests();
}

namespace {
// The annotations are static constexpr members, so they can be examined at compile time without
// creating a screen.
struct AnnotatedScreen {
    static constexpr VornResPathAttr ResPath{"VornSDK/Prefabs/Toast"};
    static constexpr VornResTypeAttr ResType{VornResType::Prefab};
};
// The counterpart without annotations; HasVornRes must simply be false for it and not fail to
// compile.
struct PlainScreen {};
}  // namespace

TEST(SdkCodeTables, ScreenAnnotations) {
    // A wrong answer here stops the build, before any test runs.
    static_assert(HasVornRes<AnnotatedScreen>);
    static_assert(!HasVornRes<PlainScreen>);
    EXPECT_STREQ(AnnotatedScreen::ResPath.Path, "VornSDK/Prefabs/Toast");
    // Two different kinds of nothing: an empty string for the UUID, but nullopt for the platform.
    EXPECT_EQ(WxProxy::GetUUID(), "");
    EXPECT_EQ(WxProxy::getSystemPlatform(), std::nullopt);
}
