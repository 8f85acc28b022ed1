#pragma once
// The platform log: the channel every logger of the system ends in.
//
// A message goes at once to the sink (the console by default), from whatever thread wrote it.
// Hooks see every message too, but always on the main thread and in writing order: a message
// written elsewhere waits until the frame loop calls DeliverPending (once per frame).
#include <cstddef>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class LogType { Error, Assert, Warning, Info, Exception };

const char* LogTypeName(LogType type);

struct LogMessage {
    LogType type = LogType::Info;
    std::string text;
    std::string stackTrace;  // "at Type.Method( in file:line)\n" lines; may be empty
};

class Log {
public:
    using Sink = std::function<void(const LogMessage&)>;
    using Hook = std::function<void(const LogMessage&)>;

    static void Info(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    // "<type>: <message>", with the stack text the error carries (nested errors follow).
    static void Exception(const std::exception& error);
    // The same with the text and the stack text passed through `filter` first (to take secrets
    // out of messages that quote outside data).
    static void Exception(const std::exception& error, const std::function<std::string(std::string_view)>& filter);
    // Writes an Assert message when the condition is false.
    static void Assert(bool condition, std::string_view text);
    static void Write(LogType type, std::string text, std::string stackTrace);

    // The switch: while off nothing reaches the sink or the hooks.
    static void SetEnabled(bool enabled);
    static bool IsEnabled();
    // Type filter: Error and Exception always pass; Assert passes from filter Assert on,
    // Warning from Warning, Info only at Info (the default).
    static void SetFilter(LogType filter);
    static LogType Filter();
    // Which types take the writer's stack text (default: Error and Assert; an exception brings
    // its own). Capturing on every info line would cost more than the line.
    static void SetCaptureStack(LogType type, bool capture);

    // Replaces the sink (nullptr restores the console sink); returns the previous one.
    static Sink SetSink(Sink sink);
    // The console: one line per message (an info text without the stack lines the loggers append
    // to it), the stack text only under warnings, errors, asserts and exceptions; colour tags
    // ("<color=#5FA1E3>", "<color=red>", "</color>") as ANSI colours on a terminal, left out
    // otherwise. The hooks and the log file get the message whole.
    static void ConsoleSink(const LogMessage& message);
    static std::string ConsoleText(const LogMessage& message, bool terminal);
    // The rich-text colour tags of `text` as ANSI colour sequences (terminal) or taken out.
    static std::string RenderColourTags(std::string_view text, bool terminal);

    // Every message that passes the switch and the filter, whatever the sink, also goes whole
    // (text, then its stack text, tags kept) to this file, which is truncated first; a message
    // of another type than Info starts with its type ("[Error] "). An empty path closes it.
    // False when the file cannot be opened.
    static bool SetLogFile(const std::string& path);

    // Hooks run in the order they were added. A hook that throws is skipped for that message.
    static int AddHook(Hook hook);
    static void RemoveHook(int id);
    // Runs the hooks over messages written off the main thread. Main thread only.
    static void DeliverPending();
    // Restores the defaults and drops hooks and pending messages (test isolation).
    static void Reset();
};

// Records every message that reaches the sink while it lives (and keeps them off the console).
class LogCapture {
public:
    explicit LogCapture(bool passThrough = false);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogMessage> Messages() const;
    std::vector<std::string> Texts() const;
    bool Contains(std::string_view part) const;
    size_t Count(LogType type) const;
    void Clear();

private:
    // Shared with the installed sink, so a writer still holding it after the capture ends is safe.
    struct Shared {
        std::mutex lock;
        std::vector<LogMessage> messages;
        Log::Sink previous;
        bool passThrough = false;
    };
    std::shared_ptr<Shared> shared_;
};

}  // namespace Platform
