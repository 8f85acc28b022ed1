// The SDK HTTP client against the in-process dev server: common fields, every request form, the
// spinner, time-outs, downloads that replace only whole files, and log lines without tokens.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/Scene/SceneObject.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Kit/VornLoading.h"
#include "Root/sdk/Net/VornNetwork.h"
#include "Root/sdk/Net/VornNetworkBean.h"
#include "Root/sdk/tests/NetworkTestSupport.h"
#include "Root/sdk/tests/SdkTestSupport.h"
#include "Root/sdk/tests/SdkWorld.h"
#include "apps/devserver/DevServer.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace VornSpace;
using Json = Platform::Json;
namespace fs = std::filesystem;

namespace {

// Login state for the common fields; cleared again when the test ends.
struct CacheScope {
    // All three parameters are strings, so swapped arguments would compile; the order is uid,
    // token, channel uid, the same order in which the fields are appended to a URL.
    CacheScope(std::string uid, std::string token, std::string channelUid) {
        VornSDKCache::vorn_uid = std::move(uid);
        VornSDKCache::vorn_token = std::move(token);
        VornSDKCache::channel_uid = std::move(channelUid);
    }
    // Clears the cache instead of putting earlier values back. Scopes must therefore follow one
    // another and not nest: an inner one that ends would leave the outer one's test with an empty
    // login.
    ~CacheScope() { VornSDKCache::ResetForTests(); }
};

// Fixture for the tests that need real transfers. SetUp builds a world, a dev server over a folder
// inside that world, and the client; a test then starts requests with Url(), steps frames through
// Ended() or FramesUntil(), and reads what the server saw from its log or from the echoed body.
class SdkNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first: the served folder lies in the world's own directory, and the client is
        // fetched only once the world stands.
        world_ = std::make_unique<VornTest::KitWorld>();
        // The expected "version" field in the tests below is this value.
        Platform::Application::version("2.3.4");
        served_ = world_->scope.dir / "served";
        fs::create_directories(served_);
        // A file written to served_ can be requested under its name: served_/"big.bin" answers at
        // "/big.bin", with no route added.
        server_ = std::make_unique<DevServer::Server>(DevServer::Options(served_.string()));
        // A fatal failure here skips the test body but TearDown still runs, so TearDown has to
        // cope with a half-built fixture.
        ASSERT_GT(server_->Start(), 0);
        // Echoes the request as the server logged it.
        for (const char* method : {"GET", "POST"})
            server_->AddRoute(method, "/echo", [](const Json& request) {
                // The whole request goes back as JSON, so a test can read method, target, headers,
                // form and raw body from its own onSuc text.
                return DevServer::Answer(200, "application/json", request.dump());
            });
        net_ = VornNetwork::Instance();
        ASSERT_TRUE(net_);
        ASSERT_EQ(net_->gameObject()->name, "vorn_network");
        ASSERT_EQ(net_->gameObject()->parent()->name, VornUI::ROOT_CANVAS_NAME);
    }
    // Write faults are process-wide and go first, so that one left by a test that stopped early
    // cannot spoil the clean-up or the next test.
    void TearDown() override {
        Platform::FaultInjector::Reset();
        world_.reset();  // the client first: its requests end before the server goes
        server_.reset();
        VornSDKCache::ResetForTests();
    }
    std::string Url(const std::string& path) const { return server_->BaseUrl() + path; }
    // No instance counts as not spinning, so this can be asked before a spinner was ever made.
    bool Spinning() const { return VornLoading::m_instance && VornLoading::m_instance->gameObject()->activeSelf(); }
    // Waits for at least n callbacks and says nothing about extra ones. A test that needs exactly
    // n must compare the events afterwards, best after a few more frames.
    bool Ended(const VornTest::Callbacks& c, size_t n = 1) {
        return VornTest::FramesUntil([&] { return c.events.size() >= n; });
    }
    // The echoed request of a callback's body.
    static Json Echoed(const std::string& event) { return Json::parse(event.substr(event.find(':') + 1)); }

    std::unique_ptr<VornTest::KitWorld> world_;
    fs::path served_;
    std::unique_ptr<DevServer::Server> server_;
    Platform::Ref<VornNetwork> net_;
};

}  // namespace

