#pragma once
// The SDK layer's own logger. A line is "VornSDKLog:[yyyy-MM-dd HH:mm:ss] message\r\n" in local
// time, built and written under one lock so lines of worker threads never interleave. Errors are
// always written; the other levels only while `enable` is on. A message that is not text goes to
// the plain info channel unchanged, whatever its level.
//
// Nothing secret may reach a line: pass any map, body or query through Redact/RedactText first.
#include <atomic>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "Platform/Reflect/Json.h"
#include "Platform/Text/ToText.h"
#include "Root/sdk/Log/EngineLog.h"

namespace VornSpace {

class Log {
public:
    enum class LogType { Info = 0, Trace = 1, Warn = 2, Error = 3, Fatal = 4 };

    static constexpr std::string_view VORN_SDK_TAG = "VornSDKLog:";
    static inline std::mutex lockObj;
    // Switch for every level but Error; on at load.
    static inline std::atomic<bool> enable{true};

    static void EnableLog(bool on) { enable = on; }

    template <typename T> static void i(const T& message) { Write(LogType::Info, message); }
    template <typename T> static void t(const T& message) { Write(LogType::Trace, message); }
    template <typename T> static void w(const T& message) { Write(LogType::Warn, message); }
    template <typename T> static void e(const T& message) { Write(LogType::Error, message); }
    template <typename T> static void f(const T& message) { Write(LogType::Fatal, message); }

    template <typename T>
    static void Write(LogType type, const T& message) {
        if (type != LogType::Error && !enable) return;
        using U = std::remove_cvref_t<T>;
        if constexpr (std::is_same_v<U, std::nullptr_t>) {
            return;  // a null message writes nothing
        } else if constexpr (std::is_same_v<U, std::optional<std::string>>) {
            if (message) WriteText(type, *message);
        } else if constexpr (std::is_pointer_v<U> && IsText<U>) {
            if (message) WriteText(type, std::string_view(message));
        } else if constexpr (IsText<U>) {
            WriteText(type, std::string_view(message));
        } else {
            EngineLog::Info(Platform::ToText(message));
        }
    }

    // The tagged line for a text message, without the channel: what WriteText hands on.
    static std::string FormatLine(std::string_view message);

    // Redaction of secrets and personal fields. Keys are matched without regard to case:
    // tokens, passwords, signatures, names and identity-card numbers, phone numbers.
    static bool IsSensitiveKey(std::string_view key);
    // A copy with the value of every sensitive key (at any depth) replaced by "***".
    static Platform::Json Redact(const Platform::Json& value);
    // A body as text: JSON is redacted as above; a query or form body "k=v&k2=v2" (optionally
    // behind "...?") gets the values of sensitive keys replaced; any other text is kept.
    static std::string RedactText(std::string_view text);

    static constexpr std::string_view REDACTED = "***";

private:
    template <typename U>
    static constexpr bool IsText = std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                                   std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
                                   (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>);
    static void WriteText(LogType type, std::string_view message);
};

}  // namespace VornSpace
