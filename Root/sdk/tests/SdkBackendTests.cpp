// The SDK back-end profile (samples/backend/sdk.json) and the dev server's scripted bodies.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "Platform/Net/HttpClient.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Scene/Player.h"
#include "Platform/Time/TestClock.h"
#include "Root/sdk/Config/VornSDKCache.h"
#include "Root/sdk/Config/VornSDKUrls.h"
#include "Root/sdk/tests/SdkFacadeSupport.h"

using namespace VornSpace;
using Json = Platform::Json;

namespace {

// Runs the dev server in process and checks what it serves over real HTTP. The first test loads
// the SDK profile, fills the SDK's URL table from the init answer and compares it with the table
// the generator builds for the same address and channel. The second feeds the server small
// scripted routes, then adds one through its control route. The URL table and cache are static, so
// they are reset before and after use.
struct Fetched {
    long status = 0;
    std::string type;
    std::string body;
};

// A blocking GET on the test's own thread, so it needs no engine frames; Read returning 0 ends the
// body.
Fetched Fetch(const std::string& url) {
    Platform::HttpClient client({std::chrono::milliseconds(5000), std::chrono::milliseconds(5000)});
    Fetched f;
    client.Open({url});
    f.status = client.Status();
    f.type = client.Header("Content-Type").value_or("");
    std::vector<char> buf(4096);
    while (size_t n = client.Read(buf.data(), buf.size())) f.body.append(buf.data(), n);
    return f;
}

// The URL table's fields, in table order.
std::vector<std::string> Table() {
    using U = VornSDKUrls;
    // The strings are copied, so a table taken now survives a later reset of the static fields and
    // can be compared with the next one.
    return {U::Get_Hotupdate_Info_Url, U::Login_Channel_Url,      U::Auto_Login_Url,        U::Get_Maintenance_Notice_Url,
            U::Get_Server_List_Url,    U::Get_Server_Status_Url,  U::Login_Game_Server_Url, U::Get_Product_List_Url,
            U::Create_Order_Url,       U::Pay_Callback_Url,       U::Get_User_Info_Url,     U::Report_Role_Info_Url,
            U::Report_User_Login_Url,  U::Get_Lately_Login_Url,   U::Get_Char_Num_Of_Server_Url, U::Unbind_Char_Url,
            U::Delete_Account_Url,     U::Channel_Extra_Url,      U::Direct_Login_Url};
}

}  // namespace

TEST(SdkBackend, TheProfileServesTheTableTheGeneratorMakes) {
    DevServer::Server server;
    server.LoadScript(VornTest::SdkProfile());
    ASSERT_GT(server.Start(), 0);

    Fetched init = Fetch(server.BaseUrl() + VornTest::kInitPath);
    ASSERT_EQ(init.status, 200);
    Json answer = Json::parse(init.body);
    EXPECT_EQ(answer["status"], 1);
    EXPECT_EQ(answer["data"]["urls"][0]["host"], server.BaseUrl()) << "{{base_url}} is served as the address";
    // Values left by an earlier test could hide a URL that the answer fails to fill.
    VornSDKUrls::ResetForTests();
    VornSDKCache::ResetForTests();
    Json data = answer["data"];
    ASSERT_TRUE(VornSDKUrls::FillFromInitAnswer(data));
    EXPECT_EQ(VornSDKCache::channel_id, "1");
    auto filled = Table();

    // Clears what the answer filled in, so the second table comes from the generator alone.
    VornSDKUrls::ResetForTests();
    // Both domains take the server's address because the profile's hosts are served as that
    // address. Channel 1 matches the channel_id the answer gave.
    VornSDKUrls::Center_Domain = VornSDKUrls::Role_Domain = server.BaseUrl();
    VornSDKUrls::GenerateUrls("1", "android");
    EXPECT_EQ(filled, Table());
    // Two tables of empty strings would also be equal, so the comparison above needs this check.
    for (const auto& url : filled) EXPECT_FALSE(url.empty());

    Json extra = Json::parse(Fetch(server.BaseUrl() + VornTest::kExtraPath).body);
    // The flags are strings here: the text false, not a JSON boolean.
    EXPECT_EQ(extra["data"], (Json{{"debugLevel", "all"}, {"isTiShen", "false"}}));
    VornSDKUrls::ResetForTests();
    VornSDKCache::ResetForTests();
}

TEST(SdkBackend, ScriptRoutesMayGiveABodyAndItsType) {
    DevServer::Server server;
    // Three forms of route: a text body with a content type, a body with neither type nor a closed
    // marker, and a JSON answer with its own status. The marker stands twice in the first, so
    // replacing just one occurrence would fail.
    server.LoadScript({{"routes",
                        {{{"path", "/text"}, {"body", "at {{base_url}}/x and {{base_url}}"}, {"contentType", "text/x-test"}},
                         {{"path", "/plain"}, {"body", "{{base_url"}},
                         {{"path", "/json"}, {"json", {{"u", "{{base_url}}/j"}}}, {"status", 201}}}}});
    ASSERT_GT(server.Start(), 0);
    const std::string base = server.BaseUrl();

    Fetched text = Fetch(base + "/text");
    EXPECT_EQ(text.body, "at " + base + "/x and " + base);
    EXPECT_EQ(text.type, "text/x-test");
    Fetched plain = Fetch(base + "/plain");
    EXPECT_EQ(plain.body, "{{base_url") << "only the whole marker is replaced";
    // Compares the start only, so a charset after the type is accepted.
    EXPECT_EQ(plain.type.rfind("text/plain", 0), 0u) << plain.type;
    Fetched json = Fetch(base + "/json");
    EXPECT_EQ(json.status, 201);
    EXPECT_EQ(Json::parse(json.body)["u"], base + "/j");

    // The control route takes the same forms.
    Platform::Player::Reset();
    Platform::TestClock clock;
    // This request goes through the engine's WebRequest, which is driven by the frames stepped
    // below, unlike Fetch.
    auto post = Platform::WebRequest::PostRaw(base + "/_dev/route",
                                              R"({"method":"GET","path":"/added","body":"B {{base_url}}"})", "application/json");
    // The control route is called with the token of this running server.
    post->SetRequestHeader("X-Devserver-Token", server.ControlToken());
    post->Send();
    // The short sleep gives the real network time while the test clock moves by frames. The bound
    // of 20000 rounds ends the loop if no answer comes, and the status check then fails.
    for (int i = 0; i < 20000 && !post->isDone(); ++i) {
        Platform::Player::Step(1.0 / 60);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    Platform::Player::Reset();
    EXPECT_EQ(post->responseCode(), 200) << post->text();
    EXPECT_EQ(Fetch(base + "/added").body, "B " + base);
}
