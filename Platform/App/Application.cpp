#include "Platform/App/Application.h"

#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <sys/utsname.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <optional>
#include <random>

#include "Platform/IO/Files.h"
#include "Platform/Threads/Log.h"

namespace Platform {

namespace {
struct AppState {
    std::mutex lock;
    std::optional<std::string> persistent, data, streaming, deviceId, model, operatingSystem;
    std::optional<int> memory;
    RuntimePlatform platform = RuntimePlatform::LinuxPlayer;
    std::string version = "1.0.0";
    std::string identifier = "com.orvane.client";
    std::string productName = "Orvane";
    std::string bundleSuffix = ".ovb";
    std::optional<SystemLanguage> language;
    NetworkReachability reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    std::optional<std::vector<NetworkInterfaceInfo>> interfaces;
    int targetFrameRate = -1;
    bool runInBackground = false;
    int screenWidth = 1280, screenHeight = 720;
    int quitCount = 0;
    int exitCode = 0;
    int collectGarbageCount = 0;
    std::optional<DeviceType> deviceType;
};
AppState& A() {
    static AppState s;
    return s;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* v = std::getenv(name);
    return v && *v ? v : fallback;
}

std::string DefaultPersistent(const std::string& product) {
    std::string base = EnvOr("XDG_DATA_HOME", EnvOr("HOME", "/tmp") + "/.local/share");
    return base + "/Orvane/" + product;
}

std::vector<NetworkInterfaceInfo> ReadInterfaces() {
    std::map<std::string, NetworkInterfaceInfo> byName;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return {};
    for (ifaddrs* i = list; i; i = i->ifa_next) {
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK)) continue;
        auto& info = byName[i->ifa_name];
        info.name = i->ifa_name;
        char buf[INET6_ADDRSTRLEN] = {};
        if (i->ifa_addr->sa_family == AF_INET) {
            inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in*>(i->ifa_addr)->sin_addr, buf, sizeof buf);
            info.addresses.push_back(buf);
        } else if (i->ifa_addr->sa_family == AF_INET6) {
            inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6*>(i->ifa_addr)->sin6_addr, buf, sizeof buf);
            info.addresses.push_back(buf);
        } else if (i->ifa_addr->sa_family == AF_PACKET) {
            auto* ll = reinterpret_cast<sockaddr_ll*>(i->ifa_addr);
            std::string mac;
            for (int k = 0; k < ll->sll_halen && k < 8; ++k) {
                char h[3];
                std::snprintf(h, sizeof h, "%02X", ll->sll_addr[k]);
                mac += h;
            }
            info.physicalAddress = mac;
        }
    }
    freeifaddrs(list);
    std::vector<NetworkInterfaceInfo> out;
    for (auto& [name, info] : byName) out.push_back(std::move(info));
    return out;
}
}  // namespace

const char* RuntimePlatformName(RuntimePlatform p) {
    switch (p) {
        case RuntimePlatform::LinuxPlayer: return "LinuxPlayer";
        case RuntimePlatform::LinuxEditor: return "LinuxEditor";
        case RuntimePlatform::WindowsPlayer: return "WindowsPlayer";
        case RuntimePlatform::WindowsEditor: return "WindowsEditor";
        case RuntimePlatform::OSXPlayer: return "OSXPlayer";
        case RuntimePlatform::OSXEditor: return "OSXEditor";
        case RuntimePlatform::Android: return "Android";
        case RuntimePlatform::IPhonePlayer: return "IPhonePlayer";
        case RuntimePlatform::tvOS: return "tvOS";
        case RuntimePlatform::WebGLPlayer: return "WebGLPlayer";
    }
    return "Unknown";
}

const char* DeviceTypeName(DeviceType t) {
    switch (t) {
        case DeviceType::Unknown: return "Unknown";
        case DeviceType::Handheld: return "Handheld";
        case DeviceType::Console: return "Console";
        case DeviceType::Desktop: return "Desktop";
    }
    return "Unknown";
}

const char* SystemLanguageName(SystemLanguage l) {
    static const char* names[] = {
        "Afrikaans", "Arabic", "Basque", "Belarusian", "Bulgarian", "Catalan", "Chinese", "Czech", "Danish",
        "Dutch", "English", "Estonian", "Faroese", "Finnish", "French", "German", "Greek", "Hebrew", "Hungarian",
        "Icelandic", "Indonesian", "Italian", "Japanese", "Korean", "Latvian", "Lithuanian", "Norwegian",
        "Polish", "Portuguese", "Romanian", "Russian", "SerboCroatian", "Slovak", "Slovenian", "Spanish",
        "Swedish", "Thai", "Turkish", "Ukrainian", "Vietnamese", "ChineseSimplified", "ChineseTraditional",
        "Unknown"};
    return names[static_cast<int>(l)];
}

