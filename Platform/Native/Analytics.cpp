/*
 * Keeps a recording of analytics calls and a queue of tracked events, both in one State behind one
 * mutex. Track merges the super properties into an event and queues it with the app, account and
 * device identifiers of that moment, so a later Login does not change it. Flush appends the queue
 * to a file and empties it once the write succeeds. The server URL is just stored and recorded
 * here. The device identifier lives in the settings, under a lock of its own.
 */
#include "Platform/Native/Analytics.h"

#include <mutex>
#include <random>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Settings.h"
#include "Platform/Threads/Log.h"

namespace Platform {

ORVANE_REGISTER(AnalyticsProject);
ORVANE_REGISTER(AnalyticsConfig);

namespace {

// The mutex guards the fields below it, and Record and FileOf expect it to be held. It is not
// recursive, so code holding it must not call a public method that locks it again.
struct State {
    std::mutex lock;
    Json calls = Json::array();
    Json pending = Json::array();
    Json superProperties = Json::object();
    std::string appId, serverUrl, accountId, flushFile;
    bool started = false, log = false;
};

State& S() {
    static State s;
    return s;
}

// Appends one call to the recording and names it in the log when asked (the name only).
void Record(State& s, Json call) {
    if (s.log) Log::Info("Analytics: " + call.value("call", std::string()));
    s.calls.push_back(std::move(call));
}

std::string FileOf(const State& s) {
    return s.flushFile.empty() ? Application::persistentDataPath() + "/analytics.jsonl" : s.flushFile;
}

// Makes 32 draws of four bits each, 128 bits in all; a draw whose low bits are 1010 adds 'a'.
std::string NewDeviceId() {
    std::random_device rd;
    static const char* hex = "0123456789abcdef";
    std::string id;
    for (int i = 0; i < 32; ++i) id.push_back(hex[rd() & 15]);
    return id;
}

}  // namespace

void Analytics::Start(const std::string& appId, const std::string& serverUrl) {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.appId = appId;
    s.serverUrl = serverUrl;
    s.started = true;
    Record(s, {{"call", "Start"}, {"appId", appId}, {"serverUrl", serverUrl}});
}

bool Analytics::IsStarted() {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.started;
}

void Analytics::EnableAutoTrack(int events) {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, {{"call", "EnableAutoTrack"}, {"events", events}});
}

void Analytics::Track(const std::string& eventName, const Json& properties) {
    Json props = properties.is_object() ? properties : Json::object();
    // Fetched before s.lock is taken, so the settings read and a possible save do not run under
    // it.
    std::string device = DeviceId();
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, {{"call", "Track"}, {"event", eventName}, {"properties", props}});
    Json merged = s.superProperties;
    // The event's own value wins over a super property of the same key: super {a:1, b:2} with
    // {b:3} queues {a:1, b:3}, while the recording keeps just {b:3}.
    for (auto it = props.begin(); it != props.end(); ++it) merged[it.key()] = it.value();
    s.pending.push_back({{"event", eventName}, {"properties", std::move(merged)}, {"appId", s.appId},
                         {"accountId", s.accountId}, {"deviceId", device}});
}

void Analytics::UserSet(const Json& properties) {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, {{"call", "UserSet"}, {"properties", properties.is_object() ? properties : Json::object()}});
}

void Analytics::SetSuperProperties(const Json& properties) {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Json props = properties.is_object() ? properties : Json::object();
    // Merged key by key, so earlier super properties stay unless named again. The loop must come
    // before Record, which takes props by move.
    for (auto it = props.begin(); it != props.end(); ++it) s.superProperties[it.key()] = it.value();
    Record(s, {{"call", "SetSuperProperties"}, {"properties", std::move(props)}});
}

void Analytics::Login(const std::string& accountId) {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.accountId = accountId;
    Record(s, {{"call", "Login"}, {"accountId", accountId}});
}

std::string Analytics::DeviceId() {
    static std::mutex idLock;
    std::lock_guard<std::mutex> guard(idLock);
    // The lock spans read, creation and save, so two first callers cannot make two different
    // identifiers.
    std::string id = Settings::GetString(kDeviceIdKey);
    if (id.empty()) {
        id = NewDeviceId();
        Settings::SetString(kDeviceIdKey, id);
        Settings::Save();
    }
    return id;
}

void Analytics::Flush() {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    Record(s, {{"call", "Flush"}, {"events", s.pending.size()}});
    if (s.pending.empty()) return;
    std::string lines;
    // Indent -1 keeps an event on one line. The replace handler swaps invalid UTF-8 for U+FFFD
    // instead of throwing, which matters because this loop is outside the try.
    for (const auto& e : s.pending) lines += e.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
    try {
        Files::AppendAllText(FileOf(s), lines);
        // Reached only when the append did not throw; otherwise the queue waits for the next
        // Flush.
        s.pending = Json::array();
    } catch (const std::exception& e) {
        Log::Warning(std::string("Analytics: flush failed, events kept: ") + e.what());
    }
}

void Analytics::EnableLog(bool on) {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    // Set before Record, so switching on is itself logged and switching off is not.
    s.log = on;
    Record(s, {{"call", "EnableLog"}, {"on", on}});
}

bool Analytics::LogEnabled() {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.log;
}

void Analytics::SetFlushFile(std::string path) {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.flushFile = std::move(path);
}

std::string Analytics::FlushFile() {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return FileOf(s);
}

Json Analytics::Calls() {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    // Returns a copy made under the lock, so the caller can walk it while new calls are recorded.
    return s.calls;
}

Json Analytics::Pending() {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    return s.pending;
}

void Analytics::ResetForTests() {
    auto& s = S();
    std::lock_guard<std::mutex> guard(s.lock);
    s.calls = Json::array();
    s.pending = Json::array();
    s.superProperties = Json::object();
    s.appId.clear();
    s.serverUrl.clear();
    s.accountId.clear();
    s.flushFile.clear();
    s.started = false;
    s.log = false;
}

}  // namespace Platform
