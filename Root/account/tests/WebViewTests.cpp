// The web-view settings: the JSON contract, the builder, and the identity the page address gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Root/account/WebViewManager.h"
#include "Root/account/tests/ToolsWorld.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

using namespace ToolsTest;
using VornSpace::VornSDKCache;
using VornSpace::WebViewManager;
using Builder = WebViewManager::Config::Builder;

namespace {

void LoggedIn(const std::string& uid, const std::string& token, const std::string& channelId, const std::string& channelUid) {
    VornSDKCache::vorn_uid = uid;
    VornSDKCache::vorn_token = token;
    VornSDKCache::channel_id = channelId;
    VornSDKCache::channel_uid = channelUid;
}

}  // namespace

TEST(AccountWebView, TheDefaultConfigurationAndTheBuilderGiveTheJsonContract) {
    ToolsScene scene;
    EXPECT_EQ(WebViewManager::GetConfigJson(WebViewManager::Config{}),
              R"({"url":"","tittle":"","isModal":false,"orientation":0,"isNeedShowBar":true,)"
              R"("displayBtns":["BACK","FORWARD","REFRESH","CANCEL"],"absoluteWidth":0.0,"absoluteHeight":0.0,)"
              R"("widthScale":0.0,"heightScale":0.0,"presetSize":"MEDIUM"})");

    Builder b;
    b.SetTittle("公告").IsModal(true).SetOrientation(WebViewManager::ContentLandscape).ShowBar(false)
        .ShowBtnBack(false).ShowBtnBack(true).ShowBtnForWard(false).ShoeBtnRefresh(true).ShowBtnCancel(true)
        .SetSize(640, 360.5).SetPercentage(0.8, 0.5).SetPresetSizeMode(WebViewManager::Large);
    EXPECT_EQ(b.Build(), b.Build()) << "one object";
    const auto c = b.Build();
    EXPECT_EQ(c->DisplayBtns, (std::vector<std::string>{"REFRESH", "CANCEL"})) << "a removed button stays removed";

    std::vector<std::string> hooks;
    WebViewManager m([&](const std::string& j) { hooks.push_back(j); }, [&] { hooks.push_back("show"); });
    EXPECT_EQ(&m.SetConfig(*c), &m);
    ASSERT_EQ(hooks.size(), 1u) << "the JSON goes to the hook at once";
    m.Create();
    EXPECT_EQ(hooks.back(), "show");
    WebViewManager empty(nullptr, nullptr);
    empty.SetConfig(*c).Create();  // unset hooks: nothing

    ORVANE_REQUIRE_PROGRAM(python, "python3");
    auto dir = OrvaneTest::ScratchDir("webview_json");
    std::ofstream(dir / "config.json") << hooks[0];
    std::ofstream(dir / "check.py") << R"(import json, sys
pairs = json.load(open(sys.argv[1], encoding="utf-8"), object_pairs_hook=lambda p: p)
d = dict(pairs)
print([k for k, _ in pairs])
print(type(d["orientation"]).__name__, d["orientation"], d["isModal"], d["isNeedShowBar"], d["displayBtns"],
      d["absoluteWidth"], d["absoluteHeight"], d["widthScale"], d["heightScale"], d["presetSize"], d["tittle"])
)";
    EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote((dir / "check.py").string()) + " " +
                              OrvaneTest::Quote((dir / "config.json").string())),
              "['url', 'tittle', 'isModal', 'orientation', 'isNeedShowBar', 'displayBtns', 'absoluteWidth', "
              "'absoluteHeight', 'widthScale', 'heightScale', 'presetSize']\n"
              "int 2 True False ['REFRESH', 'CANCEL'] 640.0 360.5 0.8 0.5 LARGE 公告\n");
    std::filesystem::remove_all(dir);
}

