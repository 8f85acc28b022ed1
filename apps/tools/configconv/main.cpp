// configconv: turns a folder of text tables into the packed binary form and back.
//   configconv to-binary <text folder> <out folder>
//   configconv to-text <binary folder> <out folder>
// The folder's tables.txt names each table's row type; the row types known here are the
// sample set's (samples/config/SampleRows.h) and the core's own.
#include <cstdio>
#include <exception>
#include <string>

#include "OrvaneEngineCore/Config/ConfigConvert.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "samples/config/SampleRows.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: configconv to-binary|to-text <in folder> <out folder>\n");
        return 2;
    }
    OrvaneEngineCore::Log::Init(std::make_shared<OrvaneEngineCore::ConsoleLogger>());
    OrvaneEngineCore::Log::Level = OrvaneEngineCore::Log::LogLevel::Warning;
    std::string mode = argv[1];
    try {
        if (mode == "to-binary") {
            OrvaneEngineCore::ConfigConvert::TextToBinary(argv[2], argv[3]);
        } else if (mode == "to-text") {
            OrvaneEngineCore::ConfigConvert::BinaryToText(argv[2], argv[3]);
        } else {
            std::fprintf(stderr, "unknown mode %s\n", mode.c_str());
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "configconv: %s\n", e.what());
        return 1;
    }
    return 0;
}
