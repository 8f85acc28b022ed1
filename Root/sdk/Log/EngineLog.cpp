/*
 * Sends log lines and exceptions to the installed sink, or to the platform log when there is none.
 * SetSink swaps the sink under sinkLock; the writers copy the pointer under that lock and call it
 * after release.
 */
#include "Root/sdk/Log/EngineLog.h"

#include <memory>
#include <mutex>

#include "Platform/Threads/Log.h"
#include "Platform/Threads/StackTrace.h"

namespace VornSpace {
namespace {

std::mutex sinkLock;
std::shared_ptr<EngineLog::Sink> sink;

void DefaultWrite(EngineLog::Channel channel, const std::string& text) {
    switch (channel) {
        case EngineLog::Channel::Info: Platform::Log::Info(text); break;
        case EngineLog::Channel::Warning: Platform::Log::Warning(text); break;
        case EngineLog::Channel::Error: Platform::Log::Error(text); break;
    }
}

}  // namespace

void EngineLog::Write(Channel channel, const std::string& text) {
    std::shared_ptr<Sink> current;
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        // The copy keeps the sink alive if SetSink replaces it during the call, and a sink may
        // itself log without deadlock.
        current = sink;
    }
    if (current)
        (*current)(channel, text);
    else
        DefaultWrite(channel, text);
}

void EngineLog::Exception(const std::exception& error) { Exception(error, nullptr); }

void EngineLog::Exception(const std::exception& error, const std::function<std::string(std::string_view)>& filter) {
    std::shared_ptr<Sink> current;
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        current = sink;
    }
    if (!current) {
        Platform::Log::Exception(error, filter);
        return;
    }
    // Joined first, so the filter sees message and stack as one text.
    std::string text = Platform::MessageOf(error) + "\n" + Platform::StackTraceOf(error);
    (*current)(Channel::Error, filter ? filter(text) : text);
}

void EngineLog::SetSink(Sink replacement) {
    std::lock_guard<std::mutex> guard(sinkLock);
    // Calling an empty std::function throws, so it is stored as a null pointer, which selects the
    // platform log.
    sink = replacement ? std::make_shared<Sink>(std::move(replacement)) : nullptr;
}

}  // namespace VornSpace