// The URL form returns a new string with escaped values; the map form changes the caller's JSON
// and adds raw values. Both skip blank values and leave a field the caller already set.
TEST(SdkNetworkCommon, AddCommonParamAppendsEscapedFieldsItDoesNotFind) {
    VornTest::PlatformScope platform;
    Platform::Application::version("2.3.4");
    struct Row {
        std::string url, uid, token, channelUid, expected;
    };
    // No row's URL holds these two fields, so they end every expected result.
    const std::string tail = "&v_c_version=1.0.1&version=2.3.4";
    // The first field added takes "?" when the URL has no query, else "&". Row four has
    // x_vorn_uid, which ends in a known name but is another field, so vorn_uid is still appended.
    // Row five drops an empty uid and a token of two blanks. In the last row a blank becomes "+"
    // and a real plus becomes %2B, which keeps the two apart.
    const std::vector<Row> rows = {
        {"http://h/a", "u1", "t1", "c1", "http://h/a?vorn_uid=u1&vorn_token=t1&channel_uid=c1" + tail},
        {"http://h/a?vorn_uid=9", "u1", "t1", "c1", "http://h/a?vorn_uid=9&vorn_token=t1&channel_uid=c1" + tail},
        {"http://h/a?x=1&channel_uid=mine", "u1", "t1", "c1", "http://h/a?x=1&channel_uid=mine&vorn_uid=u1&vorn_token=t1" + tail},
        {"http://h/a?x_vorn_uid=1", "u1", "", "", "http://h/a?x_vorn_uid=1&vorn_uid=u1" + tail},
        {"http://h/a", "", "  ", "c1", "http://h/a?channel_uid=c1" + tail},
        {"http://h/a", "u 1", "a+b&c=d e/中", "c1",
         "http://h/a?vorn_uid=u+1&vorn_token=a%2Bb%26c%3Dd+e%2F%E4%B8%AD&channel_uid=c1" + tail},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url + " token '" + r.token + "'");
        // Lives for one row only; its end clears the login before the next row sets its own.
        CacheScope cache(r.uid, r.token, r.channelUid);
        EXPECT_EQ(VornNetwork::AddCommonParam(r.url), r.expected);
    }

    // Declared after the loop on purpose, since the scopes inside the loop clear the cache when
    // they end.
    CacheScope cache("u1", " ", "c1");
    Json mine = {{"channel_uid", "mine"}, {"a", 1}};
    // The map form reports through its argument, so its returned string is empty.
    EXPECT_EQ(VornNetwork::AddCommonParam(mine), "");
    EXPECT_EQ(mine.dump(), R"({"channel_uid":"mine","a":1,"vorn_uid":"u1","v_c_version":"1.0.1","version":"2.3.4"})")
        << "the caller's value kept, blanks skipped, the rest added raw (the form escapes them)";
    // A null map is turned into an object and filled, so callers may pass one without fields of
    // their own.
    Json none = nullptr;
    VornNetwork::AddCommonParam(none);
    EXPECT_EQ(none.dump(), R"({"vorn_uid":"u1","channel_uid":"c1","v_c_version":"1.0.1","version":"2.3.4"})");
}

// Both calls ask for the spinner and the common fields, yet a blank URL must leave no trace of
// either: one error, no spinner, no request.
TEST_F(SdkNetwork, BlankUrlsCallOnceAndSendNothing) {
    for (const std::string& url : {std::string(), std::string("   "), std::string("\t\n ")}) {
        VornTest::Callbacks get, post;
        net_->DoGet(url, get.Suc(), get.Error(), true, true);
        Json params = {{"a", 1}};
        net_->DoPost(url, params, post.Suc(), post.Error(), true, true);
        // Extra frames give a wrong second callback time to show before the lists are compared.
        VornTest::Frames(3);
        EXPECT_EQ(get.events, (std::vector<std::string>{"error:url is null"}));
        EXPECT_EQ(post.events, (std::vector<std::string>{"error:url is null"}));
        EXPECT_FALSE(Spinning());
    }
    EXPECT_TRUE(server_->Requests().empty());
}

