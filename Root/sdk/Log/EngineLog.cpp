#include "Root/sdk/Log/EngineLog.h"

#include <iostream>
#include <memory>
#include <mutex>

namespace VornSpace {
namespace {

std::mutex sinkLock;
std::shared_ptr<EngineLog::Sink> sink;

void DefaultWrite(EngineLog::Channel channel, const std::string& text) {
    std::ostream& out = channel == EngineLog::Channel::Info ? std::cout : std::cerr;
    out << text;
    if (text.empty() || text.back() != '\n') out << '\n';
    out.flush();
}

}  // namespace

void EngineLog::Write(Channel channel, const std::string& text) {
    std::shared_ptr<Sink> current;
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        current = sink;
    }
    if (current)
        (*current)(channel, text);
    else
        DefaultWrite(channel, text);
}

void EngineLog::SetSink(Sink replacement) {
    std::lock_guard<std::mutex> guard(sinkLock);
    sink = replacement ? std::make_shared<Sink>(std::move(replacement)) : nullptr;
}

}  // namespace VornSpace
