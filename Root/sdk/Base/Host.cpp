/*
 * Gives the SDK layer its text resources and settings through one replaceable host. Get creates
 * the default on first use; that one reads files below the working folder and keeps settings in a
 * map guarded by its own lock.
 */
#include "Root/sdk/Base/Host.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

namespace VornSpace {
namespace {

// Stand-in until the platform's resources and settings are wired: resources from
// content/Resources below the working folder, settings in memory.
class DefaultHost : public IHost {
public:
    std::optional<std::string> LoadText(const std::string& key) override {
        // Keeps keys below the resource folder. The test for ".." is on plain text, so a key such
        // as "a..b" is refused too.
        if (key.find("..") != std::string::npos || key.empty() || key.front() == '/') return std::nullopt;
        // The first file that opens wins: "config" tries config.json, config.txt, config.bytes and
        // then config. An empty file still counts as found and gives empty text.
        for (const char* ext : {".json", ".txt", ".bytes", ""}) {
            std::filesystem::path p = std::filesystem::path("content/Resources") / (key + ext);
            std::ifstream in(p, std::ios::binary);
            if (!in) continue;
            std::ostringstream ss;
            ss << in.rdbuf();
            return ss.str();
        }
        return std::nullopt;
    }
    std::optional<std::string> GetString(const std::string& key) override {
        std::lock_guard<std::mutex> g(lock_);
        auto it = settings_.find(key);
        if (it == settings_.end()) return std::nullopt;
        return it->second;
    }
    void SetString(const std::string& key, const std::string& value) override {
        std::lock_guard<std::mutex> g(lock_);
        settings_[key] = value;
    }
    void DeleteKey(const std::string& key) override {
        std::lock_guard<std::mutex> g(lock_);
        settings_.erase(key);
    }
    // Settings live only in memory and end with the process, so there is nothing to write.
    void Save() override {}

private:
    std::mutex lock_;
    std::map<std::string, std::string> settings_;
};

std::mutex hostLock;
std::shared_ptr<IHost> host;

}  // namespace

std::shared_ptr<IHost> Host::Get() {
    std::lock_guard<std::mutex> guard(hostLock);
    if (!host) host = std::make_shared<DefaultHost>();
    return host;
}

void Host::Set(std::shared_ptr<IHost> replacement) {
    std::lock_guard<std::mutex> guard(hostLock);
    host = std::move(replacement);
}

}  // namespace VornSpace
