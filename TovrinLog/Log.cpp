/*
 * Holds the installed sink and builds the two longer texts that the header's log templates add to
 * a line: the caller's stack and the chain of inner errors. A log call whose level bit is set
 * first gets a default sink through InitConsoleLogger if none is there, then takes its own shared
 * reference from LOGGER. A sink replaced meanwhile by another thread therefore lives until that
 * call returns.
 */
#include "TovrinLog/Log.h"

#include <algorithm>
#include <mutex>
#include <string_view>
#include <typeinfo>

#include "TovrinLog/RichTextLogger.h"

namespace Tovrin::Log {

namespace {
// The installed sink under a plain mutex: read only by calls that passed the level test.
class SinkSlot {
public:
    std::shared_ptr<ILogger> load() {
        std::lock_guard<std::mutex> g(m_);
        return p_;
    }
    void store(std::shared_ptr<ILogger> p) {
        std::lock_guard<std::mutex> g(m_);
        // The old sink leaves in the parameter, which outlives the guard, so its destructor runs
        // with the mutex free.
        p_.swap(p);
    }

private:
    std::mutex m_;
    std::shared_ptr<ILogger> p_;
};
SinkSlot& Sink() {
    static SinkSlot sink;
    return sink;
}

constexpr std::string_view kSkippedNames = "HandleMessage,Debug,Info,Warning,Error,";

std::string TraceOf(const std::exception& e) {
    std::string trace = Platform::StackTraceOf(e);
    if (!trace.empty() && trace.back() == '\n') trace.pop_back();
    return trace;
}
}  // namespace

std::shared_ptr<ILogger> Log::LOGGER() { return Sink().load(); }

void Log::Init(std::shared_ptr<ILogger> logger) {
    if (!logger) {
        Sink().store(nullptr);
        return;
    }
    auto current = Sink().load();
    if (current && logger) {
        const auto& was = *current;
        const auto& now = *logger;
        // Compares dynamic types, so a sink derived from the installed one's class still replaces
        // it.
        if (typeid(was) == typeid(now)) return;
    }
    Sink().store(std::move(logger));
}

void Log::InitConsoleLogger() {
    if (!Sink().load()) Init(std::make_shared<RichTextLogger>());
}

std::string Log::StackLines() {
    std::string out;
    for (const auto& f : Platform::StackTrace::Current(1)) {
        if (f.line == 0) continue;
        // A name is skipped when it occurs anywhere in the text: Warn goes too, being part of
        // Warning.
        if (kSkippedNames.find(f.method) != std::string_view::npos) continue;
        if (!f.typeName.empty()) out += "at " + f.typeName + "." + f.method;
        out += "( in " + f.file + ":" + std::to_string(f.line) + ")\n";
    }
    return out;
}

std::string Log::ErrorText(const std::exception& error) {
    std::string text = Platform::MessageOf(error) + "\n" + TraceOf(error) + "\n";
    // Inner errors, chained with std::throw_with_nested, innermost last.
    std::exception_ptr keep;
    const std::exception* current = &error;
    for (int depth = 0; depth < 32; ++depth) {
        auto* nested = dynamic_cast<const std::nested_exception*>(current);
        if (!nested || !nested->nested_ptr()) break;
        // Owns the inner error after its handler ends, because current goes on pointing at it.
        keep = nested->nested_ptr();
        try {
            std::rethrow_exception(keep);
        } catch (const std::exception& inner) {
            text += "\n--- be caused by inner exception ---\n";
            text += Platform::MessageOf(inner) + "\n";
            text += TraceOf(inner) + "\n";
            text += "--- End of inner exception stack trace ---\n";
            current = &inner;
            continue;
        } catch (...) {
        }
        break;
    }
    return text;
}

}  // namespace Tovrin::Log
