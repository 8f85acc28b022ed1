/*
 * Carries calls out to the page's script and its answers back in, matching the two by a numeric
 * id. An outgoing call with a callback stores it under a fresh id and passes that id along; the
 * page's answer comes back as JSON, is checked, and releases the stored callback. Messages the
 * page starts itself take a second path to the single global callback. The callback table, the
 * counter and the global callback are static, so they are shared by all callers and do not depend
 * on the receiver object.
 */
#include "Root/account/VornJsBridge.h"

#include <exception>

#include "Platform/Reflect/Json.h"
#include "Platform/Scene/SceneObject.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

namespace VornSpace {

namespace {

using Json = Platform::Json;

// A member that must be text when present: its text, or null when absent or null; a member of
// another kind throws the JSON library's type error.
JsText TextMember(const Json& object, const char* key) {
    auto it = object.find(key);
    if (it == object.end() || it->is_null()) return std::nullopt;
    return it->get<std::string>();
}

// Page messages are outside text: logged redacted (a parser's echo of the input included).
std::string Shown(const std::string& text) { return Log::RedactText(text); }

void CallGlobal(const JsText& funcName, const JsText& err, const JsText& msg) {
    // Works on a copy, so a callback that sets another global callback while it runs does not
    // destroy the function being executed.
    auto callback = VornJsBridgeCore::globalCallback;
    if (!callback) return;
    try {
        callback(funcName, err, msg);
    } catch (const std::exception& e) {
        EngineLog::Error(std::string("VornJsBridge: the global callback failed: ") + e.what());
    }
}

}  // namespace

int32_t VornJsBridgeCore::SetCallback(JsCallback callback) {
    ++callbackCount;
    callbackList[callbackCount] = JsCallbackHolder{std::move(callback)};
    return callbackCount;
}

void VornJsBridgeCore::SetGlobalCallback(GlobalJsCallback callback) { globalCallback = std::move(callback); }

// An unknown id is dropped silently, which covers a repeated answer and the 0 of calls made
// without a callback.
void VornJsBridgeCore::OnJSCallback(int32_t id, const JsText& error, const JsText& args) {
    auto it = callbackList.find(id);
    if (it == callbackList.end()) return;
    // The entry leaves the table before the call: a callback that registers new ones or triggers
    // the same id again cannot disturb it, and one that throws is used up as well.
    JsCallbackHolder holder = std::move(it->second);
    callbackList.erase(it);
    try {
        holder.Call(error, args);
    } catch (const std::exception& e) {
        EngineLog::Warning("VornJsBridge: callback " + std::to_string(id) + " failed: " + Shown(e.what()));
    }
}

void VornJsBridgeCore::OnJsCallbackMessage(const std::string& msg) {
    Log::i("OnJsCallbackMessage: " + Shown(msg));
    // Exceptions are off here, so unparsable text yields a discarded value; that is no object
    // either, and the one check below catches both cases.
    Json message = Json::parse(msg, nullptr, false);
    if (!message.is_object()) {
        Log::e("OnJsCallbackMessage: the message is no JSON object");
        return;
    }
    auto id = message.find("id");
    // Takes whole JSON numbers only: 7 passes, while 7.5 and the text "7" are refused, and no
    // callback is touched.
    if (id == message.end() || !id->is_number_integer()) {
        Log::e("OnJsCallbackMessage: \"id\" is missing or no integer");
        return;
    }
    // The page's id is read as 64 bits and narrowed, as the page numbers them.
    const auto callbackId = static_cast<int32_t>(id->is_number_unsigned() ? static_cast<int64_t>(id->get<uint64_t>())
                                                                          : id->get<int64_t>());
    JsText err, args;
    // A member of the wrong kind still answers the caller, who would otherwise wait forever. For
    // {"id":3,"args":5}, callback 3 gets the type error as its error and the fixed text as its
    // args.
    try {
        err = TextMember(message, "err");
        args = TextMember(message, "args");
    } catch (const std::exception& e) {
        Log::w(std::string("OnJsCallbackMessage: ") + e.what());
        OnJSCallback(callbackId, std::string(e.what()), std::string("Parameter parsing failed"));
        return;
    }
    OnJSCallback(callbackId, err, args);
}

void VornJsBridgeCore::OnJsMessage(const std::string& msg) {
    Log::i("OnJsMessage: " + Shown(msg));
    // Declared outside the try so that the handler below can still name the function when "err" or
    // "args" is of the wrong kind; it stays null when the text did not parse.
    JsText funcName;
    try {
        Json message = Json::parse(msg);
        if (!message.is_object()) throw std::invalid_argument("the message is no JSON object");
        funcName = TextMember(message, "funcName");
        if (!funcName || funcName->empty()) {
            EngineLog::Warning("Invalid funcName is returned from JS, " + Shown(msg));
            return;
        }
        JsText err = TextMember(message, "err");
        JsText args = TextMember(message, "args");
        // CallGlobal handles the callback's standard exceptions itself, so they do not reach the
        // catch below and cause a second call.
        CallGlobal(funcName, err, args);
    } catch (const std::exception& e) {
        const std::string error = Log::WithoutParserEcho(e.what());
        EngineLog::Warning("OnJsMessage: " + error);
        CallGlobal(funcName, error, error);
    }
}

void VornJsBridgeCore::Awake() {
    RegisterMessage("OnJsCallbackMessage", [](const std::string& text) { OnJsCallbackMessage(text); });
    RegisterMessage("OnJsMessage", [](const std::string& text) { OnJsMessage(text); });
}

void VornJsBridgeCore::ResetForTests() {
    callbackList.clear();
    callbackCount = 0;
    globalCallback = {};
}

void VornJsBridge::Init() {
    // The receiver must exist before "init" goes out, since the answer is delivered to it, and
    // must survive scene changes because answers can come at any later time.
    auto object = Platform::SceneObject::Create(VornJsBridgeCore::OBJECT_NAME);
    object->AddComponent<VornJsBridgeCore>();
    Platform::DontDestroyOnLoad(object);
    // Both parameters are ignored, so an answer carrying an error reports 101 too; without an
    // answer nothing is reported.
    Call("init", "", [](const JsText&, const JsText&) { VornListenerHandler::Instance().OnResult(101, "", false); });
}

JsText VornJsBridge::Call(const std::string& name, const std::string& args, JsCallback callback) {
    // Stored before the page is called, so an answer that arrives during the call already finds
    // its callback. The returned text is null in every case; results come through the callback
    // alone.
    const int32_t id = VornJsBridgeCore::SetCallback(std::move(callback));
    OVSDK_Call_JS(name, args, id);
    return std::nullopt;
}

JsText VornJsBridge::Call(const std::string& name, const std::string& args) {
    EngineLog::Info("VornJsBridge.Call " + name + " " + Log::RedactText(args));
    // SetCallback never starts at 0, so an answer sent to this id finds no entry.
    OVSDK_Call_JS(name, args, 0);
    return std::nullopt;
}

void VornJsBridge::SetGlobalCallback(GlobalJsCallback callback) { VornJsBridgeCore::SetGlobalCallback(std::move(callback)); }

void VornJsBridge::OVSDK_init(const std::string& options) { EngineLog::Warning("VornSDK init JS: " + Log::RedactText(options)); }

JsText VornJsBridge::OVSDK_Call_JS(const std::string& name, const std::string& args, int32_t callbackID) {
    EngineLog::Warning("VornSDK Calling JS: " + name + ", " + Log::RedactText(args) + ", " + std::to_string(callbackID));
    return std::nullopt;
}

}  // namespace VornSpace
