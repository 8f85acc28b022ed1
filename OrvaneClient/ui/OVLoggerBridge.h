#pragma once
// The UI log's sink into the core log: each line as a one-element argument list.
#include "OrvaneClient/ui/UiLog.h"

class OVLoggerBridge : public ILogInterface {
public:
    void Debug(const std::string& message) override;
    void Info(const std::string& message) override;
    void Warning(const std::string& message) override;
    void Error(const std::string& message) override;
};
