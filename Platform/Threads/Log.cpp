/*
 * Takes log messages from any thread and passes each through a level filter, an optional log file,
 * one sink and a set of hooks. Log::Write does the first three on the calling thread, then queues
 * the message for the hooks, which DeliverPending runs. Sinks and hooks are called with no lock of
 * the log state held, so they may log themselves. The console text is built here too, with colour
 * tags turned into ANSI sequences or removed. LogCapture swaps in a sink that records messages.
 */
#include "Platform/Threads/Log.h"

#include <cxxabi.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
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

// Process-wide state. Each mutex guards the fields below it, and no function here holds two of
// them at once, so they need no locking order.
struct LogState {
    std::atomic<bool> enabled{true};
    std::atomic<LogType> filter{LogType::Info};
    // Indexed by the numeric value of LogType. Reset repeats these defaults, so change both
    // together.
    std::atomic<bool> capture[5] = {true, true, false, false, false};

    std::mutex sinkLock;
    Log::Sink sink;

    std::mutex fileLock;
    std::unique_ptr<std::ofstream> file;

    std::mutex hookLock;
    std::vector<HookEntry> hooks;
    int nextHookId = 1;
    std::vector<LogMessage> pending;  // waiting for the main thread
    bool delivering = false;          // main thread is inside DeliverPending
};

// Built on first use, which lets other static objects log during their own construction.
LogState& State() {
    static LogState s;
    return s;
}

// Errors and exceptions pass whatever the filter; other types pass when their number is not above
// the filter's, so the order of the enum matters.
bool Passes(LogType type, LogType filter) {
    if (type == LogType::Error || type == LogType::Exception) return true;
    return static_cast<int>(type) <= static_cast<int>(filter);
}

