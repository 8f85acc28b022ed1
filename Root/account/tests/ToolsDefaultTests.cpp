// The stand-alone tools over a fresh SDK, the in-process dev server (voice upload route, WAV clips
// made by sox in its root) and the Java bridge's fake, on a test clock, with the game's listener.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "Platform/Audio/WavReader.h"
#include "Platform/Native/JavaFake.h"
#include "Platform/Net/Url.h"
#include "Platform/Time/Time.h"
#include "Root/account/ToolSDK.h"
#include "Root/account/ToolsDefault.h"
#include "Root/account/VornAudioPlayer.h"
#include "Root/account/tests/AccountWorld.h"
#include "Root/sdk/Utils/VornUtils.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace fs = std::filesystem;
using namespace AccountTest;
using Platform::JavaArgs;
using Platform::JavaFake;
using Platform::JavaValue;
using VornSpace::ToolSDK;
using VornSpace::ToolsDefault;
using VornSpace::VornAudioPlayer;

namespace {

// The length is below the 5 seconds after which the completion result comes, so the tests can tell
// that fixed delay from the end of the clip.
constexpr double kClipSeconds = 3.0;

// The served root: "clip.wav" (sox, mono 16 kHz 16-bit), "other.wav", the test sound, and
// damaged files written by the tests.
const fs::path& ClipRoot() {
    // The folder is made on first use and shared by the tests of this process. Tests that damage
    // or remove a file therefore use their own names or the scene's copy.
    static const fs::path dir = OrvaneTest::ScratchDir("voice_clips");
    return dir;
}
DevServer::Server& ClipServer() {
    // The server is static as well and built with the folder as its root, so a file written there
    // later can be fetched at once by name.
    static DevServer::Server server{DevServer::Options(ClipRoot().string())};
    return server;
}

// sox makes the clips, the Python script the test sound; false when a peer is missing.
bool MakeFiles() {
    // The programs run once for the whole process, and later calls read the stored result,
    // including a stored failure.
    static const bool made = [] {
        std::string sox = OrvaneTest::FindProgram("sox"), python = OrvaneTest::FindProgram("python3");
        if (sox.empty() || python.empty()) return false;
        // The exit codes start at -1, so a program that could not report one counts as failed.
        int a = -1, b = -1, c = -1;
        OrvaneTest::Run(OrvaneTest::Quote(sox) + " -n -r 16000 -c 1 -b 16 " + OrvaneTest::Quote((ClipRoot() / "clip.wav").string()) +
                            " synth " + std::to_string(kClipSeconds) + " sine 440",
                        &a);
        // This clip differs from clip.wav in rate, channels and sample size. The 8000 Hz rate is
        // what lets a test see that it was not loaded.
        OrvaneTest::Run(OrvaneTest::Quote(sox) + " -n -r 8000 -c 2 -b 8 " + OrvaneTest::Quote((ClipRoot() / "other.wav").string()) +
                            " synth 1 sine 440",
                        &b);
        OrvaneTest::Run(OrvaneTest::Quote(python) + " " + OrvaneTest::Quote(std::string(ORVANE_SOURCE_DIR) + "/scripts/make-test-audio") +
                            " " + OrvaneTest::Quote((ClipRoot() / "test_Audio.wav").string()),
                        &c);
        return a == 0 && b == 0 && c == 0;
    }();
    return made;
}

// This is a macro because FAIL and GTEST_SKIP return from the function they stand in, which has to
// be the test itself. A missing peer fails where peers are required and skips the test elsewhere.
#define REQUIRE_VOICE_PEERS()                                                              \
    if (!MakeFiles()) {                                                                    \
        if (OrvaneTest::PeersRequired()) FAIL() << "peer program missing: sox or python3"; \
        GTEST_SKIP() << "peer program missing: sox or python3";                            \
    }

// The file is read in binary so that the bytes can be compared with an upload. A file that cannot
// be opened gives an empty text.
std::string ReadText(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Python's reading of a JSON text: its [key, value] pairs in order, as Python prints them again.
std::string PythonPairs(const std::string& text) {
    // Without Python the result is a marker text that matches no expected value, so the comparison
    // fails with a readable reason.
    std::string python = OrvaneTest::FindProgram("python3");
    if (python.empty()) return "(no python3)";
    const fs::path file = ClipRoot() / "answer.json";
    // The stream is a temporary and closes here, before Python opens the file.
    std::ofstream(file, std::ios::binary) << text;
    // The hook turns objects into lists of pairs, which keeps key order visible: {"a":1} prints as
    // [["a", 1]]. Python also keeps 1 and true apart, so the kinds of the values are checked too.
    const std::string script =
        "import json,sys; print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8'), "
        "object_pairs_hook=lambda p: [list(x) for x in p]), ensure_ascii=False))";
    std::string out = OrvaneTest::Run(OrvaneTest::Quote(python) + " -c " + OrvaneTest::Quote(script) + " " +
                                      OrvaneTest::Quote(file.string()));
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    // Line ends were taken off above, so expected values can be written without them.
    return out;
}

// The SDK started on the account library with the stand-alone tools (no native probe), the test
// sound in the content folder, the desktop opener replaced by a recorder.
struct VoiceScene : AccountScene {
    VornTest::LogCapture log;
    // The probe in the constructor counts its calls here, which lets a test show that the choice
    // is made once.
    int probes = 0;
    // This is the concrete object behind the facade, filled by Begin. The tests need it for
    // members that the facade does not offer.
    std::shared_ptr<ToolsDefault> tools;

    // The order matters: content folder and hooks are set first, and the SDK starts later in
    // Begin, so it finds all of them in place.
    VoiceScene() : AccountScene(&ClipServer()) {
        const fs::path content = world.scope.dir / "content";
        fs::create_directories(content / "VornSDK/Resources/VornSDK");
        // The copy is skipped when the sound was not made, so tests that need no voice files can
        // run on a machine without the peer programs.
        if (fs::exists(ClipRoot() / "test_Audio.wav"))
            fs::copy_file(ClipRoot() / "test_Audio.wav", content / "VornSDK/Resources/VornSDK/test_Audio.wav");
        Platform::Application::dataPath(content.string());
        // The path of the audio file is static and would outlive a scene, so it is dropped after
        // the content folder has changed.
        ToolsDefault::ForgetAudioFile();
        // The replacement reports success without starting a browser.
        Platform::Url::SetOpener([](const std::string&) { return true; });
        VornSpace::VornAccount::Install();
        auto factory = VornSpace::VornAccount::Factory();
        // The channel is copied into a local, so the factory function holds its own copy and not a
        // way back to the scene.
        auto c = channel;
        factory.CreateDefaultChannel = [c] { return c; };
        // The created object is also stored in the scene, so that it can be inspected. The
        // function refers to the scene, which must live as long as this factory is in use.
        factory.CreateShuShuSDK = [this] { return shuShu = std::make_shared<VornTest::TestShuShu>(); };
        VornSpace::VornServices::SetFactory(factory);
        // The comma expression counts the call and then answers false, which leads to the
        // stand-alone tools.
        VornSpace::VornUtils::SetNativeProbe([this] { return ++probes, false; });
        Platform::Time::fixedDeltaTime(0.5);
    }
    // The body runs before the members are destroyed, so the probe, which refers to this scene, is
    // removed while the scene still exists. The scene's own pointer is released before the shared
    // tools are reset.
    ~VoiceScene() {
        tools = nullptr;
        ToolSDK::ResetForTests();
        VornSpace::VornUtils::SetNativeProbe(nullptr);
        Platform::Url::SetOpener(nullptr);
        ToolsDefault::ForgetAudioFile();
        // A test that lowers the limit may end early on a failed assertion, so it is restored here
        // for the next one.
        Platform::WavReader::SetMaxFileBytes(Platform::WavReader::kMaxFileBytes);
    }

    // The fatal assertion needs a function returning void and cannot stand in a constructor, so
    // starting the SDK is a separate step. Each test calls it before using the tools.
    void Begin() {
        Ready();
        tools = std::dynamic_pointer_cast<ToolsDefault>(ToolSDK::GetInstance()->Tools());
        ASSERT_TRUE(tools);
    }
    static std::shared_ptr<ToolSDK> Tools() { return ToolSDK::GetInstance(); }

    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const auto& c : listener->calls) codes.push_back(c.code);
        return codes;
    }
    // The first result with the code is taken, so a test that raises the same code again clears
    // the listener's calls in between. A missing code gives "(none)", which no result here
    // carries.
    std::string DataOf(int code) const {
        for (const auto& c : listener->calls)
            if (c.code == code) return c.data;
        return "(none)";
    }
    // The comparison adds 1 or 0, so a code that was not heard counts as 0.
    size_t CountOf(int code) const {
        size_t n = 0;
        for (const auto& c : listener->calls) n += c.code == code;
        return n;
    }
    // Game time goes on in steps of one second (the SDK timer runs on it), a few frames each.
    void Seconds(double seconds) {
        // Time moves in whole steps, so a fraction is rounded up: 2.5 would make three steps, at
        // 0, 1 and 2.
        for (double t = 0; t < seconds; t += 1) {
            Platform::Player::Step(1.0);
            // A timer that fires in this step may start an upload or post a result, and the extra
            // frames give it a chance to get through before the next second.
            Settle(2);
        }
    }
    std::string Clip(const std::string& name) const { return server.BaseUrl() + "/" + name; }
    size_t ClipRequests(const std::string& name) const { return server.RequestsFor("/" + name).size(); }
    Platform::Ref<Platform::AudioSource> Source() const {
        // There is no player before the first playback, and the empty reference returned then lets
        // callers test for it.
        auto p = VornAudioPlayer::m_instance;
        return p ? p->audioSource : Platform::Ref<Platform::AudioSource>{};
    }
    // The source's other calls are left out, so the list shows just the order of starts and stops.
    // Without a source it is empty.
    std::vector<std::string> SourceCalls() const {
        std::vector<std::string> calls;
        if (auto s = Source())
            for (const auto& c : s->Calls())
                if (c.call == "Play" || c.call == "Stop") calls.push_back(c.call);
        return calls;
    }
};

}  // namespace

