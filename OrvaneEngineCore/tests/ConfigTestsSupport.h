#pragma once
// Shared pieces of the configuration tests: table text built from rows of cells, and a fresh
// manager per test with a log capture (whose Lines() are each message's first line).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "samples/config/SampleRows.h"
#include "tests/support/CoreLogCapture.h"

namespace ConfigTests {

using CaptureLog = OrvaneTest::CoreLogCapture;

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
