#pragma once
// The second static logger: the same four level bits and prefixes as the core's, but values
// joined by commas, caller stack lines only on request (IS_TRACE), chains of inner errors, and
// a default rich-text sink installed by itself on first use.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Text/ToText.h"
#include "Platform/Threads/StackTrace.h"

namespace Tovrin::Log {

// A sink: receives each finished text, level prefix included; it may span several lines.
class ILogger {
public:
    virtual ~ILogger() = default;
    virtual void Debug(const std::string& message) = 0;
    virtual void Info(const std::string& message) = 0;
    virtual void Warning(const std::string& message) = 0;
    virtual void Error(const std::string& message) = 0;
};

// A failed Assert while IS_ASSERT_EXCEPTION is set.
class ApplicationException : public std::runtime_error, public Platform::TracedError {
public:
    explicit ApplicationException(const std::string& message) : std::runtime_error(message) {}
};

namespace detail {
template <typename T>
inline constexpr bool IsError = std::is_base_of_v<std::exception, std::remove_cvref_t<T>>;
}  // namespace detail

template <typename... A>
concept NoErrors = (!detail::IsError<A> && ...);

class Log {
public:
    enum class LogLevel : uint32_t {
        Off = 0,
        Error = 8,
        Warning = 12,
        Info = 14,
        Debug = 15,
        All = 0xFFFFFFFF,
    };

    static constexpr uint32_t levelMaskDebug = 1;
    static constexpr uint32_t levelMaskInfo = 2;
    static constexpr uint32_t levelMaskWarning = 4;
    static constexpr uint32_t levelMaskError = 8;

    // Every line is written until someone lowers it.
    static inline std::atomic<LogLevel> LEVEL{LogLevel::All};
    static inline std::atomic<bool> IS_TRACE{false};
    static inline std::atomic<bool> IS_ASSERT_EXCEPTION{false};

    static std::shared_ptr<ILogger> LOGGER();
    // None clears; a sink of the same class as the installed one keeps the installed one.
    static void Init(std::shared_ptr<ILogger> logger);
    // Installs a RichTextLogger when no sink is installed.
    static void InitConsoleLogger();

    template <typename T = std::nullptr_t>
    static void Assert(bool b, const T& info = nullptr) {
        if (b) return;
        if (IS_ASSERT_EXCEPTION.load()) throw ApplicationException(Platform::ToText(info));
        Error(Platform::ToText(info));
    }

    static bool IsDebug() { return Has(levelMaskDebug); }
    static bool IsInfo() { return Has(levelMaskInfo); }
    static bool IsWarning() { return Has(levelMaskWarning); }
    static bool IsError() { return Has(levelMaskError); }
    static bool IsDebug(LogLevel lv) { return Has(lv, levelMaskDebug); }
    static bool IsInfo(LogLevel lv) { return Has(lv, levelMaskInfo); }
    static bool IsWarning(LogLevel lv) { return Has(lv, levelMaskWarning); }
    static bool IsError(LogLevel lv) { return Has(lv, levelMaskError); }

    template <typename... A>
        requires NoErrors<A...>
    static void Debug(const A&... values) {
        if (auto sink = Ready(levelMaskDebug)) sink->Debug("Debug:" + HandleMessage(values...));
    }
    template <typename... A>
        requires NoErrors<A...>
    static void Info(const A&... values) {
        if (auto sink = Ready(levelMaskInfo)) sink->Info("Info:" + HandleMessage(values...));
    }
    template <typename... A>
        requires NoErrors<A...>
    static void Warning(const A&... values) {
        if (auto sink = Ready(levelMaskWarning)) sink->Warning("Waining:" + HandleMessage(values...));
    }
    template <typename... A>
        requires NoErrors<A...>
    static void Warning(const std::exception& error, const A&... values) {
        if (auto sink = Ready(levelMaskWarning)) sink->Warning("Waining:" + HandleError(error, values...));
    }
    template <typename... A>
        requires NoErrors<A...>
    static void Error(const A&... values) {
        if (auto sink = Ready(levelMaskError)) sink->Error("Error:" + HandleMessage(values...));
    }
    template <typename... A>
        requires NoErrors<A...>
    static void Error(const std::exception& error, const A&... values) {
        if (auto sink = Ready(levelMaskError)) sink->Error("Error:" + HandleError(error, values...));
    }
    template <typename V>
        requires NoErrors<V>
    static void Error(const V& value, const std::exception& error) {
        if (auto sink = Ready(levelMaskError)) sink->Error("Error:" + HandleError(error, value));
    }

    // The caller's stack as the value form prints it under IS_TRACE.
    static std::string StackLines();

private:
    static bool Has(uint32_t bit) { return (static_cast<uint32_t>(LEVEL.load(std::memory_order_relaxed)) & bit) != 0; }
    static bool Has(LogLevel lv, uint32_t bit) { return (static_cast<uint32_t>(lv) & bit) != 0 && Has(bit); }
    // The level test first; then a sink is made sure of.
    static std::shared_ptr<ILogger> Ready(uint32_t bit) {
        if (!Has(bit)) return nullptr;
        InitConsoleLogger();
        return LOGGER();
    }

    template <typename... A>
    static std::string Join(const A&... values) {
        std::string text;
        bool first = true;
        ((text.append(first ? "" : ","), text.append(Platform::ToText(values)), first = false), ...);
        return text;
    }
    // The builders carry the name the stack lines leave out.
    template <typename... A>
    static std::string HandleMessage(const A&... values) {
        std::string text = Join(values...);
        if (IS_TRACE.load(std::memory_order_relaxed)) text += "\n" + StackLines();
        return text;
    }
    template <typename... A>
    static std::string HandleError(const std::exception& error, const A&... values) {
        return Join(values...) + "\n" + ErrorText(error);
    }
    static std::string ErrorText(const std::exception& error);
};

// Level fields of records and scene files name it by member ("Debug") or number; a set of bits.
ORVANE_REFLECT_ENUM(Log::LogLevel) {
    b.Flags();
    b.Member("Off", Log::LogLevel::Off).Member("Error", Log::LogLevel::Error).Member("Warning", Log::LogLevel::Warning);
    b.Member("Info", Log::LogLevel::Info).Member("Debug", Log::LogLevel::Debug).Member("All", Log::LogLevel::All);
}

}  // namespace Tovrin::Log
