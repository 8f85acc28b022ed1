#pragma once
// What the account fuzz targets share: logs silenced, a scratch persistent folder and settings
// file, and the pipeline's reports recorded.
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <unistd.h>

#include "Platform/App/Application.h"
#include "Platform/IO/Settings.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"

namespace AccountFuzz {

struct Reports : VornSpace::VornListenerHandler::IEvent {
    std::vector<std::pair<int, std::string>> seen;
    void OnEvent(int code, const std::string& data) override { seen.emplace_back(code, data); }
};

// The scratch folder (made) and the recorder, installed.
inline std::filesystem::path Prepare(const std::string& name, const std::shared_ptr<Reports>& reports) {
    VornSpace::EngineLog::SetSink([](VornSpace::EngineLog::Channel, const std::string&) {});
    VornSpace::Log::enable = false;
    auto dir = std::filesystem::temp_directory_path() / (name + "_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Platform::Application::persistentDataPath(dir.string());
    Platform::Settings::SetFile(dir / "settings.json");
    VornSpace::VornListenerHandler::Instance().SetEventListener(reports, {});
    return dir;
}

}  // namespace AccountFuzz
