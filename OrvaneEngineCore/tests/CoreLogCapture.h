#pragma once
// A core-logger sink that keeps every text it receives, for tests that check log lines.
#include <string>
#include <vector>

#include "OrvaneEngineCore/Log/Log.h"

namespace CoreTest {

struct Capture : OrvaneEngineCore::LoggerUtility {
    std::vector<std::string> lines;
    void Debug(const std::string& m) override { lines.push_back(m); }
    void Info(const std::string& m) override { lines.push_back(m); }
    void Warning(const std::string& m) override { lines.push_back(m); }
    void Error(const std::string& m) override { lines.push_back(m); }
};

}  // namespace CoreTest