TEST_F(SdkNetwork, EveryRequestFormEndsInOneCallback) {
    // The token holds a plus and a blank to tell escaped headers from raw ones; the empty channel
    // uid must produce no header at all.
    CacheScope cache("u1", "a+b c", "");
    server_->AddJsonRoute("GET", "/api/info", {{"status", 1}, {"msg", "ok"}});
    server_->SetFault("/api/missing", {.status = 404});
    std::ofstream(served_ / "local.txt", std::ios::binary) << "a b&c";
    // Two control bytes and six characters make the 8 given. The blank after \x02 also ends the
    // hex escape; without it the "b" would be read as another hex digit.
    std::ofstream(served_ / "upload.bin", std::ios::binary) << std::string("\x01\x02 bytes", 8);

    // The callbacks capture the address of their Callbacks object, so these must stay in place
    // until their requests have ended.
    VornTest::Callbacks get, missing, post, json, upload, noFile, local, localMissing, localMissingQuiet, badForm, badFolder;
    net_->DoGet(Url("/api/info"), get.Suc(), get.Error(), false, false);
    net_->DoGet(Url("/api/missing"), missing.Suc(), missing.Error(), false, false);
    // Covers the form's conversions: z before a shows that order is kept, null becomes an empty
    // text and true becomes "True".
    Json form = {{"z", "1"}, {"a", "x y"}, {"n", nullptr}, {"b", true}};
    net_->DoPost(Url("/echo"), form, post.Suc(), post.Error(), false, false);
    net_->DoPostJson(Url("/echo"), Json{{"X-A", "1"}, {"X-N", 5}}, R"({"x":1})", json.Suc(), json.Error());
    net_->UploadFile(Url("/echo"), (served_ / "upload.bin").string(), upload.Suc(), upload.Error());
    net_->UploadFile(Url("/echo"), (served_ / "absent.bin").string(), noFile.Suc(), noFile.Error());
    // Checked before any frame is stepped, because a missing upload file is reported inside the
    // call itself. For the same reason noFile joins the list only after the wait.
    EXPECT_EQ(noFile.events, (std::vector<std::string>{"error:file not exists"})) << "at once";
    net_->DoGetLocalFileContent((served_ / "local.txt").string(), local.Suc(), local.Error());
    net_->DoGetLocalFileContent((served_ / "absent.txt").string(), localMissing.Suc(), localMissing.Error());
    // Capturing starts before the call without onError, whose failure can be seen only in the log.
    VornTest::LogCapture log;
    net_->DoGetLocalFileContent((served_ / "absent.txt").string(), localMissingQuiet.Suc());
    // Failures after the request began, for other reasons than the web's.
    Json unencodable = {{"o", Json{{"k", std::string("\xff")}}}};
    // The byte 0xff is not valid UTF-8, so writing the nested object as text throws while the form
    // is built. The exception must end in onError instead of leaving the caller without an answer.
    net_->DoPost(Url("/echo"), unencodable, badForm.Suc(), badForm.Error(), false, false);
    // The target's folder would be local.txt, which is a regular file, so creating the folder
    // fails.
    net_->DoDownload(Url("/upload.bin"), (served_ / "local.txt" / "x.bin").string(), nullptr, badFolder.Suc(),
                     badFolder.Error());

    std::vector<VornTest::Callbacks*> all = {&get,   &missing,      &post,              &json,    &upload,
                                             &local, &localMissing, &localMissingQuiet, &badForm, &badFolder};
    // Waits until each request has at least one event; the frames after it let duplicates arrive,
    // and only then is "exactly one" checked.
    ASSERT_TRUE(VornTest::FramesUntil([&] {
        for (auto* c : all)
            if (c->events.empty()) return false;
        return true;
    }));
    VornTest::Frames(5);
    all.push_back(&noFile);
    for (auto* c : all) EXPECT_EQ(c->events.size(), 1u) << (c->events.empty() ? "" : c->events[0]);

    EXPECT_EQ(get.events[0], R"(suc:{"status":1,"msg":"ok"})");
    EXPECT_EQ(server_->RequestsFor("/api/info").at(0)["target"], "/api/info") << "without addCommon the URL is unchanged";
    const Json headers = server_->RequestsFor("/api/info").at(0)["headers"];
    // The server decodes %XX in header values (not "+"): a blank sent raw would read as a blank.
    EXPECT_EQ(headers.value("x-v-token", ""), "a+b+c") << "common headers escaped";
    EXPECT_EQ(headers.value("x-v-uid", ""), "u1");
    EXPECT_FALSE(headers.contains("x-v-channel-uid")) << "an empty value sets no header";
    EXPECT_EQ(missing.events[0], "error:HTTP/1.1 404 Not Found");

    Json posted = Echoed(post.events[0]);
    EXPECT_EQ(posted["form"].dump(), R"([["z","1"],["a","x y"],["n",""],["b","True"]])") << "map order, null as empty";
    EXPECT_EQ(form.dump(), R"({"z":"1","a":"x y","n":null,"b":true})") << "without addCommon the map is unchanged";

    Json sent = Echoed(json.events[0]);
    EXPECT_EQ(sent["body"], R"({"x":1})");
    EXPECT_EQ(sent["headers"]["Content-Type"], "application/json;charset=utf-8");
    EXPECT_EQ(sent["headers"]["X-A"], "1");
    EXPECT_EQ(sent["headers"]["X-N"], "5");
    EXPECT_FALSE(sent["headers"].contains("x-v-token")) << "no common headers on a JSON POST";

    Json uploaded = Echoed(upload.events[0]);
    EXPECT_EQ(uploaded["body"], std::string("\x01\x02 bytes", 8));
    EXPECT_EQ(uploaded["headers"]["Content-Type"], "application/octet-stream");

    EXPECT_EQ(local.events[0], "suc:a+b%26c") << "the text URL-escaped";
    // rfind with position 0 asks whether the text starts with the prefix; the rest of the message
    // depends on the system.
    EXPECT_EQ(localMissing.events[0].rfind("error:", 0), 0u);
    EXPECT_EQ(localMissingQuiet.events[0], "suc:") << "without onError the one onSuc still comes";
    EXPECT_TRUE(log.Contains("get " + (served_ / "absent.txt").string() + " content failed:")) << log.All();
    EXPECT_EQ(badForm.events[0].rfind("error:[json.exception.type_error.316]", 0), 0u) << badForm.events[0];
    EXPECT_EQ(badFolder.events[0].rfind("error:create ", 0), 0u) << badFolder.events[0];
}

