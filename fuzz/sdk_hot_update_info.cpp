// An information answer of any content handed to the first hot-update form over a stub network:
// it ends in exactly one outcome, a check report (1001 or 1002), a list download, or result 1111.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "Platform/App/Application.h"
#include "Platform/Net/Url.h"
#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/GamePatchSDK.h"
#include "Root/sdk/Update/UpdateNetwork.h"

using namespace VornSpace;

namespace {

// Shared tally of endings for the current input. The listeners and the download stub raise it, and
// the entry point sets it to zero before the call and expects exactly one after it.
int outcomes = 0;

struct Reports : GamePatchListener {
    void OnGetGamePatchInfoSuc(const std::string&, const std::string&, int64_t size, int64_t count) override {
        if (size != 0 || count != 0) __builtin_trap();  // no list was read
        ++outcomes;
    }
    // The stubs below never call back, so no list can arrive or fail to arrive. A callback that
    // belongs to a later stage therefore traps instead of counting.
    void OnGetGamePatchDownloadListFail(const std::string&) override { __builtin_trap(); }
    void OnGetGamePatchInfoFail(const std::string&) override { ++outcomes; }
    void OnDownloadGamePatchSuc(const std::string&, const std::string&) override { __builtin_trap(); }
    void OnDownloadGamePatching(const std::string&, int64_t, int64_t, int64_t, int64_t, int64_t) override { __builtin_trap(); }
    void OnDownloadGamePatchFail(const std::string&) override { __builtin_trap(); }
};

struct Forced : VornListenerHandler::IEvent {
    void OnEvent(int code, const std::string& data) override {
        if (code != 1111) __builtin_trap();
        // Parsing runs with exceptions off, so unreadable text gives a discarded value, which is
        // not an object and traps as well.
        auto sent = Platform::Json::parse(data, nullptr, false);
        if (!sent.is_object() || sent.contains("hot_update_list") || sent.contains("hot_update_url")) __builtin_trap();
        ++outcomes;
    }
};

bool Setup() {
    EngineLog::SetSink([](EngineLog::Channel, const std::string&) {});
    Log::enable = false;
    // The process id in the folder name keeps fuzz processes running side by side out of each
    // other's data.
    auto dir = std::filesystem::temp_directory_path() / ("sdk_hot_update_info_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    Platform::Application::persistentDataPath(dir.string());
    Platform::Application::version("1.0.0");
    UpdateNetwork stub;
    // A get is swallowed without counting, so an input that ends in nothing but a get leaves the
    // tally at zero and traps.
    stub.DoGet = [](const std::string&, VornNetwork::OnSuc, VornNetwork::OnError, bool, bool) {};
    stub.DoDownload = [](const std::string& url, const std::string&, VornNetwork::OnProgress, VornNetwork::OnSuc,
                         VornNetwork::OnError) {
        auto scheme = Platform::Url::Scheme(url);
        if (!scheme || (*scheme != "http" && *scheme != "https")) __builtin_trap();  // a web root only
        // The request itself is the outcome. Neither callback is called, so the flow stops here
        // and cannot count a second time.
        ++outcomes;
    };
    stub.MultiDownload = [](std::shared_ptr<DownloadTask>) { return false; };
    UpdateNetwork::Install(stub);
    static auto reports = std::make_shared<Reports>();
    static auto forced = std::make_shared<Forced>();
    GamePatchSDK::GetInstance().SetListener(reports);
    VornListenerHandler::Instance().SetEventListener(forced, {});
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = Setup();
    (void)ready;
    outcomes = 0;
    // The tally is read as soon as this call returns, so an outcome has to be reported before
    // then. The explicit length keeps zero bytes inside the text.
    GamePatchSDK::GetInstance().OnGetHotUpdateSuc(std::string(reinterpret_cast<const char*>(data), size));
    if (outcomes != 1) __builtin_trap();
    return 0;
}
