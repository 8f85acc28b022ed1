// devserver: serves a folder and scripted routes on 127.0.0.1 until interrupted.
//   devserver --root DIR [--port N] [--log FILE] [--script FILE] [--port-file FILE]
#include <csignal>
#include <fstream>
#include <iostream>
#include <string>

#include <unistd.h>

#include "apps/devserver/DevServer.h"

namespace {
volatile std::sig_atomic_t g_stop = 0;
void OnSignal(int) { g_stop = 1; }
}  // namespace

int main(int argc, char** argv) {
    DevServer::Options options;
    std::string script, portFile;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string key = argv[i], value = argv[i + 1];
        if (key == "--root") options.root = value;
        else if (key == "--port") options.port = std::stoi(value);
        else if (key == "--log") options.logFile = value;
        else if (key == "--script") script = value;
        else if (key == "--port-file") portFile = value;
        else {
            std::cerr << "unknown option " << key << "\n";
            return 2;
        }
    }
    DevServer::Server server(options);
    if (!script.empty()) {
        std::ifstream in(script);
        server.LoadScript(DevServer::Json::parse(in));
    }
    int port = server.Start();
    if (port <= 0) {
        std::cerr << "devserver: cannot bind 127.0.0.1\n";
        return 1;
    }
    if (!portFile.empty()) std::ofstream(portFile) << port << "\n";
    std::cout << "devserver listening on " << server.BaseUrl() << std::endl;
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    while (!g_stop) pause();
    server.Stop();
    return 0;
}
