// Secrets at rest, URL parts, key input and the input field.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Platform/App/Application.h"
#include "Platform/IO/ProtectedStore.h"
#include "Platform/IO/Settings.h"
#include "Platform/Input/Input.h"
#include "Platform/Net/Url.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/SceneObject.h"
#include "Platform/Threads/Log.h"
#include "Platform/UI/InputField.h"
#include "Platform/UI/Pointer.h"

using namespace Platform;
namespace fs = std::filesystem;

namespace {

// Gives a test its own settings file and data directory and puts the old settings file back
// afterwards. The process id in the path keeps test processes that run side by side apart.
struct StoreScope {
    fs::path dir = fs::temp_directory_path() / ("protected_" + std::to_string(::getpid()));
    // Member initialisers run before the constructor body, so this still reads the file in use
    // before the switch.
    fs::path previous = Settings::File();
    StoreScope() {
        fs::remove_all(dir);
        fs::create_directories(dir);
        Application::persistentDataPath(dir.string());
        Settings::SetFile(dir / "settings.json");
        // Drops the key held in memory, so a key from an earlier test cannot serve this directory.
        ProtectedStore::ForgetKey();
    }
    // The directory is removed last, once the settings and the application no longer point into
    // it.
    ~StoreScope() {
        ProtectedStore::ForgetKey();
        Settings::SetFile(previous);
        Application::Reset();
        fs::remove_all(dir);
    }
    // Reads the raw bytes on disk, past the settings cache. A missing file gives an empty string.
    std::string File() const {
        std::ifstream in(dir / "settings.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

}  // namespace

TEST(PlatformProtectedStore, ValuesSurviveARestartAndNeverLieInTheClear) {
    StoreScope scope;
    const std::string secret = "a-secret-token-value.with.parts";
    EXPECT_FALSE(ProtectedStore::HasKey("tok"));
    EXPECT_EQ(ProtectedStore::GetString("tok"), std::nullopt);
    ProtectedStore::SetString("tok", secret);
    ProtectedStore::SetString("empty", "");
    EXPECT_TRUE(ProtectedStore::HasKey("tok"));
    // Read straight after the writes, so SetString must reach the disk without a separate save.
    std::string file = scope.File();
    EXPECT_EQ(file.find(secret), std::string::npos);
    EXPECT_NE(file.find("pv1:"), std::string::npos);

    struct stat st{};
    ASSERT_EQ(::stat(ProtectedStore::KeyFile().c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);

    // A restart: the settings read again from storage, the key from its file.
    Settings::SetFile(scope.dir / "settings.json");
    // Without this the key in memory would open the value, and the key file would go untested.
    ProtectedStore::ForgetKey();
    EXPECT_EQ(ProtectedStore::GetString("tok"), secret);
    // A stored empty string reads as "", while a key that was never set reads as nullopt.
    EXPECT_EQ(ProtectedStore::GetString("empty"), "");
    ProtectedStore::SetString("tok", secret);
    EXPECT_NE(scope.File(), file) << "a fresh nonce for every write";

    ProtectedStore::DeleteKey("tok");
    // Reading the file again shows that the deletion was saved and not just made in memory.
    Settings::SetFile(scope.dir / "settings.json");
    EXPECT_FALSE(ProtectedStore::HasKey("tok"));
}

TEST(PlatformProtectedStore, ATamperedValueReadsAsAbsentWithOneWarningNamingTheKey) {
    StoreScope scope;
    ProtectedStore::SetString("tok", "value-1");
    ProtectedStore::SetString("other", "value-2");
    // Settings holds the protected text under the same key name, so the test can read and replace
    // it directly.
    const std::string good = Settings::GetString("tok");
    std::string flipped = good;
    // Index 10 lies behind the four characters of "pv1:", inside the Base64 text. Swapping between
    // A and B changes the value for certain and keeps it valid Base64, so decoding is not what
    // rejects it.
    flipped[10] = flipped[10] == 'A' ? 'B' : 'A';
    struct Row {
        const char* what;
        std::string stored;
    };
    // The last row is an intact value made under the same key file but for another name, so its
    // refusal shows that a value is bound to its name.
    const std::vector<Row> rows = {
        {"a changed byte", flipped},
        {"cut short", good.substr(0, good.size() - 4)},
        {"no prefix", good.substr(4)},
        {"clear text", "value-1"},
        {"bad Base64", "pv1:@@@@"},
        {"too short", "pv1:AAAA"},
        {"another key's value", Settings::GetString("other")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        Settings::SetString("tok", row.stored);
        // A new capture for each row, so the count of one warning belongs to that row alone.
        LogCapture log;
        EXPECT_EQ(ProtectedStore::GetString("tok"), std::nullopt);
        EXPECT_EQ(log.Count(LogType::Warning), 1u);
        EXPECT_TRUE(log.Contains("tok"));
        // The warning must not repeat the start of the stored text. Rows of eight characters or
        // fewer are exempt from this check.
        EXPECT_FALSE(log.Contains(row.stored.substr(0, 8)) && row.stored.size() > 8);
        // HasKey tells whether something is stored, not whether it can be opened.
        EXPECT_TRUE(ProtectedStore::HasKey("tok"));
    }
    // Another key file: nothing opens.
    Settings::SetString("tok", good);
    // The temporary stream closes at the end of the statement, so the new key is on disk before
    // the old one is forgotten. It is 32 bytes like the real one, so its length is no ground for
    // refusal.
    std::ofstream(ProtectedStore::KeyFile(), std::ios::binary | std::ios::trunc) << std::string(32, 'k');
    ProtectedStore::ForgetKey();
    EXPECT_EQ(ProtectedStore::GetString("tok"), std::nullopt);
}

TEST(PlatformUrlSplit, PartsOfAbsoluteUrlsOnly) {
    auto p = Url::Split("HTTPS://Example.com:8443/a/b?x=1&y=2#frag");
    ASSERT_TRUE(p);
    // The scheme is lowered to "https", while the host keeps its case.
    EXPECT_EQ(p->scheme, "https");
    EXPECT_EQ(p->host, "Example.com");
    EXPECT_EQ(p->port, 8443);
    EXPECT_EQ(p->path, "/a/b");
    EXPECT_EQ(p->query, "x=1&y=2");
    auto d = Url::Split("http://127.0.0.1");
    ASSERT_TRUE(d);
    // Without a port or a path, http gives 80 and the path becomes "/".
    EXPECT_EQ(d->port, 80);
    EXPECT_EQ(d->path, "/");
    EXPECT_EQ(d->query, "");
    // The user part before the @ is not the host, and neither is an address inside the query.
    EXPECT_EQ(Url::Split("http://user@evil.example/x?h=127.0.0.1")->host, "evil.example");
    for (const char* bad : {"", "/relative/path", "example.com/x", "file:///etc/passwd", "http://", "http://a b/"})
        EXPECT_FALSE(Url::Split(bad)) << bad;
    EXPECT_FALSE(Url::Split(std::string("http://a\0b/", 11)));
}

TEST(PlatformInput, AQueuedKeyIsDownForTheWholeNextFrameOnly) {
    Player::Reset();
    Input::Reset();
    Input::QueueKeyDown(KeyCode::Tab);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Tab)) << "not before the next frame";
    // The step that starts the next frame makes the queued key current, and the following step
    // clears it without a key-up.
    Player::Step(0.02);
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Tab));
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Tab)) << "all through the frame";
    Player::Step(0.02);
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Tab));
}

