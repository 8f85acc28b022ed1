// devserver: serves a folder and scripted routes on 127.0.0.1 until interrupted.
//   devserver --root DIR [--port N] [--log FILE] [--script FILE] [--port-file FILE] [--profile sdk]
// "--profile sdk" adds the SDK back end's account services (SdkBackend) and the default channel's
// account server (AccountServer, accounts from the script's "ovsdk_accounts") to the scripted routes;
// the real-name signing suffix comes from the environment (DEVSERVER_REAL_NAME_SIGN_SUFFIX), not
// from the command line, where other users could read it.
// Bad arguments or a script that cannot be loaded print a reason and the usage line and exit 2.
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include <unistd.h>

#include "apps/devserver/AccountServer.h"
#include "apps/devserver/DevServer.h"
#include "apps/devserver/SdkBackend.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }

int Usage(const std::string& why) {
    std::cerr << "devserver: " << why << "\n"
              << "usage: devserver --root DIR [--port N] [--log FILE] [--script FILE] [--port-file FILE] [--profile sdk]\n";
    return 2;
}

// A TCP port: digits only, 1 to 65535 (0, the default, picks a free one).
bool ParsePort(const std::string& text, int& port) {
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    return ec == std::errc() && end == text.data() + text.size() && port >= 1 && port <= 65535;
}
}  // namespace

int main(int argc, char** argv) {
    DevServer::Options options;
    std::string script, portFile, profile;
    if (argc % 2 == 0) return Usage(std::string("no value for ") + argv[argc - 1]);
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--root") options.root = value;
        else if (key == "--port") {
            if (!ParsePort(value, options.port)) return Usage("--port takes a number from 1 to 65535, not '" + value + "'");
        } else if (key == "--log") options.logFile = value;
        else if (key == "--script") script = value;
        else if (key == "--port-file") portFile = value;
        else if (key == "--profile") {
            if (value != "sdk") return Usage("the only profile is sdk, not '" + value + "'");
            profile = value;
        }
        else return Usage("unknown option " + key);
    }
    DevServer::Server server(options);
    DevServer::Json loaded;
    if (!script.empty()) {
        std::ifstream in(script);
        if (!in) return Usage("cannot read the script " + script);
        try {
            loaded = DevServer::Json::parse(in);
            server.LoadScript(loaded);
        } catch (const std::exception& e) {
            return Usage("the script " + script + " is not a routes and faults script: " + e.what());
        }
    }
    std::unique_ptr<DevServer::SdkBackend> backend;
    std::unique_ptr<DevServer::AccountServer> accounts;
    if (profile == "sdk") {
        DevServer::SdkBackend::Options sdk;
        if (const char* suffix = std::getenv("DEVSERVER_REAL_NAME_SIGN_SUFFIX")) sdk.signSuffix = suffix;
        backend = std::make_unique<DevServer::SdkBackend>(server, sdk);
        // The default channel's account server, with the script's accounts.
        accounts = std::make_unique<DevServer::AccountServer>(server);
        if (loaded.is_object()) accounts->LoadAccounts(loaded);
        // Only accounts the account server logged in pass "login_three".
        backend->CheckDefaultChannelLogins([a = accounts.get()](const std::string& uid, const std::string& token) {
            return a->IsIssuedToken(uid, token);
        });
    }
    int port = server.Start();
    if (port <= 0) {
        std::cerr << "devserver: cannot bind 127.0.0.1\n";
        return 1;
    }
    if (!portFile.empty()) std::ofstream(portFile) << port << "\n";
    std::cout << "devserver listening on " << server.BaseUrl() << "\n"
              << "devserver control token " << server.ControlToken() << std::endl;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) pause();
    server.Stop();
    return 0;
}