// An independent parser decodes what was sent, so a mistake shared by the client's escaping and
// the dev server's decoding would still show.
TEST_F(SdkNetwork, CommonFieldsDecodeToTheValuesSent) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    // The values contain the separators & and =, the escape signs + and %, and non-ASCII text;
    // each would change or split a field if sent raw.
    CacheScope cache("u&1=2", "t+o k/en%", "频道 1");
    VornTest::Callbacks get, post;
    // The caller's own query is already escaped. Escaping it again would turn %26 into %2526 and
    // decode to "a%26b" instead of "a&b".
    net_->DoGet(Url("/echo?pre=a%26b"), get.Suc(), get.Error(), false, true);
    // The keys need escaping as much as the values: "k&=" sent raw would break into several
    // fields.
    Json form = {{"k&=", "v +&=/中"}, {"sp ace", "x y"}};
    net_->DoPost(Url("/echo"), form, post.Suc(), post.Error(), false, true);
    ASSERT_TRUE(Ended(get));
    ASSERT_TRUE(Ended(post));

    // What a standard query parser makes of the bytes on the wire.
    auto parsed = [&](const std::string& text) {
        // parse_qsl gives a list of pairs, which keeps order and repeats, so a common field added
        // twice or in another place fails the comparison. keep_blank_values stops it from dropping
        // empty fields.
        std::string out = OrvaneTest::Run(
            python + " -c 'import sys,json,urllib.parse;"
                     "print(json.dumps(urllib.parse.parse_qsl(sys.argv[1],keep_blank_values=True)))' " +
            OrvaneTest::Quote(text));
        return Json::parse(out);
    };
    // Json::array keeps this a list of pairs; a plain brace list of string pairs would become an
    // object.
    const Json common = Json::array({{"vorn_uid", "u&1=2"}, {"vorn_token", "t+o k/en%"}, {"channel_uid", "频道 1"},
                                     {"v_c_version", "1.0.1"}, {"version", "2.3.4"}});
    std::string target = Echoed(get.events.at(0))["target"];
    Json query = Json::array({{"pre", "a&b"}});
    for (const auto& f : common) query.push_back(f);
    EXPECT_EQ(parsed(target.substr(target.find('?') + 1)), query) << target;

    Json body = Json::array({{"k&=", "v +&=/中"}, {"sp ace", "x y"}});
    for (const auto& f : common) body.push_back(f);
    EXPECT_EQ(parsed(Echoed(post.events.at(0))["body"]), body);
    EXPECT_EQ(form["vorn_token"], "t+o k/en%") << "the caller's map took the fields";
}

