#pragma once
// Persistent key-value settings: text and integer values by key. Changes live in memory until
// Save(), which writes the whole set atomically as one JSON object; an interrupted save leaves
// the previous file as it was. The file is read on first use.
#include <cstdint>
#include <filesystem>
#include <string>

namespace Platform {

class Settings {
public:
    static std::string GetString(const std::string& key, const std::string& defaultValue = "");
    static void SetString(const std::string& key, const std::string& value);
    // A value of the other kind reads as the default.
    static int GetInt(const std::string& key, int defaultValue = 0);
    static void SetInt(const std::string& key, int value);
    static bool HasKey(const std::string& key);
    static void DeleteKey(const std::string& key);
    static void DeleteAll();
    // Writes to storage; false (logged) when the write failed. Main thread or any thread.
    static bool Save();

    // The file (default: <persistent data>/settings.json). Setting it drops unsaved changes
    // and reads the new file on next use: a restart, as tests see it.
    static void SetFile(const std::filesystem::path& file);
    static std::filesystem::path File();
    static void Reload();
};

}  // namespace Platform
