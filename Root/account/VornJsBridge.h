#pragma once
// The bridge to the page's script when the game runs inside a web page. Outward, VornJsBridge
// calls a named page function with a text argument and a callback id; inward, the page sends
// JSON texts to the object "OVSDK_MainSceneObject", whose VornJsBridgeCore hands answers to
// their callbacks (once per id) and other messages to one global callback. Outside a browser
// build the page's entries only log. Main thread.
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "Platform/Scene/Behaviour.h"

namespace VornSpace {

using JsText = std::optional<std::string>;  // null when the page sent none
using JsCallback = std::function<void(const JsText& error, const JsText& args)>;
using GlobalJsCallback = std::function<void(const JsText& funcName, const JsText& err, const JsText& msg)>;

class JsCallbackHolder {
public:
    JsCallback callback;
    void Call(const JsText& error, const JsText& args) {
        if (callback) callback(error, args);
    }
};

class VornJsBridgeCore : public Platform::Behaviour {
public:
    static constexpr const char* OBJECT_NAME = "OVSDK_MainSceneObject";
    static inline std::map<int32_t, JsCallbackHolder> callbackList;
    static inline int32_t callbackCount = 0;
    static inline GlobalJsCallback globalCallback;

    // The callback under a new id (the first is 1; 0 means none).
    static int32_t SetCallback(JsCallback callback);
    static void SetGlobalCallback(GlobalJsCallback callback);
    // The registered callback, once; a throwing callback is logged as a warning.
    static void OnJSCallback(int32_t id, const JsText& error, const JsText& args);
    // The page's two messages (any text).
    static void OnJsCallbackMessage(const std::string& msg);
    static void OnJsMessage(const std::string& msg);

    void Awake() override;
    static void ResetForTests();
};

class VornJsBridge {
public:
    static inline std::string gdt_vid;
    static inline std::string ad_chanel;
    static const std::string& from() { return from_; }
    static void from(std::string value) { from_ = std::move(value); }

    // The receiver object, then the page's "init"; its answer reports 101 with an empty text.
    static void Init();
    static JsText Call(const std::string& name, const std::string& args, JsCallback callback);
    static JsText Call(const std::string& name, const std::string& args);
    static void SetGlobalCallback(GlobalJsCallback callback);
    // The page's entries; this build has no page, so they only warn.
    static void OVSDK_init(const std::string& options);
    static JsText OVSDK_Call_JS(const std::string& name, const std::string& args, int32_t callbackID);

private:
    static inline std::string from_;
};

}  // namespace VornSpace
