#include "OrvaneClient/ui/UiLog.h"

#include "Platform/Threads/Log.h"

void UiLog::init(std::shared_ptr<ILogInterface> logger, bool) { _logger = std::move(logger); }

void UiLog::Debug(const std::string& message) {
    if (!Has(LEVEL_MASK_DEBUG)) return;
    if (_logger)
        _logger->Debug(message);
    else
        Platform::Log::Info("Debug : " + message);
}

void UiLog::Info(const std::string& message) {
    if (!Has(LEVEL_MASK_INFO)) return;
    if (_logger)
        _logger->Info(message);
    else
        Platform::Log::Info("Info : " + message);
}

void UiLog::Warning(const std::string& message) {
    if (!Has(LEVEL_MASK_WARNING)) return;
    if (_logger)
        _logger->Warning(message);
    else
        Platform::Log::Warning("Waining : " + message);
}

void UiLog::Error(const std::string& message) {
    if (!Has(LEVEL_MASK_ERROR)) return;
    if (_logger)
        _logger->Error(message);
    else
        Platform::Log::Error("*** Error : " + message);
}

void UiLog::Error(const std::string& prefixMessage, const std::exception_ptr& ex) {
    if (!Has(LEVEL_MASK_ERROR)) return;
    std::string text;
    try {
        if (ex) std::rethrow_exception(ex);
    } catch (const std::exception& e) {
        text = e.what();
    } catch (...) {
        text = "unknown error";
    }
    Error(prefixMessage + text);
    if (UseExceptionOnError && ex) std::rethrow_exception(ex);
}
