/*
 * Each call becomes at most one line: the level's mask bit is tested first, then the line goes to
 * the installed logger, or with a prefix to the platform log. The exception overload builds its
 * text and goes through the plain Error, so both share that route.
 */
#include "OrvaneClient/ui/UiLog.h"

#include "Platform/Threads/Log.h"

void UiLog::init(std::shared_ptr<ILogInterface> logger, bool) { _logger = std::move(logger); }

namespace {
// One line at a level: through the logger's entry, else on the platform log after the prefix.
void Write(bool enabled, void (ILogInterface::*entry)(const std::string&), void (*platform)(std::string_view),
           const char* prefix, const std::string& message) {
    if (!enabled) return;
    if (UiLog::_logger)
        ((*UiLog::_logger).*entry)(message);
    else
        platform(prefix + message);
}
}  // namespace

void UiLog::Debug(const std::string& message) {
    Write(Has(LEVEL_MASK_DEBUG), &ILogInterface::Debug, &Platform::Log::Info, "Debug : ", message);
}
void UiLog::Info(const std::string& message) {
    Write(Has(LEVEL_MASK_INFO), &ILogInterface::Info, &Platform::Log::Info, "Info : ", message);
}
void UiLog::Warning(const std::string& message) {
    Write(Has(LEVEL_MASK_WARNING), &ILogInterface::Warning, &Platform::Log::Warning, "Waining : ", message);
}
void UiLog::Error(const std::string& message) {
    Write(Has(LEVEL_MASK_ERROR), &ILogInterface::Error, &Platform::Log::Error, "*** Error : ", message);
}

void UiLog::Error(const std::string& prefixMessage, const std::exception_ptr& ex) {
    if (!Has(LEVEL_MASK_ERROR)) return;
    std::string text;
    try {
        // The text of an exception_ptr can be read only by throwing and catching it. A null
        // pointer skips this, and the prefix is logged alone.
        if (ex) std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown error";
    }
    Error(prefixMessage + text);
    // Outside the try block, so this throw reaches the caller, and after the line has been
    // written.
    if (UseExceptionOnError && ex) std::rethrow_exception(ex);
}
