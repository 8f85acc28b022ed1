/*
 * Backs the static logger with one process-wide sink slot and the text builders that its templates
 * call. A call that passes the level test fetches the sink through Logger, builds its text, adds
 * either filtered stack lines or an exception's own message and trace, and hands the result to the
 * sink. The slot's mutex guards only the pointer, so a sink that worker threads use must handle
 * concurrent calls itself.
 */
#include "OrvaneEngineCore/Log/Log.h"

#include <algorithm>
#include <mutex>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "Platform/Threads/Console.h"
#include "Platform/Threads/StackTrace.h"

namespace OrvaneEngineCore {

namespace {
// The installed sink under a plain mutex: read only by calls that passed the level test.
class SinkSlot {
public:
    std::shared_ptr<LoggerUtility> load() {
        std::lock_guard<std::mutex> g(m_);
        // Returns a copy of the pointer, so a caller's sink stays alive even if another thread
        // replaces it meanwhile.
        return p_;
    }
    void store(std::shared_ptr<LoggerUtility> p) {
        std::lock_guard<std::mutex> g(m_);
        // After the swap the old sink sits in p. The parameter outlives the guard, so a sink
        // destroyed here runs its destructor with the mutex already released.
        p_.swap(p);
    }

private:
    std::mutex m_;
    std::shared_ptr<LoggerUtility> p_;
};
SinkSlot& Sink() {
    // Built on first use, so logging from another file's static initialiser finds a ready slot.
    static SinkSlot sink;
    return sink;
}

void WriteLine(const std::string& message) { Platform::Console::WriteLine(message); }

constexpr std::string_view kSkippedNames = "HandleMessage,Debug,Info,Warning,Error,";
}  // namespace

void ConsoleLogger::Debug(const std::string& m) { WriteLine(m); }
void ConsoleLogger::Info(const std::string& m) { WriteLine(m); }
void ConsoleLogger::Warning(const std::string& m) { WriteLine(m); }
void ConsoleLogger::Error(const std::string& m) { WriteLine(m); }

void Log::Init(std::shared_ptr<LoggerUtility> logger) { Sink().store(std::move(logger)); }

std::shared_ptr<LoggerUtility> Log::Logger() { return Sink().load(); }

void Log::RaiseAssert(const std::string& message) { throw ApplicationException(message); }

std::string Log::StackLines() {
    auto frames = Platform::StackTrace::Current(1);
    std::erase_if(frames, [](const Platform::StackFrame& f) {
        // This is a substring test over the whole list, so an empty method name matches too and
        // its frame is dropped.
        return kSkippedNames.find(f.method) != std::string_view::npos;
    });
    return Platform::StackTrace::Format(frames);
}

std::string Log::ErrorText(const std::exception& error) {
    // The stack text's lines end in "\n"; the form wants the text itself, then one line break.
    std::string trace = Platform::StackTraceOf(error);
    // The empty test must come first, because back() on an empty string is undefined.
    if (!trace.empty() && trace.back() == '\n') trace.pop_back();
    return Platform::MessageOf(error) + "\n" + trace + "\n";
}

}  // namespace OrvaneEngineCore
