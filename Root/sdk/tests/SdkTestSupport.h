#pragma once
// Captures what the SDK wrote to the engine log during one test.
#include <mutex>
#include <string>
#include <vector>

#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

namespace VornTest {

struct LogLine {
    VornSpace::EngineLog::Channel channel;
    std::string text;
};

class LogCapture {
public:
    LogCapture() {
        VornSpace::EngineLog::SetSink([this](VornSpace::EngineLog::Channel c, const std::string& text) {
            std::lock_guard<std::mutex> guard(lock_);
            lines_.push_back({c, text});
        });
    }
    ~LogCapture() { VornSpace::EngineLog::SetSink(nullptr); }

    std::vector<LogLine> Lines() {
        std::lock_guard<std::mutex> guard(lock_);
        return lines_;
    }
    std::string All() {
        std::string all;
        for (auto& l : Lines()) all += l.text + "\n";
        return all;
    }
    bool Contains(const std::string& part) { return All().find(part) != std::string::npos; }
    size_t Count(const std::string& part) {
        size_t n = 0;
        for (auto& l : Lines())
            if (l.text.find(part) != std::string::npos) ++n;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(lock_);
        lines_.clear();
    }

private:
    std::mutex lock_;
    std::vector<LogLine> lines_;
};

// Restores the SDK log switch after a test.
struct LogSwitchGuard {
    bool saved = VornSpace::Log::enable;
    ~LogSwitchGuard() { VornSpace::Log::enable = saved; }
};

}  // namespace VornTest

#include <map>
#include <optional>

#include "Root/sdk/Base/Host.h"

namespace VornTest {

// A host with resources and settings in memory .
class FakeHost : public VornSpace::IHost {
public:
    std::map<std::string, std::string> resources;
    std::map<std::string, std::string> settings;
    int saves = 0;

    std::optional<std::string> LoadText(const std::string& key) override {
        auto it = resources.find(key);
        if (it == resources.end()) return std::nullopt;
        return it->second;
    }
    std::optional<std::string> GetString(const std::string& key) override {
        auto it = settings.find(key);
        if (it == settings.end()) return std::nullopt;
        return it->second;
    }
    void SetString(const std::string& key, const std::string& value) override { settings[key] = value; }
    void DeleteKey(const std::string& key) override { settings.erase(key); }
    void Save() override { ++saves; }
};

struct HostScope {
    std::shared_ptr<FakeHost> host = std::make_shared<FakeHost>();
    HostScope() { VornSpace::Host::Set(host); }
    ~HostScope() { VornSpace::Host::Set(nullptr); }
};

}  // namespace VornTest
