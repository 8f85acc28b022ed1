/*
 * Keeps one process-wide set of values in memory behind a single lock and reads it from a JSON
 * file when first needed. The public calls that touch values take the lock and, DeleteAll apart,
 * run EnsureLoaded first. Setters change memory only, and Save writes the whole set. SetFile and
 * Reload merely clear the loaded flag, so the next access replaces whatever was in memory.
 */
#include "Platform/IO/Settings.h"

#include <cstdio>
#include <mutex>
#include <optional>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/Reflect/Json.h"
#include "Platform/Threads/Log.h"
#include "Platform/Time/WallClock.h"

namespace Platform {

namespace {
struct SettingsState {
    std::recursive_mutex lock;
    std::optional<std::filesystem::path> file;
    Json values = Json::object();
    bool loaded = false;
};
SettingsState& S() {
    static SettingsState s;
    return s;
}

// The caller holds the lock, as the file may be changed by SetFile. The default path is worked out
// anew on each call until a file is set.
std::filesystem::path FileLocked() {
    auto& s = S();
    return s.file ? *s.file : std::filesystem::path(Application::persistentDataPath()) / "settings.json";
}

void EnsureLoaded() {
    auto& s = S();
    if (s.loaded) return;
    // Set before the read, so an absent or damaged file also counts as loaded and is not tried
    // again on every access.
    s.loaded = true;
    s.values = Json::object();
    auto text = Files::TryReadAllText(FileLocked());
    if (!text) return;
    // With exceptions off, malformed text gives a discarded value, which is not an object. Broken
    // JSON and valid JSON of another shape, such as [1], therefore take the same branch.
    Json parsed = Json::parse(*text, nullptr, false);
    if (!parsed.is_object()) {
        // Kept beside, so the next save cannot destroy what someone may still recover.
        auto t = WallClock::ToUtc(WallClock::UnixMilliseconds());
        char stamp[32];
        // Year 2025, month 3, day 9, 14:05:07.042 gives "20250309-140507.042": 19 characters, well
        // within the buffer.
        std::snprintf(stamp, sizeof stamp, "%04d%02d%02d-%02d%02d%02d.%03d", t.year, t.month, t.day, t.hour, t.minute,
                      t.second, t.millisecond);
        auto kept = FileLocked();
        kept += std::string(".damaged-") + stamp;
        try {
            Files::Move(FileLocked(), kept);
            Log::Warning("Settings: " + FileLocked().string() + " is not a settings file; kept as " + kept.string() +
                         "; starting empty");
        } catch (const IoError& e) {
            Log::Warning("Settings: " + FileLocked().string() + " is not a settings file and cannot be kept (" +
                         e.what() + "); starting empty");
        }
        return;
    }
    // Values of other kinds (fractions, booleans, nested objects) are not taken over, so the next
    // Save writes the file without them.
    for (auto& [k, v] : parsed.items())
        if (v.is_string() || v.is_number_integer()) s.values[k] = v;
}
// The file is JSON, which holds UTF-8 text only; the JSON library's own check decides.
bool IsText(const std::string& s) {
    try {
        (void)Json(s).dump();
        return true;
    } catch (const Json::type_error&) {
        return false;
    }
}

// A key for a log line: invalid bytes replaced, so the line itself stays text.
std::string Printable(const std::string& s) {
    std::string quoted = Json(s).dump(-1, ' ', false, Json::error_handler_t::replace);
    // Drops the quotes that dump puts around a string; its escapes stay, so a line break in the
    // key shows as \n.
    return quoted.substr(1, quoted.size() - 2);
}
}  // namespace

std::string Settings::GetString(const std::string& key, const std::string& defaultValue) {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    EnsureLoaded();
    auto it = S().values.find(key);
    if (it == S().values.end()) return defaultValue;
    if (it->is_string()) return it->get<std::string>();
    return defaultValue;
}

void Settings::SetString(const std::string& key, const std::string& value) {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    EnsureLoaded();
    // Checked on entry because dump throws on invalid UTF-8: one bad value in the set would make
    // every later Save fail.
    if (!IsText(key) || !IsText(value)) {
        Log::Error("Settings: the value of '" + Printable(key) + "' is not UTF-8 text; not stored");
        return;
    }
    S().values[key] = value;
}

int Settings::GetInt(const std::string& key, int defaultValue) {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    EnsureLoaded();
    auto it = S().values.find(key);
    if (it == S().values.end() || !it->is_number_integer()) return defaultValue;
    int64_t v = it->get<int64_t>();
    // The file can hold integers wider than int: 3000000000 reads as the default instead of being
    // cut to another number.
    return v < INT32_MIN || v > INT32_MAX ? defaultValue : static_cast<int>(v);
}

void Settings::SetInt(const std::string& key, int value) {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    EnsureLoaded();
    if (!IsText(key)) {
        Log::Error("Settings: the key '" + Printable(key) + "' is not UTF-8 text; not stored");
        return;
    }
    S().values[key] = value;
}

bool Settings::HasKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    EnsureLoaded();
    // True for either kind of value, so a key holding text is present here while GetInt still
    // returns its default.
    return S().values.contains(key);
}

void Settings::DeleteKey(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    EnsureLoaded();
    S().values.erase(key);
}

void Settings::DeleteAll() {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    // Marked as loaded without reading, or the next access would bring the old values back from
    // the file. The file itself keeps them until Save.
    S().loaded = true;
    S().values = Json::object();
}

bool Settings::Save() {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    // Needed before writing: after Reload or SetFile the set in memory is stale, and before first
    // use it is empty, so saving it as it stands would overwrite the stored values.
    EnsureLoaded();
    auto file = FileLocked();
    try {
        // A bare file name has no parent, and there is then no directory to create.
        if (file.has_parent_path()) Files::CreateDirectories(file.parent_path());
        Files::WriteAtomic(file, S().values.dump());
        return true;
    } catch (const std::exception& e) {
        Log::Error(std::string("Settings: save failed: ") + e.what());
        return false;
    }
}

void Settings::SetFile(const std::filesystem::path& file) {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    S().file = file;
    // The old values stay in memory until EnsureLoaded clears them, before anything from the new
    // file is added.
    S().loaded = false;
}

std::filesystem::path Settings::File() {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    return FileLocked();
}

void Settings::Reload() {
    std::lock_guard<std::recursive_mutex> lock(S().lock);
    S().loaded = false;
}

}  // namespace Platform