SystemLanguage SystemLanguageFromLocale(const std::string& locale) {
    std::string lang = locale.substr(0, locale.find_first_of("_-.@"));
    std::string region;
    size_t sep = locale.find_first_of("_-");
    if (sep != std::string::npos) region = locale.substr(sep + 1, 2);
    if (lang == "zh") {
        if (region == "TW" || region == "HK" || region == "MO") return SystemLanguage::ChineseTraditional;
        return SystemLanguage::ChineseSimplified;
    }
    static const std::map<std::string, SystemLanguage> codes = {
        {"af", SystemLanguage::Afrikaans}, {"ar", SystemLanguage::Arabic},     {"eu", SystemLanguage::Basque},
        {"be", SystemLanguage::Belarusian}, {"bg", SystemLanguage::Bulgarian}, {"ca", SystemLanguage::Catalan},
        {"cs", SystemLanguage::Czech},      {"da", SystemLanguage::Danish},    {"nl", SystemLanguage::Dutch},
        {"en", SystemLanguage::English},    {"et", SystemLanguage::Estonian},  {"fo", SystemLanguage::Faroese},
        {"fi", SystemLanguage::Finnish},    {"fr", SystemLanguage::French},    {"de", SystemLanguage::German},
        {"el", SystemLanguage::Greek},      {"he", SystemLanguage::Hebrew},    {"hu", SystemLanguage::Hungarian},
        {"is", SystemLanguage::Icelandic},  {"id", SystemLanguage::Indonesian}, {"it", SystemLanguage::Italian},
        {"ja", SystemLanguage::Japanese},   {"ko", SystemLanguage::Korean},    {"lv", SystemLanguage::Latvian},
        {"lt", SystemLanguage::Lithuanian}, {"nb", SystemLanguage::Norwegian}, {"no", SystemLanguage::Norwegian},
        {"pl", SystemLanguage::Polish},     {"pt", SystemLanguage::Portuguese}, {"ro", SystemLanguage::Romanian},
        {"ru", SystemLanguage::Russian},    {"sh", SystemLanguage::SerboCroatian}, {"sk", SystemLanguage::Slovak},
        {"sl", SystemLanguage::Slovenian},  {"es", SystemLanguage::Spanish},   {"sv", SystemLanguage::Swedish},
        {"th", SystemLanguage::Thai},       {"tr", SystemLanguage::Turkish},   {"uk", SystemLanguage::Ukrainian},
        {"vi", SystemLanguage::Vietnamese},
    };
    auto it = codes.find(lang);
    return it == codes.end() ? SystemLanguage::Unknown : it->second;
}

#define APP_PROP(type, getter, field)                 \
    type Application::getter() {                      \
        std::lock_guard<std::mutex> lock(A().lock);   \
        return A().field;                             \
    }                                                 \
    void Application::getter(type value) {            \
        std::lock_guard<std::mutex> lock(A().lock);   \
        A().field = std::move(value);                 \
    }

APP_PROP(RuntimePlatform, platform, platform)
APP_PROP(std::string, version, version)
APP_PROP(std::string, identifier, identifier)
APP_PROP(std::string, productName, productName)
APP_PROP(std::string, bundleSuffix, bundleSuffix)
APP_PROP(NetworkReachability, internetReachability, reachability)
APP_PROP(int, targetFrameRate, targetFrameRate)
APP_PROP(bool, runInBackground, runInBackground)
#undef APP_PROP

std::string Application::persistentDataPath() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().persistent ? *A().persistent : DefaultPersistent(A().productName);
}
void Application::persistentDataPath(std::string path) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().persistent = std::move(path);
}

std::string Application::dataPath() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().data ? *A().data : std::string("content");
}
void Application::dataPath(std::string path) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().data = std::move(path);
}

std::string Application::streamingAssetsPath() {
    std::string data = dataPath();
    std::lock_guard<std::mutex> lock(A().lock);
    return A().streaming ? *A().streaming : data + "/StreamingAssets";
}
void Application::streamingAssetsPath(std::string path) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().streaming = std::move(path);
}

std::string Application::temporaryCachePath() { return persistentDataPath() + "/cache"; }

bool Application::isMobilePlatform() {
    auto p = platform();
    return p == RuntimePlatform::Android || p == RuntimePlatform::IPhonePlayer || p == RuntimePlatform::tvOS;
}

bool Application::isEditor() {
    auto p = platform();
    return p == RuntimePlatform::LinuxEditor || p == RuntimePlatform::WindowsEditor || p == RuntimePlatform::OSXEditor;
}

std::string Application::companyName() { return "Orvane"; }
std::string Application::runtimeVersion() { return "Orvane Platform 1.0 (headless)"; }

SystemLanguage Application::systemLanguage() {
    {
        std::lock_guard<std::mutex> lock(A().lock);
        if (A().language) return *A().language;
    }
    std::string locale = EnvOr("LC_ALL", EnvOr("LC_MESSAGES", EnvOr("LANG", "")));
    SystemLanguage l = SystemLanguageFromLocale(locale);
    return l == SystemLanguage::Unknown && (locale.empty() || locale == "C" || locale == "POSIX") ? SystemLanguage::English
                                                                                                : l;
}
void Application::systemLanguage(SystemLanguage l) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().language = l;
}