TEST_F(SdkNetwork, TimeOutsAndTheSharedSpinner) {
    // In seconds. The 30-second stall lies far beyond it, so the client's limit is what ends the
    // slow request.
    net_->timeout = 3;
    server_->SetFault("/api/slow", {.stallBeforeHeadersMs = 30000});
    server_->AddJsonRoute("GET", "/api/fast", {{"status", 1}});
    VornTest::Callbacks slow, fast;
    // Only this request asks for the spinner. The fast one does not, yet its end hides it, because
    // the spinner is one shared object without a count of its users.
    net_->DoGet(Url("/api/slow"), slow.Suc(), slow.Error(), true, false);
    EXPECT_TRUE(Spinning());
    net_->DoGet(Url("/api/fast"), fast.Suc(), fast.Error(), false, false);
    ASSERT_TRUE(Ended(fast));
    EXPECT_TRUE(slow.events.empty()) << "the slow request still runs";
    EXPECT_FALSE(Spinning()) << "any GET that ends hides the spinner";

    // Shown again by hand, so that the check after the time-out proves that a failed GET hides it
    // too.
    VornNetwork::ShowLoading("ignored", true);
    EXPECT_TRUE(Spinning());
    ASSERT_TRUE(Ended(slow));
    EXPECT_EQ(slow.events, (std::vector<std::string>{"error:Request timeout"}));
    EXPECT_FALSE(Spinning());
}

TEST_F(SdkNetwork, DownloadsReplaceOnlyWholeFiles) {
    const std::string bytes(300000, 'd');
    std::ofstream(served_ / "big.bin", std::ios::binary) << bytes;
    const fs::path target = world_->scope.dir / "dl/sub/big.bin";
    // 300000 bytes at 1500000 a second take about 0.2 s, long enough for many looks at the target
    // while the transfer runs. The fault serves one request, so later downloads are not slowed.
    server_->SetFault("/big.bin", {.bytesPerSecond = 1500000, .times = 1});
    VornTest::Callbacks done;
    std::vector<std::pair<int64_t, int64_t>> progress;
    bool seenBeforeEnd = false;
    net_->DoDownload(Url("/big.bin"), target.string(), [&](int64_t cur, int64_t total) { progress.emplace_back(cur, total); },
                     done.Suc(), done.Error());
    ASSERT_TRUE(VornTest::FramesUntil([&] {
        // Runs between frames. The file's appearance and onSuc must fall within the same step: a
        // file moved into place one frame before its callback would set the flag.
        if (done.events.empty() && fs::exists(target)) seenBeforeEnd = true;
        return !done.events.empty();
    }));
    EXPECT_EQ(done.events, (std::vector<std::string>{"suc:" + target.string()}));
    EXPECT_FALSE(seenBeforeEnd) << "the file appears only complete";
    EXPECT_EQ(Platform::Files::ReadAllText(target), bytes) << "its folder made";
    ASSERT_FALSE(progress.empty());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_EQ(progress[i].second, 300000) << "the announced length";
        EXPECT_GT(progress[i].first, 0);
        if (i > 0) {
            EXPECT_GE(progress[i].first, progress[i - 1].first);
        }
    }

    // spoil runs just before the download and arranges one failure; the target already holds the
    // whole file from the first part.
    struct Case {
        std::string name;
        std::function<void()> spoil;
        std::string error;  // empty: any
    };
    // The cut and the write error both strike after 1000 of 300000 bytes, when part of the new
    // file may already be on disk. The 404 fails before any of the file's own bytes come.
    std::vector<Case> cases = {
        {"cut", [&] { server_->SetFault("/big.bin", {.cutAfter = 1000, .times = 1}); }, ""},
        {"404", [&] { server_->SetFault("/big.bin", {.status = 404, .times = 1}); }, "HTTP/1.1 404 Not Found"},
        {"disk full", [] { Platform::FaultInjector::FailWritesAfter(1000, ENOSPC); }, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.spoil();
        VornTest::Callbacks failed;
        net_->DoDownload(Url("/big.bin"), target.string(), nullptr, failed.Suc(), failed.Error());
        ASSERT_TRUE(Ended(failed));
        // The server faults end after one use, but the write fault stays until it is reset, and
        // must not reach the next case.
        Platform::FaultInjector::Reset();
        ASSERT_EQ(failed.events.size(), 1u);
        EXPECT_EQ(failed.events[0].rfind("error:", 0), 0u) << failed.events[0];
        if (!c.error.empty()) {
            EXPECT_EQ(failed.events[0], "error:" + c.error);
        }
        // Compared inside EXPECT_TRUE so that a failure does not print 300000 bytes.
        EXPECT_TRUE(Platform::Files::ReadAllText(target) == bytes) << "the previous file stays byte for byte";
        // The partial copy lies beside the target under this suffix and must be gone after a
        // failure as well.
        EXPECT_FALSE(fs::exists(target.string() + ".part"));
    }
}

