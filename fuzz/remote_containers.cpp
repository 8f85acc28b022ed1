// A package container over arbitrary bytes, unpacked into a scratch folder under a small cap:
// nothing may be written outside it, and every listed name is a file inside it.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "Platform/IO/MemoryStream.h"
#include "Remotepackage/Packer/PackageDefaultPacker.h"
#include "Remotepackage/Packer/PackageZIPPacker.h"

namespace fs = std::filesystem;
using namespace Remotepackage;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path base = fs::temp_directory_path() / ("remote_container_fuzz_" + std::to_string(::getpid()));
    static const fs::path out = base / "out";
    fs::remove_all(base);
    fs::create_directories(out);
#if REMOTE_CONTAINER_ZIP
    PackageZIPPacker packer;
#else
    PackageDefaultPacker packer;
#endif
    packer.MaxUnpackBytes = 1 << 20;
    Platform::MemoryStream input(std::vector<uint8_t>(data, data + size));
    std::vector<std::string> names;
    try {
        packer.Unpack(input, out.string(), names);
        for (const auto& n : names)
            if (!fs::is_regular_file(out / n)) std::abort();
    } catch (const std::exception&) {
    }
    for (const auto& e : fs::directory_iterator(base))
        if (e.path() != out) std::abort();  // something escaped the output folder
    return 0;
}
