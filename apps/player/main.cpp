// The player: builds the first scene from the content folder and steps the frame loop, in real
// time or as fast as possible, for a number of frames or until the application quits. The log
// goes to standard output.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include "OrvaneClient/App/OVApplication.h"
#include "OrvaneEngine/entities/Entities.h"
#include "OrvaneEngine/render/Device/GPUDeviceInfo.h"
#include "OrvaneEngine/water/WaterLayers.h"
#include "Platform/App/Application.h"
#include "Platform/Graphics/FrameRecord.h"
#include "Platform/Graphics/Shader.h"
#include "Platform/IO/Resources.h"
#include "Platform/IO/Settings.h"
#include "Platform/Input/InputScript.h"
#include "Platform/Scene/LayerMask.h"
#include "Platform/Scene/Player.h"
#include "Platform/Scene/Scene.h"
#include "Platform/Scene/SceneFile.h"
#include "Platform/Threads/Console.h"
#include "Platform/Threads/Log.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Time/Time.h"
#include "Root/account/VornAccount.h"
#include "Root/sdk/Config/VornConfigManager.h"
#include "Root/launcher/GameLoading.h"
#include "Root/launcher/LaunchConfigration.h"
#include "Root/launcher/LauncherTypes.h"
#include "apps/player/FrameTypes.h"
#include "apps/player/GameServerLogin.h"
#include "apps/player/PlayerBehaviours.h"
#include "apps/player/SampleTables.h"

namespace {
// Printed for a bad command line and for --help alike; the caller picks the exit code.
void Usage() {
    Platform::Console::WriteLine(
        "usage: player --content <folder> [--scene <file>] [--frames N] [--fast] [--fps N] [--persistent <folder>] [--tables <folder>]\n"
        "              [--sdk-domain <url>] [--remote-url <url>] [--assets bundle|resources] [--streaming <folder>] [--game-server <host:port>]\n"
        "              [--app-version V] [--until handoff|ready] [--game-server-timeout S] [--game-server-reconnects N]\n"
        "  --scene FILE  the first scene (default: <content>/scene.json)\n"
        "  --frames N    stop after N frames (0: until the application quits)\n"
        "  --fast        do not wait for real time between frames\n"
        "  --fps N       target frame rate (default 60)\n"
        "  --tables DIR  load the packed configuration tables of DIR (configconv to-binary)\n"
        "  --sdk-domain URL  the SDK back end the launcher starts with (its package's SDK domain)\n"
        "  --remote-url URL  the remote-package record switched on (saving to disk) with this content server\n"
        "  --assets M    the sample application's assets: bundle (from the packaged folder) or resources (default)\n"
        "  --streaming DIR  the packaged read-only folder (default: <content>/StreamingAssets)\n"
        "  --app-version V  the app's version (default 1.0.0)\n"
        "  --until S     exit 0 after the frame that reached S (handoff: the delivered code's MainGameStart\n"
        "                was attached; ready: the application object finished starting), 3 when the\n"
        "                frames ran out first\n"
        "  --game-server HOST:PORT  log in to that game server once the application has started\n"
        "  --game-server-timeout S  seconds each for its handshake and its login reply (default 10)\n"
        "  --game-server-reconnects N  tries after a failed one, each after a doubling pause (default 5)\n"
        "  --log-file F  every log message whole (stack texts and colour tags kept) to F as well\n"
        "  --frame-record N FILE  the canonical record of frame N (1: the first stepped) to FILE\n"
        "  --input NAME=FILE  an input script (repeatable), played from the frame the application starts NAME");
}
}  // namespace