std::vector<NetworkInterfaceInfo> Application::networkInterfaces() {
    {
        std::lock_guard<std::mutex> lock(A().lock);
        if (A().interfaces) return *A().interfaces;
    }
    return ReadInterfaces();
}
void Application::networkInterfaces(std::vector<NetworkInterfaceInfo> list) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().interfaces = std::move(list);
}

std::string Application::deviceModel() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().model ? *A().model : std::string("Linux x86_64 (headless)");
}
void Application::deviceModel(std::string model) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().model = std::move(model);
}

std::string Application::operatingSystem() {
    {
        std::lock_guard<std::mutex> lock(A().lock);
        if (A().operatingSystem) return *A().operatingSystem;
    }
    struct utsname u {};
    if (::uname(&u) != 0) return "Linux";
    return std::string(u.sysname) + " " + u.release + " " + u.machine;
}
void Application::operatingSystem(std::string description) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().operatingSystem = std::move(description);
}

int Application::systemMemorySize() {
    {
        std::lock_guard<std::mutex> lock(A().lock);
        if (A().memory) return *A().memory;
    }
    // "MemTotal:   16318480 kB"; 0 when the line cannot be read.
    for (const auto& line : Files::SplitLines(Files::TryReadAllText("/proc/meminfo").value_or(""))) {
        if (line.rfind("MemTotal:", 0) != 0) continue;
        long long kib = std::strtoll(line.c_str() + 9, nullptr, 10);
        return kib > 0 ? static_cast<int>(kib / 1024) : 0;
    }
    return 0;
}
void Application::systemMemorySize(int mebibytes) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().memory = mebibytes;
}

std::string Application::deviceUniqueIdentifier() {
    {
        std::lock_guard<std::mutex> lock(A().lock);
        if (A().deviceId) return *A().deviceId;
    }
    fs::path file = fs::path(persistentDataPath()) / "device-id";
    std::string id;
    if (auto text = Files::TryReadAllText(file)) id = *text;
    if (id.size() != 32 || id.find_first_not_of("0123456789abcdef") != std::string::npos) {
        std::random_device rd;
        std::uniform_int_distribution<int> hex(0, 15);
        id.clear();
        for (int i = 0; i < 32; ++i) id += "0123456789abcdef"[hex(rd)];
        try {
            Files::CreateDirectories(file.parent_path());
            Files::WriteAtomic(file, id);
        } catch (const IoError&) {
            // Unwritable folder: the id still holds for this run.
        }
    }
    std::lock_guard<std::mutex> lock(A().lock);
    if (!A().deviceId) A().deviceId = id;
    return *A().deviceId;
}
void Application::deviceUniqueIdentifier(std::string id) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().deviceId = std::move(id);
}

DeviceType Application::deviceType() {
    {
        std::lock_guard<std::mutex> lock(A().lock);
        if (A().deviceType) return *A().deviceType;
    }
    return isMobilePlatform() ? DeviceType::Handheld : DeviceType::Desktop;
}
void Application::deviceType(DeviceType t) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().deviceType = t;
}

void Application::Quit(int code) {
    std::lock_guard<std::mutex> lock(A().lock);
    A().quitCount += 1;
    A().exitCode = code;
}
bool Application::isQuitRequested() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().quitCount > 0;
}
int Application::quitCount() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().quitCount;
}
int Application::exitCode() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().exitCode;
}

void Application::CollectGarbage() {
    std::lock_guard<std::mutex> lock(A().lock);
    A().collectGarbageCount += 1;
}
int Application::collectGarbageCount() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().collectGarbageCount;
}

int Screen::width() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().screenWidth;
}
int Screen::height() {
    std::lock_guard<std::mutex> lock(A().lock);
    return A().screenHeight;
}
void Screen::SetResolution(int width, int height) {
    if (width < 1 || height < 1) {
        Log::Error("Screen: refused the size " + std::to_string(width) + " x " + std::to_string(height));
        return;
    }
    std::lock_guard<std::mutex> lock(A().lock);
    A().screenWidth = width;
    A().screenHeight = height;
}

void Application::Reset() {
    std::lock_guard<std::mutex> lock(A().lock);
    auto& s = A();
    s.persistent.reset();
    s.data.reset();
    s.streaming.reset();
    s.deviceId.reset();
    s.model.reset();
    s.operatingSystem.reset();
    s.memory.reset();
    s.platform = RuntimePlatform::LinuxPlayer;
    s.version = "1.0.0";
    s.identifier = "com.orvane.client";
    s.productName = "Orvane";
    s.bundleSuffix = ".ovb";
    s.language.reset();
    s.reachability = NetworkReachability::ReachableViaLocalAreaNetwork;
    s.interfaces.reset();
    s.targetFrameRate = -1;
    s.runInBackground = false;
    s.screenWidth = 1280;
    s.screenHeight = 720;
    s.quitCount = 0;
    s.exitCode = 0;
    playing_ = true;
    s.collectGarbageCount = 0;
    s.deviceType.reset();
}

}  // namespace Platform
