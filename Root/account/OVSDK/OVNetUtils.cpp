/*
 * Turns an address and two callbacks into one web request on a shared scene component. doGET
 * decides on the spot whether the request may start and reports a refusal through the error
 * callback; otherwise the GET routine takes over the callbacks, waits for the answer and calls the
 * one that fits. Exceptions thrown by callbacks end in the log and do not reach the caller.
 * Callbacks get the full answer or error text, while its logged form is redacted.
 */
#include "Root/account/OVSDK/OVNetUtils.h"

#include <memory>
#include <stdexcept>

#include "Platform/Net/Url.h"
#include "Platform/Net/WebRequest.h"
#include "Platform/Scene/SceneObject.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

namespace OVSDKSpace {

using Platform::WebRequest;
using VornSpace::EngineLog;

Platform::Ref<OVNetUtils> OVNetUtils::Instance() {
    if (_instance) return _instance;
    if (auto object = Platform::SceneObject::Find(OBJECT_NAME)) {
        // A copy or a scene file may carry the object without its client.
        _instance = object->GetOrAddComponent<OVNetUtils>();
        return _instance;
    }
    auto object = Platform::SceneObject::Create(OBJECT_NAME);
    Platform::DontDestroyOnLoad(object);
    _instance = object->AddComponent<OVNetUtils>();
    return _instance;
}

// Without a "?" find gives npos, and substr then returns the whole text; "a/b?p=1" becomes "a/b".
std::string OVNetUtils::WithoutQuery(const std::string& url) { return url.substr(0, url.find('?')); }

// The reason is written only on refusal, and a null why is allowed. It names the scheme and host
// alone, so doGET can log it as it is.
bool OVNetUtils::MaySend(const std::string& url, std::string* why) {
    auto parts = Platform::Url::Split(url);
    if (!parts) {
        if (why) *why = "OV request refused: not an absolute address";
        return false;
    }
    if (parts->scheme == "https") return true;
    if (parts->scheme == "http") {
        // The hosts must match as exact text. If the SDK domain yields no host, plain http is
        // refused altogether.
        auto sdkHost = Platform::Url::Host(VornSpace::VornConfigManager::Instance().GetDomain());
        if (sdkHost && *sdkHost == parts->host) return true;
    }
    if (why) *why = "OV request refused: " + parts->scheme + " to " + parts->host + " is neither https nor the SDK's host";
    return false;
}

void OVNetUtils::doGET(const std::string& url, OnNetSuccess onNetSuccess, OnNetError onNetError) {
    EngineLog::Info("OV request: " + WithoutQuery(url));
    std::string failure;
    try {
        if (!MaySend(url, &failure)) {
            EngineLog::Error(failure);
        } else if (!gameObject() || !gameObject()->activeInHierarchy()) {
            // A routine on an inactive object would never start, and its callbacks never come.
            throw std::runtime_error("OV request not started: the client's object is inactive");
        } else {
            // onNetError is copied, not moved, because it is still needed below if starting the
            // routine throws. onNetSuccess has no further use here and can be moved.
            StartRoutine(GET(url, std::move(onNetSuccess), onNetError));
            return;
        }
    } catch (const std::exception& e) {
        EngineLog::Exception(e, [](std::string_view text) { return VornSpace::Log::RedactText(WithoutQuery(std::string(text))); });
        failure = e.what();
    }
    // Outside the guard above, so a throwing callback is not called twice.
    try {
        if (onNetError) onNetError(failure);
    } catch (const std::exception& e) {
        EngineLog::Exception(e, [](std::string_view text) { return VornSpace::Log::RedactText(text); });
    }
}

// The parameters are taken by value because the routine goes on after doGET has returned;
// references would dangle once it resumes.
Platform::Routine OVNetUtils::GET(std::string url, OnNetSuccess onNetSuccess, OnNetError onNetError) {
    auto request = WebRequest::Get(url);
    request->SetTimeout(timeout);
    request->SetMaxBytes(MAX_ANSWER_BYTES);
    request->Send();
    co_await Platform::WaitFor(request);
    const bool ok = request->result() == WebRequest::Result::Success;
    // Copied out before Dispose, so the callbacks do not depend on the released request.
    const std::string text = ok ? request->text() : request->error();
    // Released before the callbacks, which may start the next request.
    request->Dispose();
    request.reset();
    if (!ok) EngineLog::Error("OV request failed: " + VornSpace::Log::RedactText(WithoutQuery(text)));
    // A callback that throws is logged; the client goes on.
    try {
        // ok does not change between the two tests, so at most one callback runs, and a success
        // callback that throws does not lead to onNetError.
        if (ok && onNetSuccess) onNetSuccess(text);
        if (!ok && onNetError) onNetError(text);
    } catch (const std::exception& e) {
        EngineLog::Exception(e, [](std::string_view t) { return VornSpace::Log::RedactText(t); });
    }
    co_return;
}

}  // namespace OVSDKSpace