// Runs in four stages: parse the options, set up paths and registrations, build the scene, then
// step frames until a limit, a quit or the --until stage ends the loop. Exit code 2 means a bad
// command line, 1 a failed set-up or frame record, and 3 an --until stage that was not reached. A
// quit requested by the application returns the application's own code instead.
int main(int argc, char** argv) {
    std::string content = "content", persistent, tables, scene, sdkDomain, remoteUrl, assets = "resources", streaming, appVersion, until, gameServer, logFile;
    long frames = 0;
    long recordFrame = 0;
    std::string recordFile;
    bool recordFailed = false;
    bool fast = false;
    Player::GameServerLoginLimits loginLimits;
    int fps = 60;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Takes the argument after the current option and moves i onto it, so the loop does not
        // read it as an option. With "--fps 30" at positions 1 and 2 it returns "30" and parsing
        // goes on at 3. An option at the end of the line with no value ends the process with 2.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) {
                Usage();
                std::exit(2);
            }
            return argv[++i];
        };
        if (a == "--content") content = value();
        else if (a == "--frames") frames = std::strtol(value().c_str(), nullptr, 10);
        else if (a == "--fast") fast = true;
        else if (a == "--fps") fps = std::atoi(value().c_str());
        else if (a == "--persistent") persistent = value();
        else if (a == "--tables") tables = value();
        else if (a == "--scene") scene = value();
        else if (a == "--sdk-domain") sdkDomain = value();
        else if (a == "--remote-url") remoteUrl = value();
        else if (a == "--assets") assets = value();
        else if (a == "--streaming") streaming = value();
        else if (a == "--app-version") appVersion = value();
        else if (a == "--until") until = value();
        else if (a == "--game-server") gameServer = value();
        else if (a == "--game-server-timeout") {
            char* end = nullptr;
            const std::string text = value();
            loginLimits.handshakeTimeout = loginLimits.loginTimeout = std::strtod(text.c_str(), &end);
            // The whole text must be a number: no digits leave end at the start, and "5s" leaves
            // it on the "s". The range test is negated so that "nan", which strtod accepts, fails
            // as well. 0 and 86400 are both refused.
            if (end == text.c_str() || *end || !(loginLimits.loginTimeout > 0 && loginLimits.loginTimeout < 86400)) {
                Usage();
                return 2;
            }
        } else if (a == "--game-server-reconnects") {
            char* end = nullptr;
            const std::string text = value();
            const long n = std::strtol(text.c_str(), &end, 10);
            // 0 is allowed and leaves just the first try. The upper bound also makes the cast to
            // int below lossless.
            if (end == text.c_str() || *end || n < 0 || n > 100) {
                Usage();
                return 2;
            }
            loginLimits.reconnects = static_cast<int>(n);
        }
        else if (a == "--log-file") logFile = value();
        else if (a == "--frame-record") {
            // Two values follow this option, read in separate statements so that the number is
            // taken before the file name.
            recordFrame = std::strtol(value().c_str(), nullptr, 10);
            recordFile = value();
            // Text that is no number gives 0 from strtol, so it is refused here too.
            if (recordFrame <= 0) {
                Usage();
                return 2;
            }
        }
        else if (a == "--input") {
            // NAME=FILE: read now, played from the frame the application starts NAME.
            const std::string given = value();
            // The first '=' splits the text, so a file name may hold more of them: "Main=a=b.txt"
            // gives the name "Main" and the file "a=b.txt". An empty name is refused below.
            const size_t eq = given.find('=');
            std::string error;
            std::optional<Platform::InputScript> script;
            if (eq == 0 || eq == std::string::npos) error = "--input takes NAME=FILE, not " + given;
            else script = Platform::InputScript::Load(given.substr(eq + 1), &error);
            // A script that did not load stops the test before Register, so *script is not read
            // while empty.
            if (!script || !Platform::InputScript::Register(given.substr(0, eq), std::move(*script), &error)) {
                std::fprintf(stderr, "player: %s\n", error.c_str());
                return 2;
            }
        }
        else {
            Usage();
            // A request for help takes the same path as an unknown option and differs just in its
            // exit code.
            return a == "--help" || a == "-h" ? 0 : 2;
        }
    }
    // atoi gives 0 for text that is no number, so such a value falls back to 60 as well. The loop
    // divides by fps when the application sets no usable target, so it must stay positive.
    if (fps <= 0) fps = 60;
    std::string gameHost;
    int gamePort = 0;
    // gameHost stays empty without --game-server, and that is what later tells whether to start
    // the login.
    if (!gameServer.empty() && !Player::ParseGameServer(gameServer, &gameHost, &gamePort)) {
        Usage();
        return 2;
    }
    // After this check until is empty, "handoff" or "ready", which lets the stage test in the loop
    // treat whatever is not "handoff" as "ready".
    if ((assets != "bundle" && assets != "resources") || (!until.empty() && until != "handoff" && until != "ready")) {
        Usage();
        return 2;
    }

    // Set before the rest of the set-up, so that messages from there on can reach the file.
    if (!logFile.empty() && !Platform::Log::SetLogFile(logFile)) {
        std::fprintf(stderr, "player: cannot write the log file %s\n", logFile.c_str());
        return 1;
    }
    Platform::MainThreadQueue::SetMainThread();
    // Made absolute, so a later change of the working folder does not move it. The Resources root,
    // the shader list and the layers file below are formed from this path, so it has to be set
    // before them.
    Platform::Application::dataPath(std::filesystem::absolute(content).string());
    if (!persistent.empty()) Platform::Application::persistentDataPath(std::filesystem::absolute(persistent).string());
    Platform::Application::targetFrameRate(fps);
    if (!appVersion.empty()) Platform::Application::version(appVersion);
    if (!streaming.empty()) Platform::Application::streamingAssetsPath(std::filesystem::absolute(streaming).string());
    Platform::Resources::SetRoot(std::filesystem::path(Platform::Application::dataPath()) / "Resources");
    // The shader list: every shader the world loads by name.
    if (const auto shaderList = std::filesystem::path(Platform::Application::dataPath()) / "shaders.json";
        std::filesystem::exists(shaderList))
        Platform::ShaderRegistry::LoadList(shaderList.string());
    // A content folder without layers.json is accepted and the load is skipped, as with the shader
    // list.
    if (const auto layers = std::filesystem::path(Platform::Application::dataPath()) / "layers.json"; std::filesystem::exists(layers)) Platform::LayerMask::Load(layers.string());
    Player::UseBundleAssets(assets == "bundle");
    // Registration comes before the scene is built, because scene files refer to behaviours by
    // name.
    Player::RegisterBehaviours();
    Player::RegisterFrameTypes();
    // The account services reach the SDK before anything calls its facade.
    VornSpace::VornAccount::Install();
    // The world's upper layers fill the scene's hooks.
    OrvaneEngine::Entities::Install();
    OrvaneEngine::Water::Install();
    OrvaneEngine::Render::InstallDeviceAnswers();
    RegisterLauncherTypes();
    // The scene's launcher reads the cached package record, so the domain is set before it is built.
    if (!sdkDomain.empty()) {
        // A package that does not load and one without the wanted record both end as a null sdk,
        // which stops the player with 1.
        auto package = Platform::Resources::Load<LaunchConfigrationPakcage>("Launcher/LaunchConfig");
        auto sdk = package ? package->GetConfigration<SDKConfigration>() : nullptr;
        if (!sdk) {
            Platform::Log::Error("player: --sdk-domain: Launcher/LaunchConfig holds no SDKConfigration");
            return 1;
        }
        // The sample's analytics server is the SDK back end too: it moves with the domain.
        auto& sdkAsset = VornSpace::VornConfigManager::Instance().GetConfig();
        // Held by reference, so the assignment below changes the configuration itself.
        auto& analytics = sdkAsset.miniGame.taConfig.SERVER_URL;
        // rfind with position 0 is a prefix test. With the domain "D" and the address "D/log", a
        // new domain "N" gives "N/log"; an address elsewhere is left alone. The empty domain is
        // ruled out first, since it is a prefix of any text and would put the new domain in front
        // of a whole address.
        if (!sdkAsset.domain.empty() && analytics.rfind(sdkAsset.domain, 0) == 0)
            analytics = sdkDomain + analytics.substr(sdkAsset.domain.size());
        sdk->domain = sdkDomain;
    }
    if (!remoteUrl.empty()) {
        // Also has to run before the scene is built, so that the launcher finds the changed
        // record.
        auto package = Platform::Resources::Load<LaunchConfigrationPakcage>("Launcher/LaunchConfig");
        auto remote = package ? package->GetConfigration<RemotePackageConfigration>() : nullptr;
        if (!remote) {
            Platform::Log::Error("player: --remote-url: Launcher/LaunchConfig holds no RemotePackageConfigration");
            return 1;
        }
        remote->Enable = true;
        remote->SaveToDisk = true;
        remote->RemoteUrl = remoteUrl;
    }

    // A --scene path is used as given, relative to the working folder and not to the content
    // folder.
    const auto sceneFile = scene.empty() ? std::filesystem::path(content) / "scene.json" : std::filesystem::path(scene);
    std::string error;
    std::vector<Platform::Ref<Platform::SceneObject>> roots;
    if (!Platform::SceneFile::BuildFromFile(sceneFile, &roots, &error)) {
        Platform::Log::Error("player: " + error);
        return 1;
    }
    Platform::Log::Info("player: scene '" + Platform::SceneManager::GetActiveScene().name + "' with " +
                        std::to_string(roots.size()) + " root objects");

    // Runs before the first step, so a table that fails to load ends the player before any frame.
    if (!tables.empty() && !Player::LoadSampleTables(tables)) return 1;
    if (!gameHost.empty()) Player::StartGameServerLogin(gameHost, gamePort, loginLimits);

    using Clock = std::chrono::steady_clock;
    // Taken after the set-up, so the time spent loading does not count towards the first frame's
    // dt.
    auto last = Clock::now();
    long ran = 0;
    bool reached = false;
    // Evaluated after a step, and just when --until was given.
    auto stage = [&] { return until == "handoff" ? GameLoading::handOffs > 0 : OrvaneClient::OVApplication::IsInited; };
    // Zero or a negative count sets no limit; the loop then ends by a quit or by --until.
    while (frames <= 0 || ran < frames) {
        // The game may change the target rate while it runs.
        int target = Platform::Application::targetFrameRate();
        // A target of 0 or less falls back to fps. A target of 30 gives about 0.033 seconds a
        // frame.
        const auto frameTime = std::chrono::duration<double>(1.0 / (target > 0 ? target : fps));
        double dt;
        if (fast) {
            // The step is the nominal frame time, not the measured one, so game time advances
            // evenly however quickly the frames run.
            dt = frameTime.count();
        } else {
            // The cast turns seconds held as a double into whole clock ticks, which the time point
            // needs. When due has already passed, sleep_until returns at once: at 60 fps, a frame
            // that took 50 ms gives the next step a dt of about 0.05.
            auto due = last + std::chrono::duration_cast<Clock::duration>(frameTime);
            std::this_thread::sleep_until(due);
            auto now = Clock::now();
            dt = std::chrono::duration<double>(now - last).count();
            // The next frame is timed from the actual wake-up, not from due, so lost time is not
            // made up with a burst of short frames.
            last = now;
        }
        Platform::Player::Step(dt);
        ++ran;
        // ran was just raised, so it is 1 after the first step; the default recordFrame of 0
        // matches no frame.
        if (ran == recordFrame) {
            // Nothing runs between this step and the next, so the record is whole here.
            std::ofstream out(recordFile, std::ios::binary | std::ios::trunc);
            Platform::GraphicsDevice::record().WriteCanonical(out);
            out.close();
            // Tested after close, so a failure while flushing the last buffered bytes counts as
            // well as one from opening or writing. The loop still goes on, and recordFailed turns
            // into exit code 1 at the end.
            if (!out) {
                Platform::Log::Error("player: --frame-record: cannot write " + recordFile);
                recordFailed = true;
            } else {
                Platform::Log::Info("player: frame " + std::to_string(ran) + " record written to " + recordFile);
            }
        }
        // A quit is looked at before the --until stage; when both fall in one frame, the
        // application's exit code decides.
        if (Platform::Application::isQuitRequested()) break;
        if (!until.empty() && stage()) {
            reached = true;
            break;
        }
    }
    // Shutdown comes first, so log messages and settings changes it causes are still in time for
    // the two calls after it.
    Platform::Player::Shutdown();
    Platform::Log::DeliverPending();
    Platform::Settings::Save();
    Platform::Log::Info("player: " + std::to_string(ran) + " frames");
    // This outranks the checks below: after a quit, a missing frame record or an unreached stage
    // does not change the exit code.
    if (Platform::Application::isQuitRequested()) return Platform::Application::exitCode();
    // The loop can end before the wanted frame: --frames 10 with --frame-record 20 stops at ran 10
    // and returns 1. Reaching the --until stage early has the same effect.
    if (recordFrame > 0 && ran < recordFrame) {
        Platform::Log::Error("player: --frame-record " + std::to_string(recordFrame) + " not reached in " +
                             std::to_string(ran) + " frames");
        return 1;
    }
    if (recordFailed) return 1;
    // Comes after both record checks, so a run that misses its record and its stage returns 1, not
    // 3.
    if (!until.empty() && !reached) {
        Platform::Log::Error("player: --until " + until + " not reached in " + std::to_string(ran) + " frames");
        return 3;
    }
    return 0;
}
