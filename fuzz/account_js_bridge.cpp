// A page message of any bytes through both receivers of the script bridge: never a crash, at
// most one callback per message, and an answer's callback gone once it was called.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Root/account/VornJsBridge.h"
#include "Root/sdk/Log/EngineLog.h"

using namespace VornSpace;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        EngineLog::SetSink([](EngineLog::Channel, const std::string&) {});
        return true;
    }();
    (void)quiet;
    const std::string msg(reinterpret_cast<const char*>(data), size);
    VornJsBridgeCore::ResetForTests();
    int answers = 0, globals = 0;
    VornJsBridgeCore::SetGlobalCallback([&](const JsText&, const JsText&, const JsText&) { ++globals; });
    for (int i = 0; i < 3; ++i) VornJsBridgeCore::SetCallback([&](const JsText&, const JsText&) { ++answers; });
    VornJsBridgeCore::OnJsCallbackMessage(msg);
    if (answers > 1 || globals != 0) __builtin_trap();
    if (VornJsBridgeCore::callbackList.size() != static_cast<size_t>(3 - answers)) __builtin_trap();
    VornJsBridgeCore::OnJsMessage(msg);
    if (globals > 1) __builtin_trap();
    VornJsBridgeCore::ResetForTests();
    return 0;
}
