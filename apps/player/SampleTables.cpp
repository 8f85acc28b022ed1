/*
 * Reads the manifest tables.txt in a folder, imports the .bytes file of each entry into the shared
 * ConfigManager, then counts the rows and logs them with the status report. Read errors travel as
 * exceptions to one catch, which logs the message and turns it into false. A refused table returns
 * false from inside the import loop, so counting starts only after all entries were accepted. The
 * tables stay in the manager; the caller gets just the bool.
 */
#include "apps/player/SampleTables.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

#include "OrvaneEngineCore/Config/ConfigConvert.h"
#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "Platform/Threads/Log.h"
#include "samples/config/SampleRows.h"

namespace Player {

namespace {
// The core logger's lines go to the platform log, as the application frame will install it.
struct PlatformLogSink : OrvaneEngineCore::LoggerUtility {
    void Debug(const std::string& m) override { Platform::Log::Info(m); }
    void Info(const std::string& m) override { Platform::Log::Info(m); }
    void Warning(const std::string& m) override { Platform::Log::Warning(m); }
    void Error(const std::string& m) override { Platform::Log::Error(m); }
};

std::string ReadAll(const std::filesystem::path& p) {
    // Binary mode keeps packed bytes as they are; text mode may translate line ends on some
    // platforms.
    std::ifstream in(p, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + p.string());
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
}  // namespace

bool LoadSampleTables(const std::string& folder) {
    using namespace OrvaneEngineCore;
    // A logger that is already installed stays in place.
    if (!Log::Logger()) Log::Init(std::make_shared<PlatformLogSink>());
    // Levels other than Off are left as they were set.
    if (Log::Level == Log::LogLevel::Off) Log::Level = Log::LogLevel::Warning;
    try {
        auto entries = ConfigConvert::ReadManifest(ReadAll(std::filesystem::path(folder) / "tables.txt"));
        auto manager = ConfigManager::Instance();
        for (const auto& e : entries) {
            std::string data = ReadAll(std::filesystem::path(folder) / (e.file + ".bytes"));
            std::vector<uint8_t> bytes(data.begin(), data.end());
            // A null second type marks an entry whose row type is the table type itself.
            if (!manager->ImportByte(e.tableType, bytes, e.type == e.tableType ? nullptr : e.type, nullptr)) {
                Platform::Log::Error("player: the packed table " + e.file + ".bytes was refused");
                return false;
            }
        }
        // A derived table joins its base type's store: count each store once, and only the rows
        // that decoded (a damaged record gives no row).
        size_t rows = 0;
        std::vector<ReflectType> counted;
        for (const auto& e : entries) {
            // Entries with table types A, A, B leave A and B in counted, so two stores are walked.
            if (std::find(counted.begin(), counted.end(), e.tableType) != counted.end()) continue;
            counted.push_back(e.tableType);
            if (auto dict = manager->GetConfigDict(e.tableType))
                for (const auto& [id, row] : *dict) rows += row ? 1 : 0;
        }
        Platform::Log::Info("player: " + std::to_string(entries.size()) + " tables, " + std::to_string(rows) +
                            " rows from " + folder);
        Platform::Log::Info(manager->GetStatusReport());
        return true;
    } catch (const std::exception& e) {
        Platform::Log::Error(std::string("player: tables in ") + folder + ": " + e.what());
        return false;
    }
}

}  // namespace Player