TEST(PlatformInputField, TextPlaceholderAndOneFocus) {
    Player::Reset();
    auto a = SceneObject::Create("a");
    auto hint = SceneObject::Create("hint");
    hint->SetParent(a);
    hint->AddComponent<Text>()->SetText("type here");
    // The placeholder is the Text on the child object, which is in place before the field is
    // added. Field b has no child and so no placeholder.
    auto fa = a->AddComponent<InputField>();
    auto fb = SceneObject::Create("b")->AddComponent<InputField>();
    ASSERT_TRUE(fa->placeholder());
    EXPECT_EQ(fa->placeholder()->GetText(), "type here");
    EXPECT_FALSE(fb->placeholder());
    std::vector<std::string> changes;
    fa->onValueChanged.AddListener([&](std::string t) { changes.push_back(t); });
    fa->Type("ab");
    fa->SetText("ab");  // unchanged: no event
    fa->Type("ç");
    EXPECT_EQ(fa->GetText(), "abç");
    // Typing appends and raises one event per change with the whole text. The two bytes of "ç"
    // count as one change.
    EXPECT_EQ(changes, (std::vector<std::string>{"ab", "abç"}));
    // Typing alone gave the field the focus, as nothing activated it before.
    EXPECT_TRUE(fa->isFocused());
    fb->ActivateInputField();
    EXPECT_TRUE(fb->isFocused());
    EXPECT_FALSE(fa->isFocused()) << "one field holds the focus";
    EXPECT_TRUE(Click(a));
    EXPECT_TRUE(fa->isFocused());
    fa->interactable = false;
    // Moves the focus away first, so the next line shows that a field that is not interactable
    // cannot take it back.
    fb->ActivateInputField();
    fa->ActivateInputField();
    EXPECT_FALSE(fa->isFocused());
    fb->gameObject()->SetActive(false);
    EXPECT_FALSE(fb->isFocused()) << "a hidden field loses the focus";
    Player::Reset();
}
