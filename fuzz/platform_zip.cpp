// Any archive bytes: the reader lists entries and reads each under a cap, and the unpack
// routine runs over them into a scratch folder with a small size cap. Nothing may be written
// outside the folder and no half file may stay behind.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Platform/IO/Settings.h"
#include "Platform/IO/ZipArchive.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Update/VornZipHelper.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path scratch = [] {
        VornSpace::EngineLog::SetSink([](VornSpace::EngineLog::Channel, const std::string&) {});
        fs::path dir = fs::temp_directory_path() / ("fuzz_platform_zip_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Platform::Settings::SetFile(dir / "settings.json");
        return dir;
    }();
    std::vector<uint8_t> bytes(data, data + size);
    try {
        auto zip = Platform::ZipArchive::OpenMemory(bytes);
        for (size_t i = 0; i < zip.entries().size(); ++i) {
            try {
                (void)zip.Read(i, 1 << 20);
            } catch (const Platform::ZipError&) {
            }
        }
    } catch (const Platform::ZipError&) {
    }

    const fs::path out = scratch / "out";
    fs::create_directories(out);
    Platform::Files::WriteAllBytes(out / "in.zip", bytes);
    VornSpace::UnzipJob job({(out / "in.zip").string()}, false, {}, 4 << 20);
    while (job.Run() == VornSpace::UnzipJob::Step::Yield) {
    }
    for (const auto& name : Platform::Files::List(out, true))
        if (name.find(VornSpace::UnzipJob::SUFFIX) != std::string::npos) __builtin_trap();
    for (const auto& name : Platform::Files::List(scratch))
        if (name != "out" && name != "settings.json" && name.rfind("settings.json", 0) != 0) __builtin_trap();
    std::error_code ec;
    fs::remove_all(out, ec);
    return 0;
}