TEST_F(SdkNetwork, StalledDownloadsEndAtTheirLimitsAndSlowOnesFinish) {
    const std::string bytes(300000, 's');
    std::ofstream(served_ / "s.bin", std::ios::binary) << bytes;
    const fs::path target = world_->scope.dir / "dl/s.bin";
    // The two time limits are in seconds and the speed is in bytes a second; the messages below
    // give the times in milliseconds.
    net_->downloadAnswerTimeout = 1;
    net_->downloadStall = 1;
    net_->downloadLowSpeed = 1000;
    struct Case {
        std::string name;
        DevServer::Fault fault;
        std::string event;
    };
    // The trickle of 200 bytes a second keeps moving but stays under 1000, so it ends like a full
    // stall. The last case needs about 2 s for 300000 bytes, longer than both limits, and still
    // succeeds: they bound silence and low speed, not the total time.
    const std::vector<Case> cases = {
        {"no answer", {.stallBeforeHeadersMs = 60000}, "error:Request timeout: no answer within 1000 ms"},
        {"stalled body", {.stallAfter = 1000, .stallMs = 60000}, "error:Request timeout: under 1000 bytes a second for 1000 ms"},
        {"trickle", {.bytesPerSecond = 200}, "error:Request timeout: under 1000 bytes a second for 1000 ms"},
        {"slow but moving", {.bytesPerSecond = 150000}, "suc:" + target.string()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        server_->SetFault("/s.bin", c.fault);
        VornTest::Callbacks done;
        const auto start = std::chrono::steady_clock::now();
        net_->DoDownload(Url("/s.bin"), target.string(), nullptr, done.Suc(), done.Error());
        ASSERT_TRUE(VornTest::FramesUntil([&] { return !done.events.empty(); }, std::chrono::seconds(20)));
        // Far less than the 60-second stalls, or the 1500 s the trickle would need, so passing
        // shows that the client gave up by itself.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(8));
        EXPECT_EQ(done.events, (std::vector<std::string>{c.event}));
        EXPECT_FALSE(fs::exists(target.string() + ".part"));
        // These faults have no use count and would otherwise stay on the path.
        server_->ClearFaults();
    }
}

TEST_F(SdkNetwork, NoLogLineCarriesAToken) {
    const std::string token = "Tk+7f3a9c/==";
    // Letters and digits only, so URL escaping leaves this part as it is; one search finds the
    // token both raw and escaped.
    const std::string core = "7f3a9c";
    CacheScope cache("u1", token, "c1");
    VornSDKCache::login_token = token;
    // "nested" is JSON written into a string, so in the answer its quotes carry backslashes.
    // Masking has to recognise the token field in that form too.
    const Json data = {{"login_token", token}, {"vorn_token", token}, {"direct_login_token", token},
                       {"nested", Json{{"token", token}}.dump()}};
    server_->AddJsonRoute("GET", "/api/login", {{"status", 1}, {"msg", ""}, {"data", data}});
    server_->AddJsonRoute("POST", "/api/login", {{"status", 1}, {"msg", ""}, {"data", data}});
    // The answer breaks off after "x": and cannot be parsed, so masking must not depend on valid
    // JSON.
    server_->AddRoute("GET", "/api/cut", [&](const Json&) {
        return DevServer::Answer(200, "application/json", R"({"status":1,"data":{"vorn_token":")" + token + R"(","x":)");
    });
    server_->SetFault("/api/fail", {.status = 500});
    std::ofstream(served_ / "f.txt") << "file";
    std::ofstream(served_ / "secret.json") << Json{{"vorn_token", token}}.dump();

    VornTest::LogCapture log;
    VornTest::Callbacks calls;
    net_->DoGet(Url("/api/login"), calls.Suc(), calls.Error(), true, true);
    net_->DoGet(Url("/api/cut"), calls.Suc(), calls.Error(), false, true);
    net_->DoGet(Url("/api/fail?login_token=" + token), calls.Suc(), calls.Error(), false, true);
    Json form = {{"direct_login_token", token}, {"login_token", token}, {"name", "n"}};
    net_->DoPost(Url("/api/login"), form, calls.Suc(), calls.Error(), false, true);
    net_->DoPostJson(Url("/api/login?vorn_token=" + token), Json{{"x-v-token", token}}, Json{{"token", token}}.dump(),
                     calls.Suc(), calls.Error());
    net_->DoDownload(Url("/f.txt?vorn_token=" + token), (world_->scope.dir / "f.txt").string(), nullptr, calls.Suc(),
                     calls.Error());
    net_->DoGetLocalFileContent((served_ / "secret.json").string(), calls.Suc());
    // Three GETs, a form POST, a JSON POST, a download and a local read share one Callbacks
    // object, which makes seven events in no fixed order.
    ASSERT_TRUE(Ended(calls, 7));
    // Parsing happens while the log is still captured, so lines written by the bean are checked as
    // well; substr(4) drops "suc:".
    for (const auto& e : calls.events)
        if (e.find("/api/cut") == std::string::npos && e.rfind("suc:{", 0) == 0) VornNetworkBean::Parse(e.substr(4));
    // Ends inside the token's string, with no closing quote for a mask to look for.
    VornNetworkBean::Parse(R"({"status":1,"data":{"vorn_token":")" + token);

    int gets = 0;
    for (const auto& request : server_->RequestsFor("/api/login"))
        if (request["method"] == "GET") {
            ++gets;
            EXPECT_EQ(request["query"]["vorn_token"], token) << "the token stays in the query";
            EXPECT_EQ(request["headers"]["x-v-token"], "Tk+7f3a9c/==") << "and travels in its header";
        }
    EXPECT_EQ(gets, 1);
    // Guards the loop below, which would pass without meaning if nothing had been logged.
    EXPECT_GE(log.Lines().size(), 10u);
    for (const auto& line : log.Lines()) EXPECT_EQ(line.text.find(core), std::string::npos) << line.text;
}

// A redirect may not carry the login headers or a form body away: only one to the request's own
// scheme, host and port is followed, any other ends in onError with nothing sent there.
TEST_F(SdkNetwork, RedirectsAreFollowedOnlyWithinTheOrigin) {
    CacheScope cache("u1", "tok-R3d1r", "c1");
    // A second server on the same address, running at the same time and so on another port; its
    // empty log proves that a refused redirect sent nothing.
    DevServer::Server other;
    ASSERT_GT(other.Start(), 0);
    const std::string port = std::to_string(server_->Port());
    struct Case {
        const char* form;
        std::string method;  // GET, POST (form) or JSON
        int status;
        std::string location;
        std::string outcome;  // "suc:<method echoed>" or the error's start
    } cases[] = {
        {"a relative 302 on a GET", "GET", 302, "/echo", "suc:GET"},
        {"an absolute 301 to the same origin", "GET", 301, server_->BaseUrl() + "/echo", "suc:GET"},
        {"a 307 on a form POST keeps the body", "POST", 307, "/echo", "suc:POST"},
        {"a 308 on a JSON POST", "JSON", 308, "/echo", "suc:POST"},
        {"a 303 on a form POST goes on as a GET", "POST", 303, "/echo", "suc:GET"},
        {"a 302 to another port", "GET", 302, other.BaseUrl() + "/echo", "error:Redirect to another origin refused"},
        {"a 307 form POST to another port", "POST", 307, other.BaseUrl() + "/echo", "error:Redirect to another origin refused"},
        {"a JSON POST to another port", "JSON", 307, other.BaseUrl() + "/echo", "error:Redirect to another origin refused"},
        {"another host name, same port", "GET", 302, "http://localhost:" + port + "/echo", "error:Redirect to another origin refused"},
        {"another scheme", "GET", 302, "https://127.0.0.1:" + port + "/echo", "error:Redirect to another origin refused"},
        {"a redirect to itself", "GET", 302, "/loop", "error:Too many redirects"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.form);
        // The loop case needs a path that points to itself; the others start at /r and lead
        // elsewhere.
        const std::string path = c.location == "/loop" ? "/loop" : "/r";
        server_->SetFault(path, {.status = c.status, .location = c.location});
        // The request counts below are for one case only.
        server_->ClearLog();
        VornTest::Callbacks calls;
        // Built anew for each case, because the common fields are written into it. The password is
        // the mark that shows whether a body survived the redirect.
        Json form = {{"password", "pw-R3d1r"}};
        if (c.method == "GET") net_->DoGet(Url(path), calls.Suc(), calls.Error(), false, true);
        else if (c.method == "POST") net_->DoPost(Url(path), form, calls.Suc(), calls.Error(), false, true);
        else net_->DoPostJson(Url(path), Json{{"x-v-token", "tok-R3d1r"}}, form.dump(), calls.Suc(), calls.Error());
        ASSERT_TRUE(Ended(calls));
        VornTest::Frames(3);
        ASSERT_EQ(calls.events.size(), 1u);
        server_->ClearFault(path);
        const std::string& event = calls.events[0];
        if (c.outcome.rfind("suc:", 0) == 0) {
            ASSERT_EQ(event.rfind("suc:", 0), 0u) << event;
            const Json echoed = Echoed(event);
            // The method at the end of the redirect: 307 and 308 keep POST, while 303 turns it
            // into GET.
            EXPECT_EQ(echoed["method"], c.outcome.substr(4));
            if (c.outcome == "suc:POST") {
                EXPECT_NE(echoed["body"].get<std::string>().find("pw-R3d1r"), std::string::npos);
            }
            EXPECT_EQ(server_->RequestsFor(path).size(), 1u);
        } else {
            EXPECT_EQ(event.rfind(c.outcome, 0), 0u) << event;
            // The localhost case would land on this same server, where the other server's log
            // could not show it, so /echo is checked here too.
            EXPECT_EQ(server_->RequestsFor("/echo").size(), 0u);
        }
        EXPECT_TRUE(other.Requests().empty()) << other.Requests().size();
    }
}

// Every exchange takes at most maxAnswerBytes, and its log line shows a bounded prefix only.
TEST_F(SdkNetwork, AnswersAreCappedAndLoggedAsABoundedPrefix) {
    // 5 << 20 is 5242880 bytes, above the default cap of 4194304.
    const std::string big(5u << 20, 'b');
    // The token stands near the start, inside the part that is logged, so cutting the line is not
    // enough to hide it. The padding makes the answer 100045 bytes, too long for a full log line
    // but well under the cap.
    const std::string wide = R"({"status":1,"vorn_token":"tok-W1d3","pad":")" + std::string(100000, 'w') + "\"}";
    server_->AddRoute("GET", "/big", [&](const Json&) { return DevServer::Answer(200, "text/plain", big); });
    server_->AddRoute("POST", "/big", [&](const Json&) { return DevServer::Answer(200, "text/plain", big); });
    server_->AddRoute("GET", "/wide", [&](const Json&) { return DevServer::Answer(200, "application/json", wide); });
    std::ofstream(served_ / "upload.bin") << "x";

    VornTest::LogCapture log;
    VornTest::Callbacks get, form, json, upload, fits;
    net_->DoGet(Url("/big"), get.Suc(), get.Error(), false, false);
    net_->DoPost(Url("/big"), Json{{"a", 1}}, form.Suc(), form.Error(), false, false);
    net_->DoPostJson(Url("/big"), "{}", json.Suc(), json.Error());
    net_->UploadFile(Url("/big"), (served_ / "upload.bin").string(), upload.Suc(), upload.Error());
    net_->DoGet(Url("/wide"), fits.Suc(), fits.Error(), false, false);
    for (auto* c : {&get, &form, &json, &upload, &fits}) ASSERT_TRUE(Ended(*c));
    // All four ways to send a request must end in the same error, so the cap cannot be tied to GET
    // alone.
    for (auto* c : {&get, &form, &json, &upload})
        EXPECT_EQ(c->events, (std::vector<std::string>{"error:Response body longer than 4194304 bytes"}));
    EXPECT_EQ(fits.events, (std::vector<std::string>{"suc:" + wide})) << "an answer under the cap arrives whole";
    size_t longest = 0;
    for (const auto& line : log.Lines()) {
        longest = std::max(longest, line.text.size());
        EXPECT_EQ(line.text.find("tok-W1d3"), std::string::npos) << line.text.substr(0, 200);
    }
    // The 200 leaves room for what the line adds around the answer's prefix.
    EXPECT_LT(longest, VornNetwork::kLoggedAnswerBytes + 200);
    // The line tells the full size after the cut, here " ... (100045 bytes)".
    EXPECT_TRUE(log.Contains(" ... (" + std::to_string(wide.size()) + " bytes)")) << log.All().substr(0, 4000);

    // The cap is a setting.
    net_->maxAnswerBytes = 1000;
    VornTest::Callbacks small;
    // The same answer that arrived whole above now exceeds the limit.
    net_->DoGet(Url("/wide"), small.Suc(), small.Error(), false, false);
    ASSERT_TRUE(Ended(small));
    EXPECT_EQ(small.events, (std::vector<std::string>{"error:Response body longer than 1000 bytes"}));
}