std::string TypeNameOf(const std::exception& e) {
    // typeid on a reference gives the dynamic type, so the name is that of the exception thrown,
    // not std::exception.
    const char* raw = typeid(e).name();
    int status = 0;
    // The demangler allocates with malloc, hence free as the deleter.
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(raw, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? demangled.get() : raw;
}

void AppendNested(const std::exception& e, std::string& stack, int depth) {
    // Bounds the recursion on long chains: depths 0 to 16 are handled, so at most 17 inner
    // exceptions are listed.
    if (depth > 16) return;
    try {
        // This throws when e carries a nested exception and otherwise just returns, which ends the
        // chain. An inner one not derived from std::exception ends it too.
        std::rethrow_if_nested(e);
    } catch (const std::exception& inner) {
        stack += "Inner: " + TypeNameOf(inner) + ": " + inner.what() + "\n" + StackTraceOf(inner);
        AppendNested(inner, stack, depth + 1);
    } catch (...) {
    }
}

// A line of the stack text form: "at Type.Method( in file:line)".
bool IsFrameLine(std::string_view line) {
    return line.starts_with("at ") && line.ends_with(")") && line.find("( in ") != std::string_view::npos;
}

// The lines of `text` without their line breaks (a last empty line left out).
std::vector<std::string_view> LinesOf(std::string_view text) {
    // The lines are views into text and must not outlive it.
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        size_t end = text.find('\n');
        // On the last line end is npos, and substr then takes all that is left.
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (end == std::string_view::npos) break;
        text.remove_prefix(end + 1);
    }
    return lines;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The ANSI sequence of a colour value: "#RGB", "#RRGGBB", "#RRGGBBAA" or a rich-text colour name;
// empty for anything else.
std::string AnsiColour(std::string_view value) {
    static const struct {
        std::string_view name, hex;
    } kNames[] = {{"black", "000000"},  {"white", "FFFFFF"},   {"red", "FF0000"},    {"green", "00FF00"},
                  {"blue", "0000FF"},   {"yellow", "FFFF00"},  {"cyan", "00FFFF"},   {"magenta", "FF00FF"},
                  {"grey", "808080"},   {"gray", "808080"},    {"orange", "FFA500"}, {"purple", "800080"},
                  {"brown", "A52A2A"},  {"lime", "00FF00"},    {"aqua", "00FFFF"},   {"silver", "C0C0C0"},
                  {"navy", "000080"},   {"teal", "008080"},    {"olive", "808000"},  {"maroon", "800000"}};
    // Quotes are dropped when the same mark stands at both ends, so "red" in quotes equals red.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    std::string hex;
    if (value.starts_with("#")) {
        hex = value.substr(1);
        // Each digit is doubled: "F80" becomes "FF8800". A fourth digit, the alpha, is dropped.
        if (hex.size() == 3 || hex.size() == 4) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
    } else {
        // The value is lowered before comparing, so the names in the table must stay in lower
        // case.
        for (const auto& n : kNames)
            if (value.size() == n.name.size() &&
                std::equal(value.begin(), value.end(), n.name.begin(), [](char a, char b) { return std::tolower(a) == b; }))
                hex = n.hex;
    }
    // An unknown name left hex empty and ends here.
    if (hex.size() != 6 && hex.size() != 8) return {};
    int rgb[3];
    for (int i = 0; i < 3; ++i) {
        int hi = HexDigit(hex[2 * i]), lo = HexDigit(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return {};
        rgb[i] = hi * 16 + lo;
    }
    // Alpha digits must be valid hexadecimal, though their value is not used.
    if (hex.size() == 8 && (HexDigit(hex[6]) < 0 || HexDigit(hex[7]) < 0)) return {};
    // A 24-bit foreground colour: "#FF8000" gives the numbers 255, 128 and 0.
    return "\x1b[38;2;" + std::to_string(rgb[0]) + ";" + std::to_string(rgb[1]) + ";" + std::to_string(rgb[2]) + "m";
}

constexpr std::string_view kAnsiReset = "\x1b[0m";

}  // namespace

const char* LogTypeName(LogType type) {
    switch (type) {
        case LogType::Error: return "Error";
        case LogType::Assert: return "Assert";
        case LogType::Warning: return "Warning";
        case LogType::Info: return "Info";
        case LogType::Exception: return "Exception";
    }
    // Reached for a value outside the enum. The switch has no default, so compilers can warn when
    // an enumerator is added.
    return "?";
}

void Log::Info(std::string_view text) { Write(LogType::Info, std::string(text), {}); }
void Log::Warning(std::string_view text) { Write(LogType::Warning, std::string(text), {}); }
void Log::Error(std::string_view text) { Write(LogType::Error, std::string(text), {}); }

void Log::Exception(const std::exception& error) { Exception(error, nullptr); }

void Log::Exception(const std::exception& error, const std::function<std::string(std::string_view)>& filter) {
    std::string stack = StackTraceOf(error);
    // Inner exceptions are added before the filter runs, so it sees their text as well.
    AppendNested(error, stack, 0);
    std::string text = TypeNameOf(error) + ": " + error.what();
    // An empty function, as the one-argument overload passes, means no filtering.
    if (filter) {
        text = filter(text);
        stack = filter(stack);
    }
    Write(LogType::Exception, std::move(text), std::move(stack));
}

void Log::Assert(bool condition, std::string_view text) {
    if (!condition) Write(LogType::Assert, std::string(text), {});
}

// The order is file, sink, hooks. The message is moved into the hook queue last because the first
// two still read it.
void Log::Write(LogType type, std::string text, std::string stackTrace) {
    auto& s = State();
    // Tested first, so a suppressed message costs no stack walk.
    if (!s.enabled.load() || !Passes(type, s.filter.load())) return;
    // A stack given by the caller is kept; one is captured just when none came and the type asks
    // for it.
    if (stackTrace.empty() && s.capture[static_cast<int>(type)].load()) stackTrace = StackTrace::CurrentText(2);
    LogMessage message{type, std::move(text), std::move(stackTrace)};

    {
        // Held for the whole message, so the text and stack of two threads do not mix in the file.
        std::lock_guard<std::mutex> lock(s.fileLock);
        if (s.file) {
            // Info lines carry no tag; a warning begins with "[Warning] ".
            if (message.type != LogType::Info) *s.file << '[' << LogTypeName(message.type) << "] ";
            *s.file << message.text;
            if (message.text.empty() || message.text.back() != '\n') *s.file << '\n';
            *s.file << message.stackTrace;
            if (!message.stackTrace.empty() && message.stackTrace.back() != '\n') *s.file << '\n';
            // Flushed per message, so what was logged has left the stream's buffer if the process
            // then dies.
            s.file->flush();
        }
    }

    Sink sink;
    {
        std::lock_guard<std::mutex> lock(s.sinkLock);
        // The sink is copied and called after unlocking, so it may log or call SetSink. A sink
        // just replaced can therefore still receive a message already on its way.
        sink = s.sink;
    }
    if (sink)
        sink(message);
    else
        ConsoleSink(message);

    bool deliverNow = false;
    {
        std::lock_guard<std::mutex> lock(s.hookLock);
        // With no hooks nothing is queued, so the queue does not grow unread.
        if (s.hooks.empty()) return;
        s.pending.push_back(std::move(message));
        // Other threads leave their message in the queue. During a delivery the running loop picks
        // it up.
        deliverNow = !s.delivering && MainThreadQueue::IsMainThread();
    }
    // Called after the block because DeliverPending takes hookLock itself.
    if (deliverNow) DeliverPending();
}

void Log::ConsoleSink(const LogMessage& message) { Console::Write(ConsoleText(message, Console::IsTerminal())); }

// Info messages are squeezed into one line without their stack; other types keep their line breaks
// and are followed by the stack trace.
std::string Log::ConsoleText(const LogMessage& message, bool terminal) {
    std::string out;
    if (message.type == LogType::Info) {
        // The loggers append their caller's stack to the text: the console keeps the message.
        for (std::string_view line : LinesOf(message.text)) {
            // Blank lines and stack frames are skipped: "a", "b" and "at T.M( in f:3)" on three
            // lines print as "a b".
            if (IsFrameLine(line) || line.find_first_not_of(" \t") == std::string_view::npos) continue;
            if (!out.empty()) out += ' ';
            out += line;
        }
        // Rendered after joining, so a colour that spans several lines is handled as one run.
        out = RenderColourTags(out, terminal);
        out += '\n';
        return out;
    }
    // Trailing breaks go, so the stack starts directly on the next line.
    std::string_view text = message.text;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
    out = RenderColourTags(text, terminal);
    out += '\n';
    out += message.stackTrace;
    if (!message.stackTrace.empty() && message.stackTrace.back() != '\n') out += '\n';
    return out;
}

// Scans once, keeping a stack of open colours. Without a terminal the same tags are recognised and
// removed, but no sequence is written.
std::string Log::RenderColourTags(std::string_view text, bool terminal) {
    std::string out;
    out.reserve(text.size());
    std::vector<std::string> open;  // the colours in force, innermost last
    // A line break ends the colours on it (a terminal keeps them otherwise); the next line
    // takes them up again.
    auto endLine = [&] {
        if (terminal && !open.empty()) out += kAnsiReset;
    };
    for (size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n') {
            endLine();
            out += c;
            ++i;
            if (terminal && !open.empty()) out += open.back();
            continue;
        }
        if (c == '<') {
            std::string_view rest = text.substr(i);
            if (rest.starts_with("</color>")) {
                // A closing tag with nothing open is removed from the text without further effect.
                if (!open.empty()) {
                    open.pop_back();
                    // ANSI has no "previous colour", so the outer one is set again: closing blue
                    // inside red writes a reset and then red.
                    if (terminal) out += open.empty() ? std::string(kAnsiReset) : std::string(kAnsiReset) + open.back();
                }
                i += 8;
                continue;
            }
            if (rest.starts_with("<color=")) {
                size_t close = rest.find('>');
                size_t lineEnd = rest.find('\n');
                // The tag must end on its own line, otherwise the "<" is printed as text. With no
                // line break lineEnd is npos, the largest value, so the comparison still holds.
                if (close != std::string_view::npos && close < lineEnd) {
                    // 7 is the length of "<color=", so this is the part between "=" and ">".
                    std::string colour = AnsiColour(rest.substr(7, close - 7));
                    // An unknown colour keeps the one in force, so its closing tag still pairs.
                    if (colour.empty()) colour = open.empty() ? std::string(kAnsiReset) : open.back();
                    open.push_back(colour);
                    if (terminal) out += colour;
                    i += close + 1;
                    continue;
                }
            }
        }
        out += c;
        ++i;
    }
    endLine();
    return out;
}

