#pragma once
// A core-logger sink that keeps every message it receives, with its level, for tests that check
// log lines. Safe to receive from any thread.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Log/Log.h"

namespace OrvaneTest {

class CoreLogCapture : public OrvaneEngineCore::LoggerUtility {
public:
    enum class Level { Debug, Info, Warning, Error };

    // A new capture installed as the core logger's sink, every level on.
    static std::shared_ptr<CoreLogCapture> Install() {
        auto log = std::make_shared<CoreLogCapture>();
        OrvaneEngineCore::Log::Init(log);
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::All;
        return log;
    }

    void Debug(const std::string& m) override { Add(Level::Debug, m); }
    void Info(const std::string& m) override { Add(Level::Info, m); }
    void Warning(const std::string& m) override { Add(Level::Warning, m); }
    void Error(const std::string& m) override { Add(Level::Error, m); }

    // Whole texts (stack lines included), in order; of one level when given.
    std::vector<std::string> Texts(std::optional<Level> level = std::nullopt) const {
        std::lock_guard g(lock_);
        std::vector<std::string> out;
        for (const auto& [l, text] : messages_)
            if (!level || l == *level) out.push_back(text);
        return out;
    }
    // Each text up to its first line break.
    std::vector<std::string> Lines(std::optional<Level> level = std::nullopt) const {
        auto out = Texts(level);
        for (auto& t : out) t = t.substr(0, t.find('\n'));
        return out;
    }
    bool Has(const std::string& line) const { return Count(line) > 0; }
    int Count(const std::string& line) const {
        int n = 0;
        for (const auto& l : Lines()) n += l == line;
        return n;
    }
    void Clear() {
        std::lock_guard g(lock_);
        messages_.clear();
    }

private:
    void Add(Level level, const std::string& m) {
        std::lock_guard g(lock_);
        messages_.emplace_back(level, m);
    }
    mutable std::mutex lock_;
    std::vector<std::pair<Level, std::string>> messages_;
};

}  // namespace OrvaneTest
