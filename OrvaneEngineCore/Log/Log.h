#pragma once
// The core's static logger: four level bits in one field and one pluggable sink. A call whose
// bit is clear, or that finds no sink, returns before any argument is turned into text.
#include <atomic>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>
#include <type_traits>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Text/ToText.h"

namespace OrvaneEngineCore {

// A sink: receives each finished text, level prefix included; it may span several lines.
class LoggerUtility {
public:
    virtual ~LoggerUtility() = default;
    virtual void Debug(const std::string& message) = 0;
    virtual void Info(const std::string& message) = 0;
    virtual void Warning(const std::string& message) = 0;
    virtual void Error(const std::string& message) = 0;
};

// Writes each text and a line break to standard output.
class ConsoleLogger : public LoggerUtility {
public:
    void Debug(const std::string& message) override;
    void Info(const std::string& message) override;
    void Warning(const std::string& message) override;
    void Error(const std::string& message) override;
};

namespace detail {
template <typename... A>
struct FirstIsError : std::false_type {};
template <typename F, typename... A>
struct FirstIsError<F, A...> : std::is_base_of<std::exception, std::remove_cvref_t<F>> {};
}  // namespace detail

template <typename... A>
concept StartsWithError = detail::FirstIsError<A...>::value;

class Log {
public:
    enum class LogLevel : uint32_t {
        Off = 0,
        Error = 8,
        Warning = 12,
        Info = 14,
        Debug = 15,
        All = 0x0FFFFFFF,
    };

    static constexpr uint32_t LEVEL_MASK_DEBUG = 1;
    static constexpr uint32_t LEVEL_MASK_INFO = 2;
    static constexpr uint32_t LEVEL_MASK_WARNING = 4;
    static constexpr uint32_t LEVEL_MASK_ERROR = 8;

    // Read and written directly by other subsystems; any value counts as a set of bits.
    // Atomic because worker threads log while the main thread changes it.
    static inline std::atomic<LogLevel> Level{LogLevel::Off};

    static void Init(std::shared_ptr<LoggerUtility> logger);
    static std::shared_ptr<LoggerUtility> Logger();
    static bool ShowInfoLog() { return Has(LEVEL_MASK_DEBUG); }

    // Raises ApplicationException with the text of `info` when b is false.
    template <typename T = std::nullptr_t>
    static void Assert(bool b, const T& info = nullptr) {
        if (!b) RaiseAssert(Platform::ToText(info));
    }

    // Callers pass the pieces of a message as separate values: for a silent level none of
    // them is turned into text. An error object as the first value selects the error form.
    template <typename... A>
        requires(!StartsWithError<A...>)
    static void Debug(const A&... values) {
        if (auto sink = Ready(LEVEL_MASK_DEBUG)) sink->Debug("Debug:" + HandleMessage(values...));
    }
    template <typename... A>
        requires(!StartsWithError<A...>)
    static void Info(const A&... values) {
        if (auto sink = Ready(LEVEL_MASK_INFO)) sink->Info("Info:" + HandleMessage(values...));
    }
    template <typename... A>
        requires(!StartsWithError<A...>)
    static void Warning(const A&... texts) {
        if (auto sink = Ready(LEVEL_MASK_WARNING)) sink->Warning("Waining:" + HandleMessage(texts...));
    }
    template <typename... A>
    static void Warning(const std::exception& error, const A&... texts) {
        if (auto sink = Ready(LEVEL_MASK_WARNING)) sink->Warning("Waining:" + HandleError(error, texts...));
    }
    template <typename... A>
        requires(!StartsWithError<A...>)
    static void Error(const A&... values) {
        if (auto sink = Ready(LEVEL_MASK_ERROR)) sink->Error("Error:" + HandleMessage(values...));
    }
    template <typename... A>
    static void Error(const std::exception& error, const A&... texts) {
        if (auto sink = Ready(LEVEL_MASK_ERROR)) sink->Error("Error:" + HandleError(error, texts...));
    }

    // The caller's stack as the value form prints it (frames with line 0, and frames whose
    // method name is a piece of "HandleMessage,Debug,Info,Warning,Error,", left out).
    static std::string StackLines();

private:
    static bool Has(uint32_t bit) { return (static_cast<uint32_t>(Level.load(std::memory_order_relaxed)) & bit) != 0; }
    static std::shared_ptr<LoggerUtility> Ready(uint32_t bit) { return Has(bit) ? Logger() : nullptr; }
    [[noreturn]] static void RaiseAssert(const std::string& message);

    template <typename... A>
    static std::string Join(const A&... values) {
        std::string text;
        (text.append(Platform::ToText(values)), ...);
        return text;
    }
    // The builders carry the name the stack lines leave out, so they never show as a caller.
    template <typename... A>
    static std::string HandleMessage(const A&... values) {
        return Join(values...) + "\n" + StackLines();
    }
    template <typename... A>
    static std::string HandleError(const std::exception& error, const A&... texts) {
        return Join(texts...) + "\n" + ErrorText(error);
    }
    static std::string ErrorText(const std::exception& error);
};

// Level fields of records and scene files name it by member ("Debug") or number; a set of bits.
ORVANE_REFLECT_ENUM(Log::LogLevel) {
    b.Flags();
    b.Member("Off", Log::LogLevel::Off).Member("Error", Log::LogLevel::Error).Member("Warning", Log::LogLevel::Warning);
    b.Member("Info", Log::LogLevel::Info).Member("Debug", Log::LogLevel::Debug).Member("All", Log::LogLevel::All);
}

}  // namespace OrvaneEngineCore
