#pragma once
// The core logger's sink over the platform log. Debug, info and warning lines pass only when they
// contain the filter text (an empty filter lets every line through); errors always pass.
#include <string>

#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneClient {

class EngineLoggerUtility : public OrvaneEngineCore::LoggerUtility {
public:
    explicit EngineLoggerUtility(std::string filterStr) : filterString(std::move(filterStr)) {}

    std::string filterString;

    void Debug(const std::string& line) override;    // platform information
    void Info(const std::string& line) override;     // platform information
    void Warning(const std::string& line) override;  // platform warning
    void Error(const std::string& line) override;    // platform error

private:
    bool Passes(const std::string& line) const { return line.find(filterString) != std::string::npos; }
};

}  // namespace OrvaneClient
