// The stand-alone tools' upload answer, the Android bridge's ad-status answer and a web-view
// configuration JSON, fed arbitrary texts (split at the first two line breaks): the stored
// file's address is a piece of the answer shorter than it and goes into a JSON text; the ad
// status is a number or a FormatException; the page address is a text of the JSON or "".
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Native/JavaFake.h"
#include "Platform/Reflect/Json.h"
#include "Root/account/ToolsAndroid.h"
#include "Root/account/ToolsDefault.h"
#include "Root/sdk/Base/Exceptions.h"
#include "fuzz/AccountFuzzWorld.h"

using namespace VornSpace;

namespace {
std::string adAnswer;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static auto reports = std::make_shared<AccountFuzz::Reports>();
    static bool prepared = (AccountFuzz::Prepare("fuzz_tools_answers", reports), true);
    static Platform::JavaFake* java = [] {
        auto* fake = new Platform::JavaFake();
        fake->Activity("com.game.MainActivity")
            .Method("callPluginFuncWithReturn", [](const Platform::JavaArgs&) { return Platform::JavaValue(adAnswer); });
        return fake;
    }();
    static auto android = std::make_shared<ToolsAndroid>();
    (void)prepared;
    (void)java;
    std::string text(reinterpret_cast<const char*>(data), size);
    const size_t first = text.find('\n');
    const std::string upload = text.substr(0, first);
    const std::string rest = first == std::string::npos ? "" : text.substr(first + 1);
    const size_t second = rest.find('\n');
    adAnswer = rest.substr(0, second);
    const std::string config = second == std::string::npos ? "" : rest.substr(second + 1);

    const std::string address = ToolsDefault::AddressOfAnswer(upload);
    if (!address.empty() && (address.size() >= upload.size() || upload.find(address) == std::string::npos)) __builtin_trap();
    const std::string json = Platform::Json{{"url", address}, {"time", 10}}.dump(-1, ' ', false, Platform::Json::error_handler_t::replace);
    if (!Platform::Json::parse(json, nullptr, false).is_object()) __builtin_trap();

    try {
        android->GetADStatus("ad");
    } catch (const FormatException&) {
    }
    Platform::JavaBridge::ClearCalls();

    const std::string url = ToolsDefault::UrlOfConfig(config);
    if (!url.empty() && config.find('"') == std::string::npos) __builtin_trap();
    return 0;
}
