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
#include <vector>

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

    // Redaction of secrets and personal fields. A key is sensitive when it ends, without regard to
    // case and to the separators "_", "-", "." and blanks, in one of the suffixes of the setting
    // (or is the plural of such a key). The setting starts with DefaultSensitiveKeySuffixes();
    // the deployment record can add to it (VornConfig).
    static bool IsSensitiveKey(std::string_view key);
    static const std::vector<std::string>& DefaultSensitiveKeySuffixes();
    static std::vector<std::string> SensitiveKeySuffixes();
    static void SetSensitiveKeySuffixes(const std::vector<std::string>& suffixes);
    static void AddSensitiveKeySuffixes(const std::vector<std::string>& suffixes);
    // A copy with the value of every sensitive key (at any depth, [key, value] pairs and texts
    // inside strings included) replaced by "***". Values nested deeper than kMaxRedactDepth
    // levels become "***" whole (the top value is level 1).
    static constexpr int kMaxRedactDepth = 64;
    static Platform::Json Redact(const Platform::Json& value);
    // Any text, whole or cut off, with the value of every sensitive key replaced: JSON members
    // (also of JSON texts nested in strings, and after text before them), [key, value] pairs,
    // query and form pairs "k=v" (keys percent-escaped or not), "Key: value" header lines, the
    // credential after an auth scheme ("Authorization: Bearer S1" anywhere, "Bearer S1" alone),
    // and a parser's echo of its input (WithoutParserEcho). Other text is kept as it is.
    // The echo of the raw input in a parser's error text (the JSON parser's "last read: '...'")
    // replaced by "***"; RedactText does this first.
    static std::string WithoutParserEcho(std::string_view text);
    static std::string RedactText(std::string_view text);
    // The values RedactText takes out of `text` (of at least kMinQuotedSecret characters), and
    // the redaction of a text that may quote them without their keys (the error text of a parse
    // of `text`): each of them is replaced wherever it appears.
    static constexpr size_t kMinQuotedSecret = 4;
    static std::vector<std::string> SecretsIn(std::string_view text);
    static std::string RedactText(std::string_view text, const std::vector<std::string>& secrets);

    static constexpr std::string_view REDACTED = "***";

private:
    template <typename U>
    static constexpr bool IsText = std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view> ||
                                   std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
                                   (std::is_array_v<U> && std::is_same_v<std::remove_extent_t<U>, char>);
    static void WriteText(LogType type, std::string_view message);
};

}  // namespace VornSpace
