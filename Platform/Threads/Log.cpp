#include "Platform/Threads/Log.h"

#include <cxxabi.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <typeinfo>

#include "Platform/Threads/Console.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Threads/StackTrace.h"

namespace Platform {

namespace {

struct HookEntry {
    int id;
    Log::Hook hook;
};

struct LogState {
    std::atomic<bool> enabled{true};
    std::atomic<LogType> filter{LogType::Info};
    std::atomic<bool> capture[5] = {true, true, false, false, false};

    std::mutex sinkLock;
    Log::Sink sink;

    std::mutex hookLock;
    std::vector<HookEntry> hooks;
    int nextHookId = 1;
    std::vector<LogMessage> pending;  // waiting for the main thread
    bool delivering = false;          // main thread is inside DeliverPending
};

LogState& State() {
    static LogState s;
    return s;
}

bool Passes(LogType type, LogType filter) {
    if (type == LogType::Error || type == LogType::Exception) return true;
    return static_cast<int>(type) <= static_cast<int>(filter);
}

std::string TypeNameOf(const std::exception& e) {
    const char* raw = typeid(e).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : raw;
}

void AppendNested(const std::exception& e, std::string& stack, int depth) {
    if (depth > 16) return;
    try {
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        stack += "Inner: " + TypeNameOf(inner) + ": " + inner.what() + "\n" + StackTraceOf(inner);
        AppendNested(inner, stack, depth + 1);
    } catch (...) {
    }
}

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Info: return "Info";
        case LogType::Exception: return "Exception";
    }
    return "?";
}

void Log::Info(std::string_view text) { Write(LogType::Info, std::string(text), {}); }
void Log::Warning(std::string_view text) { Write(LogType::Warning, std::string(text), {}); }
void Log::Error(std::string_view text) { Write(LogType::Error, std::string(text), {}); }

void Log::Exception(const std::exception& error) { Exception(error, nullptr); }

void Log::Exception(const std::exception& error, const std::function<std::string(std::string_view)>& filter) {
    std::string stack = StackTraceOf(error);
    AppendNested(error, stack, 0);
    std::string text = TypeNameOf(error) + ": " + error.what();
    if (filter) {
        text = filter(text);
        stack = filter(stack);
    }
    Write(LogType::Exception, std::move(text), std::move(stack));
}

void Log::Assert(bool condition, std::string_view text) {
    if (!condition) Write(LogType::Assert, std::string(text), {});
}

void Log::Write(LogType type, std::string text, std::string stackTrace) {
    auto& s = State();
    if (!s.enabled.load() || !Passes(type, s.filter.load())) return;
    if (stackTrace.empty() && s.capture[static_cast<int>(type)].load()) stackTrace = StackTrace::CurrentText(2);
    LogMessage message{type, std::move(text), std::move(stackTrace)};

    Sink sink;
    {
        std::lock_guard<std::mutex> lock(s.sinkLock);
        sink = s.sink;
    }
    if (sink)
        sink(message);
    else
        ConsoleSink(message);

    bool deliverNow = false;
    {
        std::lock_guard<std::mutex> lock(s.hookLock);
        if (s.hooks.empty()) return;
        s.pending.push_back(std::move(message));
        deliverNow = !s.delivering && MainThreadQueue::IsMainThread();
    }
    if (deliverNow) DeliverPending();
}

void Log::ConsoleSink(const LogMessage& message) {
    std::string out = message.text;
    out += '\n';
    if (message.type != LogType::Info && message.type != LogType::Warning) out += message.stackTrace;
    Console::Write(out);
}

void Log::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Log::IsEnabled() { return State().enabled; }
void Log::SetFilter(LogType filter) { State().filter = filter; }
LogType Log::Filter() { return State().filter; }
void Log::SetCaptureStack(LogType type, bool capture) { State().capture[static_cast<int>(type)] = capture; }

Log::Sink Log::SetSink(Sink sink) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.sinkLock);
    Sink previous = std::move(s.sink);
    s.sink = std::move(sink);
    return previous;
}

int Log::AddHook(Hook hook) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.hookLock);
    int id = s.nextHookId++;
    s.hooks.push_back({id, std::move(hook)});
    return id;
}

void Log::RemoveHook(int id) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.hookLock);
    std::erase_if(s.hooks, [id](const HookEntry& h) { return h.id == id; });
}

void Log::DeliverPending() {
    auto& s = State();
    {
        std::lock_guard<std::mutex> lock(s.hookLock);
        if (s.delivering) return;  // a hook that logs: the outer loop delivers it
        s.delivering = true;
    }
    for (;;) {
        std::vector<LogMessage> batch;
        std::vector<HookEntry> hooks;
        {
            std::lock_guard<std::mutex> lock(s.hookLock);
            if (s.pending.empty()) {
                s.delivering = false;
                return;
            }
            batch.swap(s.pending);
            hooks = s.hooks;
        }
        for (const auto& message : batch) {
            for (const auto& h : hooks) {
                try {
                    h.hook(message);
                } catch (...) {
                }
            }
        }
    }
}

void Log::Reset() {
    auto& s = State();
    s.enabled = true;
    s.filter = LogType::Info;
    const bool defaults[5] = {true, true, false, false, false};
    for (int i = 0; i < 5; ++i) s.capture[i] = defaults[i];
    std::lock_guard<std::mutex> lock(s.hookLock);
    s.hooks.clear();
    s.pending.clear();
}

LogCapture::LogCapture(bool passThrough) : shared_(std::make_shared<Shared>()) {
    shared_->passThrough = passThrough;
    std::lock_guard<std::mutex> lock(shared_->lock);  // the sink may fire before `previous` is set
    shared_->previous = Log::SetSink([s = shared_](const LogMessage& m) {
        Log::Sink forward;
        {
            std::lock_guard<std::mutex> lock(s->lock);
            s->messages.push_back(m);
            if (s->passThrough) forward = s->previous;
        }
        if (!s->passThrough) return;
        if (forward)
            forward(m);
        else
            Log::ConsoleSink(m);
    });
}

LogCapture::~LogCapture() {
    Log::Sink previous;
    {
        std::lock_guard<std::mutex> lock(shared_->lock);
        previous = shared_->previous;
    }
    Log::SetSink(std::move(previous));
}

std::vector<LogMessage> LogCapture::Messages() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    return shared_->messages;
}

std::vector<std::string> LogCapture::Texts() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    std::vector<std::string> out;
    for (const auto& m : shared_->messages) out.push_back(m.text);
    return out;
}

bool LogCapture::Contains(std::string_view part) const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    for (const auto& m : shared_->messages)
        if (m.text.find(part) != std::string::npos) return true;
    return false;
}

size_t LogCapture::Count(LogType type) const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    size_t n = 0;
    for (const auto& m : shared_->messages) n += m.type == type;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(shared_->lock);
    shared_->messages.clear();
}

}  // namespace Platform