// An empty path turns the file off and returns true. If opening fails, the result is false and any
// earlier log file is closed as well.
bool Log::SetLogFile(const std::string& path) {
    auto& s = State();
    std::unique_ptr<std::ofstream> file;
    if (!path.empty()) {
        // Opened before the lock is taken, so logging threads do not wait for the file system.
        file = std::make_unique<std::ofstream>(path, std::ios::binary | std::ios::trunc);
        if (!*file) file.reset();
    }
    std::lock_guard<std::mutex> lock(s.fileLock);
    s.file = std::move(file);
    return path.empty() || s.file != nullptr;
}

void Log::SetEnabled(bool enabled) { State().enabled = enabled; }
bool Log::IsEnabled() { return State().enabled; }
void Log::SetFilter(LogType filter) { State().filter = filter; }
LogType Log::Filter() { return State().filter; }
void Log::SetCaptureStack(LogType type, bool capture) { State().capture[static_cast<int>(type)] = capture; }

// Returns the old sink so the caller can put it back; an empty sink means the console.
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
    // Ids keep counting up, even across Reset, so an old id does not match a later hook.
    int id = s.nextHookId++;
    s.hooks.push_back({id, std::move(hook)});
    return id;
}

// An unknown id does nothing. A batch being delivered uses its own copy of the list, so a removed
// hook may still be called for it.
void Log::RemoveHook(int id) {
    auto& s = State();
    std::lock_guard<std::mutex> lock(s.hookLock);
    std::erase_if(s.hooks, [id](const HookEntry& h) { return h.id == id; });
}

