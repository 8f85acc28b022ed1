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

#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "Platform/App/Application.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/Settings.h"

namespace VornTest {

// Resources under a fresh folder, a fresh settings file, default application facts.
class PlatformScope {
public:
    std::filesystem::path dir;

    PlatformScope() {
        static int n = 0;
        dir = std::filesystem::temp_directory_path() /
              ("vornsdk_" + std::to_string(::getpid()) + "_" + std::to_string(++n));
        // A folder of this name can only be left by a dead process that had our pid.
        std::error_code stale;
        std::filesystem::remove_all(dir, stale);
        std::filesystem::create_directories(dir / "Resources");
        previousSettings_ = Platform::Settings::File();
        Platform::Resources::SetRoot(dir / "Resources");
        Platform::Resources::UnloadAll();
        Platform::Settings::SetFile(dir / "settings.json");
        Platform::Application::Reset();
    }
    ~PlatformScope() {
        Platform::Resources::SetRoot({});
        Platform::Resources::UnloadAll();
        Platform::Settings::SetFile(previousSettings_);
        Platform::Application::Reset();
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // A packed JSON resource under key (no extension).
    void Resource(const std::string& key, const std::string& text) {
        auto p = dir / "Resources" / (key + ".json");
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
        Platform::Resources::UnloadAll();
    }
    void RemoveResources() {
        std::filesystem::remove_all(dir / "Resources");
        std::filesystem::create_directories(dir / "Resources");
        Platform::Resources::UnloadAll();
    }
    // What the settings file holds on storage.
    std::string SavedSettings() const {
        std::ifstream in(dir / "settings.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

private:
    std::filesystem::path previousSettings_;
};

}  // namespace VornTest