TEST(AccountWebView, SetUrlAddsTheIdentityAsThePageAndTheLoginStateSay) {
    ToolsScene scene;
    const std::string own = "http://127.0.0.1:8080";  // the SDK domain's host is the token host
    struct Case {
        std::string url;
        std::array<std::string, 4> state;  // vorn_uid, vorn_token, channel_id, channel_uid
        std::string expected;
    };
    const Case cases[] = {
        {own + "/n", {"u1", "t1", "9", "c1"}, own + "/n?vorn_uid=u1&vorn_token=t1&channel_id=9&channel_uid=c1"},
        {own + "/n?a=1", {"u1", "t1", "9", "c1"}, own + "/n?a=1&vorn_uid=u1&vorn_token=t1&channel_id=9&channel_uid=c1"},
        {own + "/n?a=1&channel_id=5", {"u1", "t1", "9", "c1"}, own + "/n?a=1&channel_id=5&vorn_uid=u1&vorn_token=t1&channel_uid=c1"},
        {own + "/n?xvorn_uid=2", {"u1", "", "9", ""}, own + "/n?xvorn_uid=2&vorn_uid=u1&channel_id=9"},
        {own + "/n", {"", "", "9", ""}, own + "/n?channel_id=9"},
        {own + "/n", {" ", "\t", "9", "c1"}, own + "/n?channel_id=9&channel_uid=c1"},
        {own + "/n", {"a&b=c", "t+1 2", "9", "名"}, own + "/n?vorn_uid=a%26b%3Dc&vorn_token=t%2B1+2&channel_id=9&channel_uid=%E5%90%8D"},
        // Elsewhere, or not http(s): never the token, the other pairs still.
        {"https://other.example/p", {"u1", "t1", "9", "c1"}, "https://other.example/p?vorn_uid=u1&channel_id=9&channel_uid=c1"},
        {"https://127.0.0.1:8080@other.example/p", {"u1", "t1", "9", ""}, "https://127.0.0.1:8080@other.example/p?vorn_uid=u1&channel_id=9"},
        {"ftp://127.0.0.1/p", {"u1", "t1", "9", ""}, "ftp://127.0.0.1/p?vorn_uid=u1&channel_id=9"},
        {"127.0.0.1:8080/p", {"u1", "t1", "9", ""}, "127.0.0.1:8080/p?vorn_uid=u1&channel_id=9"},
        {"", {"u1", "t1", "9", ""}, "?vorn_uid=u1&channel_id=9"},
    };
    for (const auto& c : cases) {
        LoggedIn(c.state[0], c.state[1], c.state[2], c.state[3]);
        EXPECT_EQ(Builder().SetUrl(c.url).Build()->Url, c.expected) << c.url;
    }

    // The deployment's host list replaces the SDK domain.
    VornSpace::VornConfig::Apply(Json{{"WEBVIEW", {{"TOKEN_HOSTS", {"Pages.Example"}}}}});
    LoggedIn("u1", "t1", "9", "");
    EXPECT_EQ(Builder().SetUrl("https://pages.example/x").Build()->Url, "https://pages.example/x?vorn_uid=u1&vorn_token=t1&channel_id=9");
    EXPECT_EQ(Builder().SetUrl(own + "/x").Build()->Url, own + "/x?vorn_uid=u1&channel_id=9");
}

TEST(AccountWebView, PythonReadsTheValuesBackExactly) {
    ORVANE_REQUIRE_PROGRAM(python, "python3");
    ToolsScene scene;
    LoggedIn("u=1&x", "tok en+/?", "9", "名 字");
    const std::string url = Builder().SetUrl("http://127.0.0.1:8080/page?keep=a%20b").Build()->Url;
    auto dir = OrvaneTest::ScratchDir("webview_url");
    std::ofstream(dir / "url") << url;
    std::ofstream(dir / "check.py") << R"(import json, sys, urllib.parse
parts = urllib.parse.urlsplit(open(sys.argv[1], encoding="utf-8").read())
print(parts.hostname, json.dumps(urllib.parse.parse_qsl(parts.query, keep_blank_values=True), ensure_ascii=False))
)";
    EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote((dir / "check.py").string()) + " " +
                              OrvaneTest::Quote((dir / "url").string())),
              R"(127.0.0.1 [["keep", "a b"], ["vorn_uid", "u=1&x"], ["vorn_token", "tok en+/?"], ["channel_id", "9"], ["channel_uid", "名 字"]])"
              "\n");
    std::filesystem::remove_all(dir);
}