// Empties the queue in rounds: each takes all waiting messages and a copy of the hooks, then calls
// them unlocked. Messages logged by a hook form the next round, so a hook that logs on every call
// would keep this loop going.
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
                // Cleared under the same lock that found the queue empty; otherwise a message
                // added in between would see a delivery running and be left waiting.
                s.delivering = false;
                return;
            }
            batch.swap(s.pending);
            hooks = s.hooks;
        }
        for (const auto& message : batch) {
            for (const auto& h : hooks) {
                // An escaping exception would leave delivering set, and every later call would
                // return at once.
                try {
                    h.hook(message);
                } catch (...) {
                }
            }
        }
    }
}

// Restores the flags and drops hooks and waiting messages; the sink and the log file stay as they
// are.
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

// The sink holds its own reference to the shared state, so a call still running on another thread
// keeps it alive after the capture is gone.
LogCapture::LogCapture(bool passThrough) : shared_(std::make_shared<Shared>()) {
    shared_->passThrough = passThrough;
    std::lock_guard<std::mutex> lock(shared_->lock);  // the sink may fire before `previous` is set
    // Holding the capture's lock here cannot deadlock with Write, which releases sinkLock before
    // calling a sink.
    shared_->previous = Log::SetSink([s = shared_](const LogMessage& m) {
        Log::Sink forward;
        {
            std::lock_guard<std::mutex> lock(s->lock);
            s->messages.push_back(m);
            // Copied under the lock and called after it, so the earlier sink may log again without
            // blocking on this capture.
            if (s->passThrough) forward = s->previous;
        }
        if (!s->passThrough) return;
        // An empty earlier sink stands for the console.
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
        // Copied, not moved, because a sink call still running may yet read it. Nested captures
        // must be destroyed in reverse order, or an ended one's sink is installed again.
        previous = shared_->previous;
    }
    Log::SetSink(std::move(previous));
}

std::vector<LogMessage> LogCapture::Messages() const {
    std::lock_guard<std::mutex> lock(shared_->lock);
    // A copy, so the caller can read it while logging goes on.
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
    // The comparison adds 1 for a match and 0 otherwise.
    for (const auto& m : shared_->messages) n += m.type == type;
    return n;
}

void LogCapture::Clear() {
    std::lock_guard<std::mutex> lock(shared_->lock);
    shared_->messages.clear();
}

}  // namespace Platform
