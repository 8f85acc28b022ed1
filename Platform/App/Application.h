#pragma once
// Application facts, all settable by tests (and by the player from its command line), and quit.
#include <atomic>
#include <string>
#include <vector>

namespace Platform {

enum class RuntimePlatform {
    LinuxPlayer,
    LinuxEditor,
    WindowsPlayer,
    WindowsEditor,
    OSXPlayer,
    OSXEditor,
    Android,
    IPhonePlayer,
    tvOS,
    WebGLPlayer,
};
const char* RuntimePlatformName(RuntimePlatform p);

enum class NetworkReachability { NotReachable = 0, ReachableViaCarrierDataNetwork = 1, ReachableViaLocalAreaNetwork = 2 };

enum class SystemLanguage {
    Afrikaans, Arabic, Basque, Belarusian, Bulgarian, Catalan, Chinese, Czech, Danish, Dutch, English, Estonian,
    Faroese, Finnish, French, German, Greek, Hebrew, Hungarian, Icelandic, Indonesian, Italian, Japanese, Korean,
    Latvian, Lithuanian, Norwegian, Polish, Portuguese, Romanian, Russian, SerboCroatian, Slovak, Slovenian,
    Spanish, Swedish, Thai, Turkish, Ukrainian, Vietnamese, ChineseSimplified, ChineseTraditional, Unknown,
};
// The language's name as the platform prints it ("English", "ChineseSimplified").
const char* SystemLanguageName(SystemLanguage l);
// From a locale text such as "zh_CN.UTF-8", "zh-TW", "en_US"; Unknown when not recognised.
SystemLanguage SystemLanguageFromLocale(const std::string& locale);

// The kind of device the app runs on.
enum class DeviceType { Unknown, Handheld, Console, Desktop };
// Its name as the platform prints it ("Handheld", "Desktop").
const char* DeviceTypeName(DeviceType t);

struct NetworkInterfaceInfo {
    std::string name;
    std::string physicalAddress;  // "AABBCCDDEEFF", empty when none
    std::vector<std::string> addresses;
};

class Application {
public:
    // Folders: writable per-install data; the content (data) folder; the read-only folder
    // shipped with the content.
    static std::string persistentDataPath();
    static void persistentDataPath(std::string path);
    static std::string dataPath();
    static void dataPath(std::string path);
    static std::string streamingAssetsPath();
    static void streamingAssetsPath(std::string path);
    static std::string temporaryCachePath();

    static RuntimePlatform platform();
    static void platform(RuntimePlatform p);
    static bool isMobilePlatform();
    static bool isEditor();
    // Play mode (true) or edit mode, set by tests: in edit mode the frame loop runs only
    // behaviours that opt in (Behaviour::RunInEditMode) and Destroy acts at once.
    static bool isPlaying() { return playing_.load(std::memory_order_relaxed); }
    static void isPlaying(bool playing) { playing_.store(playing, std::memory_order_relaxed); }
    static std::string version();
    static void version(std::string v);
    static std::string identifier();
    static void identifier(std::string id);
    static std::string productName();
    static void productName(std::string name);
    // The file suffix of asset bundles on this platform, ".ovb".
    static std::string bundleSuffix();
    static void bundleSuffix(std::string suffix);
    static std::string companyName();
    static std::string runtimeVersion();  // the runtime's version text
    static SystemLanguage systemLanguage();
    static void systemLanguage(SystemLanguage l);
    static NetworkReachability internetReachability();
    static void internetReachability(NetworkReachability r);
    static std::vector<NetworkInterfaceInfo> networkInterfaces();
    static void networkInterfaces(std::vector<NetworkInterfaceInfo> list);
    static std::string deviceModel();
    static void deviceModel(std::string model);
    // The operating system's description ("Linux 6.1.0 x86_64" from uname), unless set.
    static std::string operatingSystem();
    static void operatingSystem(std::string description);
    // The device's system memory in MiB (MemTotal of /proc/meminfo), unless set.
    static int systemMemorySize();
    static void systemMemorySize(int mebibytes);
    // Random, made once per persistent folder and kept in it.
    static std::string deviceUniqueIdentifier();
    static void deviceUniqueIdentifier(std::string id);
    // Handheld on the mobile platforms, Desktop on the others, unless set.
    static DeviceType deviceType();
    static void deviceType(DeviceType t);

    static int targetFrameRate();
    static void targetFrameRate(int fps);  // <= 0: the platform default (the player's --fps)
    // Whether the player keeps running while the app is in the background (recorded only).
    static bool runInBackground();
    static void runInBackground(bool value);

    // Quit is recorded; the player ends its loop after the frame.
    static void Quit(int exitCode = 0);
    static bool isQuitRequested();
    static int quitCount();
    static int exitCode();

    // A request to collect unused memory: recorded and counted, nothing else here.
    static void CollectGarbage();
    static int collectGarbageCount();

    // Defaults again (tests); the screen size too.
    static void Reset();

private:
    // Read by every behaviour step, so inline and outside the facts' lock.
    static inline std::atomic<bool> playing_{true};
};

// The screen in pixels, 1280 x 720 unless set. A size below 1 pixel is refused with an error
// line and the size is kept.
class Screen {
public:
    static int width();
    static int height();
    static void SetResolution(int width, int height);
};

}  // namespace Platform