TEST(AccountToolsDefault, FixedAnswersAndPermissions) {
    VoiceScene scene;
    scene.Begin();
    auto t = VoiceScene::Tools();
    // The size is given in megabytes and reported in bytes: 3072 times 1024 times 1024 is
    // 3221225472. That is beyond a signed 32-bit integer, so the product has to be formed in a
    // wider type.
    Platform::Application::systemMemorySize(3072);
    Platform::Application::operatingSystem("Android OS 14 / API-34");
    struct Row {
        const char* what;
        std::string got, expected;
    } rows[] = {
        {"carrier", t->GetCarrierType(), "宽带"},
        {"network", t->GetNetworkType(), "LAN"},
        {"uss", t->GetUSS(), "0"},
        {"os", t->GetOSVersion(), "Android OS 14 / API-34"},
        {"memory", t->GetMemory(), R"({"freeMemory":3221225472,"maxMemory":3221225472})"},
        {"push token", scene.tools->GetPushToken(), ""},
        {"version code", std::to_string(t->GetVersionCode()), "0"},
        {"ad status", std::to_string(t->GetADStatus("ad-1")), "0"},
        {"permission", t->CheckPermission("android.permission.CAMERA") ? "true" : "false", "true"},
    };
    for (const auto& r : rows) EXPECT_EQ(r.got, r.expected) << r.what;

    // The members that do nothing raise nothing.
    t->AddNotify("c", 1, "j");
    t->CleanAllNotify();
    t->UDPPush("h", "p", "u");
    t->Bugly_ReportException("e", "d");
    t->Crashlytics_ReportLog("d");
    t->PreloadRewardedAD("a");
    t->ShowRewardedAD("a");
    t->DownloadAndInstallApk("2.0", "http://x/a.apk");
    t->LaunchSettings();

    t->GetBatteryInfo();
    // One different name in each list shows how they are joined: the must list is appended to the
    // other list, giving A and then B.
    std::vector<std::string> other{"A"}, must{"B"};
    t->RequestPermissions(&other, &must, "r", "p", "n", "s");
    EXPECT_EQ(other, (std::vector<std::string>{"A", "B"})) << "the caller's list grows";
    // Null lists count as empty, and the answer still says that all was granted.
    t->RequestPermissions(nullptr, nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    // Both pointers name the same list, which now holds A and B. It is appended to itself once and
    // gives four entries, so its length has to be settled before it grows.
    t->RequestPermissions(&other, &other, std::nullopt, std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(scene.Heard(4));
    // The battery answer and the three permission answers arrive in the order of the calls, which
    // the indexes below depend on.
    ASSERT_EQ(scene.Codes(), (std::vector<int>{800, 801, 801, 801}));
    // The charging state is the number 1 and not true, and Python's output keeps that difference.
    EXPECT_EQ(PythonPairs(scene.listener->calls[0].data), R"([["level", 100], ["scale", 100], ["isCharging", 1]])");
    EXPECT_EQ(PythonPairs(scene.listener->calls[1].data),
              R"([["allGranted", true], ["grantedList", ["A", "B"]], ["deniedList", []]])");
    EXPECT_EQ(PythonPairs(scene.listener->calls[2].data), R"([["allGranted", true], ["grantedList", []], ["deniedList", []]])");
    EXPECT_EQ(PythonPairs(scene.listener->calls[3].data),
              R"([["allGranted", true], ["grantedList", ["A", "B", "A", "B"]], ["deniedList", []]])")
        << "a list appended to itself";
    EXPECT_EQ(PythonPairs(t->GetMemory()), R"([["freeMemory", 3221225472], ["maxMemory", 3221225472]])");
}

TEST(AccountToolsDefault, NotchSetUpOnceAndAgainAfterAFailure) {
    VoiceScene scene;
    scene.Begin();
    JavaFake java;
    java.Activity("com.game.MainActivity");
    auto t = VoiceScene::Tools();
    // No notch class yet: the set-up fails to the caller and nothing is kept.
    EXPECT_THROW(t->GetNotchScreen(), Platform::JavaException);
    // The object stays empty after the failure, and that is what makes the next call try the
    // set-up again.
    EXPECT_FALSE(scene.tools->notchObject);

    auto notch = java.Class(ToolsDefault::NOTCH_CLASS);
    notch.Field("activity", JavaValue(nullptr));
    for (const char* m : {"hasNotch", "setCenterURl", "getNotchScreen", "getDeviceInfo", "openNotchScreen"})
        notch.Method(m, JavaFake::Answer(nullptr));
    auto instance = notch.NewObject();
    notch.Static("getInstance", JavaFake::Answer(instance));
    // The calls of the failed attempt are dropped, so the list below begins with the second
    // set-up.
    java.ClearCalls();
    t->GetNotchScreen();
    t->GetDeviceInfo();
    t->OpenNotchScreen();
    t->SetCenterUrl("https://center.example/x");
    EXPECT_EQ(scene.tools->notchObject, instance);
    const std::string domain = VornSpace::VornConfigManager::Instance().GetDomain();
    // The first five entries are the set-up, caused by the first GetNotchScreen, and they appear
    // once although four methods are called. The set-up gives a default address under the
    // configured domain, and the caller's own address follows at the end.
    std::vector<std::string> expected = {
        std::string("getStatic ") + Platform::Java::kPlayerClass + "." + Platform::Java::kCurrentActivityField,
        "static com.vorn.defaultnotch.Notch.getInstance()",
        "set com.vorn.defaultnotch.Notch.activity = activity",
        "call hasNotch()",
        "call setCenterURl(" + domain + "/phone/phone_model/get_by_code)",
        "call getNotchScreen()",
        "call getDeviceInfo()",
        "call openNotchScreen()",
        "call setCenterURl(https://center.example/x)",
    };
    std::vector<std::string> got;
    // The recorded calls are turned into short texts, so that order, kind and arguments can be
    // compared in one go and a difference is easy to read.
    for (const auto& c : java.Calls()) {
        using Kind = Platform::JavaBridge::Call::Kind;
        std::string line;
        switch (c.kind) {
            case Kind::StaticField: line = "getStatic " + c.className + "." + c.member; break;
            case Kind::Static: line = "static " + c.className + "." + c.member + "()"; break;
            case Kind::FieldWrite:
                // The written value has to be the same activity object that the tools hold;
                // another object prints as "?" and fails the comparison.
                line = "set " + c.className + "." + c.member + (c.value.object() == scene.tools->jo ? " = activity" : " = ?");
                break;
            case Kind::Instance: {
                line = "call " + c.member + "(";
                for (size_t i = 0; i < c.args.size(); ++i) line += (i ? ", " : "") + c.args[i].ValueText();
                line += ")";
                break;
            }
            // A kind of call that is not expected still leaves a line, so it cannot pass
            // unnoticed.
            default: line = "other " + c.member;
        }
        got.push_back(line);
    }
    EXPECT_EQ(got, expected);
}

TEST(AccountToolsDefault, WebViewOpensOnlyHttpPages) {
    VoiceScene scene;
    scene.Begin();
    auto t = VoiceScene::Tools();
    // Two addresses are opened and five refused, among them the empty one and one without a
    // scheme. The number of refusals is checked in the log at the end.
    struct Row {
        std::string url;
        bool opened;
    } rows[] = {
        {"https://notice.example/page?id=1", true},
        {"http://127.0.0.1:8080/x", true},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"intent://scan#Intent;end", false},
        {"", false},
        {"notice.example/page", false},
    };
    for (const auto& r : rows) {
        // The opener is installed anew for each row, as the check below expects the addresses of
        // one row alone.
        Platform::Url::SetOpener([](const std::string&) { return true; });
        VornSpace::WebViewManager::Config config;
        config.Url = r.url;
        auto manager = t->ShowWebview(config);
        // The address is kept as soon as ShowWebview is called, even one that will be refused.
        EXPECT_EQ(scene.tools->url, r.url);
        // The check and the opening belong to Create, so nothing is opened by asking for the
        // manager.
        manager->Create();
        auto opened = Platform::Url::OpenedUrls();
        EXPECT_EQ(opened.size(), r.opened ? 1u : 0u) << r.url;
        if (r.opened && !opened.empty()) {
            EXPECT_EQ(opened[0], r.url);
        }
    }
    Settle();
    // The stand-alone tools hand the page to the system and raise no exit result for it.
    EXPECT_EQ(scene.CountOf(10001), 0u);
    EXPECT_EQ(scene.log.Count("ShowWebview: not opened"), 5u);
}

TEST(AccountToolsDefault, RecordingUploadsTheTestSoundAfterItsLength) {
    REQUIRE_VOICE_PEERS();
    VoiceScene scene;
    scene.Begin();
    auto t = VoiceScene::Tools();
    const std::string upload = scene.backend.Url(Route::VoiceUpload);
    // The queued answer replaces the server's own for one upload. Its form is the word success, a
    // tilde and the address, closed by another tilde.
    scene.backend.Queue(Route::VoiceUpload, Reply::Raw("success~abc~", "text/plain"));
    t->StartRecord(upload, VornSpace::VoiceQuality::Middle, 10);
    ASSERT_TRUE(scene.HeardCode(505));
    EXPECT_EQ(scene.DataOf(505), "Recording....");
    // After 9 of the 10 seconds nothing may have been sent; the 2 seconds that follow carry the
    // time past the end.
    scene.Seconds(9);
    EXPECT_TRUE(scene.backend.VoiceUploads().empty()) << "not before the recording's length";
    scene.Seconds(2);
    ASSERT_TRUE(scene.HeardCode(500));
    ASSERT_EQ(scene.backend.VoiceUploads().size(), 1u);
    // The stand-alone tools record nothing themselves. What they upload is the test sound, byte
    // for byte.
    EXPECT_EQ(scene.backend.VoiceUploads()[0], ReadText(ToolsDefault::audioFile()));
    EXPECT_EQ(PythonPairs(scene.DataOf(500)), R"([["url", "abc"], ["time", 10]])");
    EXPECT_TRUE(scene.log.Contains(ToolsDefault::audioFile()));

    // Cancelled: 502, and nothing leaves.
    scene.listener->calls.clear();
    t->StartRecord(upload, VornSpace::VoiceQuality::Low, 10);
    t->CancelRecord();
    // The wait goes beyond the 10 seconds, so a timer entry left behind by the cancel would have
    // sent its upload by now.
    scene.Seconds(12);
    EXPECT_EQ(scene.Codes(), (std::vector<int>{505, 502}));
    EXPECT_EQ(scene.DataOf(502), "cancel record audio");
    EXPECT_EQ(scene.backend.VoiceUploads().size(), 1u);

    // Stopped: the upload at once, the entry later does nothing.
    scene.listener->calls.clear();
    t->StartRecord(upload, VornSpace::VoiceQuality::Low, 10);
    // A stop sends the upload without waiting, and the reported time is still the 10 seconds asked
    // for at the start, not the time that passed.
    t->StopRecord();
    ASSERT_TRUE(scene.HeardCode(500));
    EXPECT_EQ(scene.backend.VoiceUploads().size(), 2u);
    // The first length runs out during this wait. The upload count stays at two, so the entry of
    // the stopped recording has no effect.
    scene.Seconds(12);
    EXPECT_EQ(scene.backend.VoiceUploads().size(), 2u);
    EXPECT_EQ(scene.Codes(), (std::vector<int>{505, 500}));
    EXPECT_EQ(PythonPairs(scene.DataOf(500)), "[[\"url\", \"" + scene.server.BaseUrl() + "/voice/clip.wav\"], [\"time\", 10]]")
        << "the server's own answer";
}

TEST(AccountToolsDefault, UploadAnswersAndFailures) {
    REQUIRE_VOICE_PEERS();
    VoiceScene scene;
    scene.Begin();
    auto t = VoiceScene::Tools();
    const std::string upload = scene.backend.Url(Route::VoiceUpload);
    const std::string big(1 << 20, 'a');
    // An answer containing "success" is a good one. The address is what follows the first tilde,
    // less its last character: "success~abc~" gives "abc", but "success~abc" gives "ab". Without a
    // tilde the whole text is used, so "success" gives "succes". The last character is cut as a
    // character and not as a byte, as the Chinese row shows. Anything else goes out as 501 with
    // the text unchanged.
    struct Row {
        std::string answer;
        int code;
        std::string data;  // 500: the url; 501: the text
        bool utf8 = true;  // false: the url's stray bytes arrive as U+FFFD
    } rows[] = {
        {"success~abc~", 500, "abc"},
        {"success~abc", 500, "ab"},
        {"success", 500, "succes"},
        {"success~", 500, ""},
        {"success~~", 500, ""},
        {"~success~x~y", 500, "success~x~"},
        {"success~声音文件", 500, "声音文"},
        {"success~ab\xff", 500, "ab"},
        {"success~ab\xe5\xa3", 500, "ab\xe5", false},
        {"success~" + big + "~", 500, big},
        {"", 501, ""},
        {"~", 501, "~"},
        {"failed", 501, "failed"},
    };
    for (const auto& r : rows) {
        // The length of 1000 seconds keeps the timer out of the way, so each upload comes from the
        // stop below.
        t->StartRecord(upload, VornSpace::VoiceQuality::Low, 1000);
        scene.listener->calls.clear();
        scene.backend.Queue(Route::VoiceUpload, Reply::Raw(r.answer, "text/plain"));
        t->StopRecord();
        // The wait is for either outcome by code, because the start may still deliver its own
        // result in between.
        ASSERT_TRUE(Until([&] { return scene.CountOf(500) + scene.CountOf(501) > 0; })) << r.answer.substr(0, 40);
        ASSERT_EQ(scene.listener->calls.back().code, r.code) << r.answer.substr(0, 40);
        if (r.code == 501) {
            EXPECT_EQ(scene.DataOf(501), r.data);
        } else {
            // Parsing runs without exceptions, so damaged JSON fails the object check below and
            // does not abort the test.
            auto j = Platform::Json::parse(scene.DataOf(500), nullptr, false);
            ASSERT_TRUE(j.is_object()) << r.answer.substr(0, 40);
            const std::string url = j.value("url", std::string("(none)"));
            // JSON text has to be valid UTF-8, so the single stray byte left by the cut arrives as
            // the replacement character, whose bytes are EF BF BD.
            EXPECT_EQ(url, r.utf8 ? r.data : "ab\xef\xbf\xbd") << r.answer.substr(0, 40);
        }
    }
    // The server's failure status and a missing test sound.
    scene.listener->calls.clear();
    scene.backend.Queue(Route::VoiceUpload, Reply::Status(500));
    // There is no new start here: the stop uses the address given to the last one, so it can be
    // called again.
    t->StopRecord();
    ASSERT_TRUE(scene.HeardCode(501));
    // This 500 is the server's HTTP status inside the text, not the result code of the same
    // number.
    EXPECT_NE(scene.DataOf(501).find("500"), std::string::npos) << scene.DataOf(501);
    scene.listener->calls.clear();
    // The removed file is the copy in this scene's content folder, so the shared one stays for
    // other tests.
    fs::remove(ToolsDefault::audioFile());
    t->StopRecord();
    ASSERT_TRUE(scene.HeardCode(501));
    EXPECT_EQ(scene.DataOf(501), "file not exists");
}

TEST(AccountToolsDefault, StaleTimerEntriesAreTakenOut) {
    REQUIRE_VOICE_PEERS();
    VoiceScene scene;
    scene.Begin();
    auto t = VoiceScene::Tools();
    const std::string upload = scene.backend.Url(Route::VoiceUpload);
    // Start, stop, start again within the first length: one upload at the stop, one at the end
    // of the second recording, with its own length.
    t->StartRecord(upload, VornSpace::VoiceQuality::Low, 10);
    t->StopRecord();
    ASSERT_TRUE(scene.HeardCode(500));
    t->StartRecord(upload, VornSpace::VoiceQuality::Low, 20);
    // At 15 seconds the first entry, due at 10, would have fired, while the second, due at 20, is
    // still waiting. The next 7 seconds bring the total to 22.
    scene.Seconds(15);
    EXPECT_EQ(scene.backend.VoiceUploads().size(), 1u) << "the first entry must not fire";
    scene.Seconds(7);
    ASSERT_TRUE(Until([&] { return scene.CountOf(500) == 2; }));
    EXPECT_EQ(scene.backend.VoiceUploads().size(), 2u);
    EXPECT_EQ(Platform::Json::parse(scene.listener->calls.back().data).value("time", 0), 20);

    // Play, stop, play within 5 s: one 506, 5 s after the second start.
    scene.listener->calls.clear();
    t->PlayVideo(scene.Clip("clip.wav"));
    ASSERT_TRUE(scene.HeardCode(503));
    scene.Seconds(2);
    t->StopPlayingVideo();
    ASSERT_TRUE(scene.HeardCode(504));
    t->PlayVideo(scene.Clip("clip.wav"));
    ASSERT_TRUE(Until([&] { return scene.CountOf(503) == 2; }));
    // Six seconds have passed since the first start but four since the second, so a 506 here would
    // come from the stopped playback.
    scene.Seconds(4);
    EXPECT_EQ(scene.CountOf(506), 0u);
    scene.Seconds(3);
    // The long wait shows that no second completion follows the one just heard.
    scene.Seconds(10);
    EXPECT_EQ(scene.CountOf(506), 1u);
    EXPECT_EQ(scene.Codes(), (std::vector<int>{503, 504, 503, 506}));
}

TEST(AccountToolsDefault, PlaybackOfAServedClip) {
    REQUIRE_VOICE_PEERS();
    ORVANE_REQUIRE_PROGRAM(soxi, "soxi");
    VoiceScene scene;
    scene.Begin();
    auto t = VoiceScene::Tools();
    // Nothing loaded: a stop does nothing.
    t->StopPlayingVideo();
    Settle();
    EXPECT_TRUE(scene.listener->calls.empty());

    t->PlayVideo(scene.Clip("clip.wav"));
    ASSERT_TRUE(scene.HeardCode(503));
    EXPECT_EQ(scene.DataOf(503), "Start Play");
    // The player is kept in a static member, and its audio source holds the loaded clip that is
    // examined below.
    auto player = VornAudioPlayer::m_instance;
    ASSERT_TRUE(player);
    EXPECT_EQ(player->gameObject()->name, "vorn_audio_layer");
    EXPECT_TRUE(player->_IsLoaded);
    ASSERT_TRUE(scene.Source() && scene.Source()->clip());
    // The length is measured by another program, so the reader's arithmetic is not checked against
    // itself.
    const double soxLength = std::stod(OrvaneTest::Run(OrvaneTest::Quote(soxi) + " -D " +
                                                       OrvaneTest::Quote((ClipRoot() / "clip.wav").string())));
    EXPECT_NEAR(scene.Source()->clip()->length, soxLength, 1e-4);
    EXPECT_EQ(scene.Source()->clip()->frequency, 16000);
    // The clip lasts 3 seconds, yet nothing is reported after 4 and the completion comes within 6.
    // It follows a fixed delay of 5 seconds and not the length of the clip.
    scene.Seconds(4);
    EXPECT_EQ(scene.CountOf(506), 0u);
    scene.Seconds(2);
    ASSERT_TRUE(scene.HeardCode(506));
    EXPECT_EQ(scene.DataOf(506), "Complete!");

    // Loaded once: a later address is not asked for, the first clip plays again.
    scene.listener->calls.clear();
    t->PlayVideo(scene.Clip("other.wav"));
    ASSERT_TRUE(scene.HeardCode(503));
    EXPECT_EQ(scene.ClipRequests("other.wav"), 0u);
    EXPECT_EQ(scene.ClipRequests("clip.wav"), 1u);
    // The rate is the evidence: other.wav has 8000 Hz, so 16000 means that the first clip is still
    // the one in use.
    EXPECT_EQ(scene.Source()->clip()->frequency, 16000);
    // Stopped within 5 s: 504 and no 506.
    t->StopPlayingVideo();
    ASSERT_TRUE(scene.HeardCode(504));
    EXPECT_EQ(scene.DataOf(504), "Stop Play");
    scene.Seconds(7);
    EXPECT_EQ(scene.Codes(), (std::vector<int>{503, 504}));
    // The first playback ended by itself and leaves no Stop; the one Stop belongs to the second.
    EXPECT_EQ(scene.SourceCalls(), (std::vector<std::string>{"Play", "Play", "Stop"}));
    EXPECT_TRUE(scene.log.Contains("准备播放..."));
    EXPECT_TRUE(scene.log.Contains("停止播放..."));
    EXPECT_EQ(scene.log.Count("加载音频资源..."), 1u);
}

TEST(AccountToolsDefault, ClipsThatFailToLoadWarnAndAreAskedAgain) {
    REQUIRE_VOICE_PEERS();
    VoiceScene scene;
    scene.Begin();
    auto t = VoiceScene::Tools();
    const std::string wav = ReadText(ClipRoot() / "clip.wav");
    // This copies the good clip and overwrites some bytes in place, so the length stays the same.
    // The position and the bytes together must fit within the file.
    auto patched = [&](size_t at, std::vector<uint8_t> bytes) {
        std::string s = wav;
        for (size_t i = 0; i < bytes.size(); ++i) s[at + i] = static_cast<char>(bytes[i]);
        return s;
    };
    // The reader's reason for a body, as the warning must carry it.
    auto reason = [](const std::string& body) {
        try {
            Platform::WavReader::Read(reinterpret_cast<const uint8_t*>(body.data()), body.size());
        } catch (const std::exception& e) {
            return std::string(e.what());
        }
        return std::string("(accepted)");
    };
    // Two bodies are cut short and one is no sound at all. The patched ones change header fields:
    // 22 holds the channel count, 24 the sample rate and 32 the block size, which is 2 for mono
    // 16-bit sound and becomes 3 here.
    struct Row {
        std::string name, body;
        bool readerRefuses;
    } rows[] = {
        {"truncated.wav", wav.substr(0, 30), true},
        {"short-data.wav", wav.substr(0, wav.size() - 100), true},
        {"zero-rate.wav", patched(24, {0, 0, 0, 0}), true},
        {"zero-channels.wav", patched(22, {0, 0}), true},
        {"block-align.wav", patched(32, {3, 0}), true},
        {"page.wav", "<html><body>Not a clip</body></html>", true},
    };
    for (const auto& r : rows) {
        std::ofstream(ClipRoot() / r.name, std::ios::binary) << r.body;
        // Each body must really be refused by the reader. Otherwise the expected warning would be
        // built from "(accepted)" and the row would prove nothing.
        ASSERT_NE(reason(r.body), "(accepted)") << r.name;
    }
    auto tryClip = [&](const std::string& url) {
        // Warnings pile up in the log, so the wait is for one more than there were before this
        // call.
        const size_t before = scene.log.Count("Load Audio Error: ");
        t->PlayVideo(url);
        EXPECT_TRUE(Until([&] { return scene.log.Count("Load Audio Error: ") > before; })) << url;
    };
    for (const auto& r : rows) {
        tryClip(scene.Clip(r.name));
        EXPECT_TRUE(scene.log.Contains("Load Audio Error: " + reason(r.body))) << r.name;
        // A failed load must leave the flag down, since a raised one would stop the next call from
        // fetching anything.
        EXPECT_FALSE(VornAudioPlayer::m_instance->_IsLoaded) << r.name;
    }
    // The file does not exist, so the warning carries the HTTP status line and no reason from the
    // reader.
    tryClip(scene.Clip("missing.wav"));
    EXPECT_TRUE(scene.log.Contains("Load Audio Error: HTTP/1.1 404")) << scene.log.All();
    // Past the reader's cap: refused while it arrives.
    Platform::WavReader::SetMaxFileBytes(1000);
    tryClip(scene.Clip("clip.wav"));
    EXPECT_TRUE(scene.log.Contains("Load Audio Error: Response body longer than 1000 bytes"));
    Platform::WavReader::SetMaxFileBytes(Platform::WavReader::kMaxFileBytes);
    // Addresses from other players that must not be read.
    for (const std::string& url : {std::string("file://") + (ClipRoot() / "clip.wav").string(),
                                  (ClipRoot() / "clip.wav").string(), std::string("/dev/zero"), std::string("ftp://x/a.wav")}) {
        tryClip(url);
        EXPECT_FALSE(VornAudioPlayer::m_instance->_IsLoaded) << url;
    }
    EXPECT_EQ(scene.log.Count("Load Audio Error: unsupported address"), 4u);
    Settle();
    EXPECT_TRUE(scene.listener->calls.empty()) << "a failed load raises no result";
    // The next call asks again and plays.
    t->PlayVideo(scene.Clip("clip.wav"));
    ASSERT_TRUE(scene.HeardCode(503));
    EXPECT_TRUE(VornAudioPlayer::m_instance->_IsLoaded);
    // Two requests were made in this test: the one refused for its size and this one. The refused
    // addresses added none.
    EXPECT_EQ(scene.ClipRequests("clip.wav"), 2u);
}

TEST(AccountToolsDefault, EndToEndThroughTheSdk) {
    REQUIRE_VOICE_PEERS();
    VoiceScene scene;
    scene.Begin();
    // The count is already one after Begin, and asking for the tools again below leaves it there.
    EXPECT_EQ(scene.probes, 1) << "the probe decides once";
    auto first = VoiceScene::Tools()->Tools();
    EXPECT_EQ(VoiceScene::Tools()->Tools(), first);
    EXPECT_EQ(scene.probes, 1);
    EXPECT_TRUE(std::dynamic_pointer_cast<ToolsDefault>(first));

    auto t = VoiceScene::Tools();
    const std::string secret = "planted-secret-77";
    // The secret sits in the query of the address, so the search of the log at the end covers
    // whatever the upload and playback code writes about it.
    const std::string upload = scene.backend.Url(Route::VoiceUpload) + "?token=" + secret;
    t->StartRecord(upload, VornSpace::VoiceQuality::Hight, 3);
    t->CancelRecord();
    // The second start follows a cancel at once. After 4 seconds just this one has uploaded, which
    // shows as a single 500 in the list of codes.
    t->StartRecord(upload, VornSpace::VoiceQuality::Hight, 3);
    scene.Seconds(4);
    ASSERT_TRUE(scene.HeardCode(500));
    // The answer "no" does not contain the word success, so the upload ends as 501.
    scene.backend.Queue(Route::VoiceUpload, Reply::Raw("no", "text/plain"));
    t->StopRecord();
    ASSERT_TRUE(scene.HeardCode(501));
    t->PlayVideo(scene.Clip("clip.wav") + "?token=" + secret);
    ASSERT_TRUE(scene.HeardCode(503));
    t->StopPlayingVideo();
    ASSERT_TRUE(scene.HeardCode(504));
    // The clip is already loaded, so this call plays it again, and the 6 seconds are enough for
    // the completion due after 5.
    t->PlayVideo(scene.Clip("clip.wav"));
    scene.Seconds(6);
    ASSERT_TRUE(scene.HeardCode(506));
    // The whole run is compared as one list, so an extra or misplaced result at any stage fails
    // here.
    EXPECT_EQ(scene.Codes(), (std::vector<int>{505, 502, 505, 500, 501, 503, 504, 503, 506}));
    for (const auto& c : scene.listener->calls) EXPECT_TRUE(c.onMainThread);
    EXPECT_TRUE(scene.log.Contains("默认渠道，播放默认测试音频: "));
    // The log is searched after all the steps, and on failure its full content is printed to show
    // which line held the secret.
    EXPECT_FALSE(scene.log.Contains(secret)) << scene.log.All();
}

TEST(AccountToolsDefault, TheTestSoundIsWhatTheScriptPromises) {
    REQUIRE_VOICE_PEERS();
    ORVANE_REQUIRE_PROGRAM(soxi, "soxi");
    std::vector<fs::path> files = {ClipRoot() / "test_Audio.wav"};
    // The build's copy in the installed content, when the content was installed.
    const fs::path installed = fs::path(ORVANE_BINARY_DIR) / "content/VornSDK/Resources/VornSDK/test_Audio.wav";
    // The installed copy is checked when it is there. The freshly made sound is checked in either
    // case, so the test is not empty without an installation.
    if (fs::exists(installed)) files.push_back(installed);
    for (const auto& f : files) {
        const std::string q = OrvaneTest::Quote(f.string());
        // The expected texts end in a line break because the program's output is compared as it
        // comes. They ask for one second of mono 16-bit sound at 16000 Hz.
        EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(soxi) + " -D " + q), "1.000000\n") << f;
        EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(soxi) + " -r " + q), "16000\n") << f;
        EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(soxi) + " -c " + q), "1\n") << f;
        EXPECT_EQ(OrvaneTest::Run(OrvaneTest::Quote(soxi) + " -b " + q), "16\n") << f;
    }
}
