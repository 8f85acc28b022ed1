#pragma once
// Shared pieces of the configuration tests: a log sink that keeps each message's first line,
// table text built from rows of cells, and a fresh manager per test.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "samples/config/SampleRows.h"

namespace ConfigTests {

class CaptureLog : public OrvaneEngineCore::LoggerUtility {
public:
    void Debug(const std::string& m) override { Add(m); }
    void Info(const std::string& m) override { Add(m); }
    void Warning(const std::string& m) override { Add(m); }
    void Error(const std::string& m) override { Add(m); }
    std::vector<std::string> Lines() {
        std::lock_guard g(lock_);
        return lines_;
    }
    void Clear() {
        std::lock_guard g(lock_);
        lines_.clear();
    }
    bool Has(const std::string& line) {
        for (auto& l : Lines())
            if (l == line) return true;
        return false;
    }
    int Count(const std::string& line) {
        int n = 0;
        for (auto& l : Lines()) n += l == line;
        return n;
    }

private:
    void Add(const std::string& m) {
        std::lock_guard g(lock_);
        lines_.push_back(m.substr(0, m.find('\n')));
    }
    std::mutex lock_;
    std::vector<std::string> lines_;
};

// Rows of cells joined by TAB and CR LF.
inline std::string Table(const std::vector<std::vector<std::string>>& rows) {
    std::string out;
    for (const auto& r : rows) {
        for (std::size_t i = 0; i < r.size(); ++i) out += (i ? "\t" : "") + r[i];
        out += "\r\n";
    }
    return out;
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

inline std::string Sample(const std::string& name) { return ReadFile(std::string(ORVANE_SOURCE_DIR) + "/samples/config/" + name); }

class ConfigFixture : public ::testing::Test {
protected:
    void SetUp() override {
        log = std::make_shared<CaptureLog>();
        OrvaneEngineCore::Log::Init(log);
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::All;
        OrvaneEngineCore::ConfigManager::Reset();
        mgr = OrvaneEngineCore::ConfigManager::Instance();
    }
    void TearDown() override {
        mgr->Destroy();
        OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Off;
    }
    void ImportSamples() {
        using namespace SampleGame;
        mgr->Import<OrvaneEngineCore::ConfigLanVar>(Sample("ConfigLanVar.txt"));
        mgr->Import<OrvaneEngineCore::IVaryingNumber>(Sample("IVaryingNumber.txt"));
        mgr->Import<SampleItem>(Sample("SampleItem.txt"));
        mgr->Import<SampleItem, SampleWeapon>(Sample("SampleWeapon.txt"));
        mgr->Import<SampleSkill>(Sample("SampleSkill.txt"));
    }
    std::shared_ptr<CaptureLog> log;
    std::shared_ptr<OrvaneEngineCore::ConfigManager> mgr;
};

}  // namespace ConfigTests
