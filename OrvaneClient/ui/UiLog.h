#pragma once
// The UI framework's log: its own level mask and a pluggable logger. Without a logger the lines go
// to the platform log; the application object installs OVLoggerBridge, so in the running game a
// line passes this mask first and then the core log's own level and sink.
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

class ILogInterface {
public:
    virtual ~ILogInterface() = default;
    virtual void Debug(const std::string& message) = 0;
    virtual void Info(const std::string& message) = 0;
    virtual void Warning(const std::string& message) = 0;
    virtual void Error(const std::string& message) = 0;
};

class UiLog {
public:
    static constexpr uint32_t LEVEL_MASK_DEBUG = 1;
    static constexpr uint32_t LEVEL_MASK_INFO = 2;
    static constexpr uint32_t LEVEL_MASK_WARNING = 4;
    static constexpr uint32_t LEVEL_MASK_ERROR = 8;

    // Each level holds its own bit and the bits of every more severe one.
    enum class LogLevel : uint32_t { All = 0xFFFFFFFF, Debug = 15, Info = 14, Warning = 12, Error = 8, Off = 0 };

    static inline std::shared_ptr<ILogInterface> _logger;  // none: the platform log
    static inline LogLevel Level = LogLevel::All;
    static inline bool UseExceptionOnError = true;

    // Sets the logger; useException is not used.
    static void init(std::shared_ptr<ILogInterface> logger, bool useException);

    static void Debug(const std::string& message);
    static void Info(const std::string& message);
    static void Warning(const std::string& message);
    static void Error(const std::string& message);
    // prefixMessage and the error's message; then, with UseExceptionOnError, the error is thrown
    // again. Nothing at all while the error bit is clear.
    static void Error(const std::string& prefixMessage, const std::exception_ptr& ex);

private:
    static bool Has(uint32_t bit) { return (static_cast<uint32_t>(Level) & bit) != 0; }
};
