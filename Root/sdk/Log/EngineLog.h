#pragma once
// The engine log as the SDK layer writes to it: three channels (info, warning, error). Lines go
// to the platform log; a test installs its own sink to read exactly what the SDK wrote.
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace VornSpace {

class EngineLog {
public:
    enum class Channel { Info, Warning, Error };
    using Sink = std::function<void(Channel, const std::string&)>;

    static void Info(const std::string& text) { Write(Channel::Info, text); }
    static void Warning(const std::string& text) { Write(Channel::Warning, text); }
    static void Error(const std::string& text) { Write(Channel::Error, text); }
    static void Write(Channel channel, const std::string& text);
    // An error with the stack text it carries (the platform log's exception form). A test sink
    // receives it on the error channel as "message\nstack".
    static void Exception(const std::exception& error);
    // The same with its texts passed through `filter` first (Log::RedactText for errors that may
    // quote secrets).
    static void Exception(const std::exception& error, const std::function<std::string(std::string_view)>& filter);

    // Replaces where lines go; an empty sink restores the platform log. Safe from any thread.
    static void SetSink(Sink sink);
};

}  // namespace VornSpace
