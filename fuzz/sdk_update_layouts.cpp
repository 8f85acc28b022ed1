// Any list text in each of the update module's layouts: "x|md5|name|size" (hot update, zip
// resources, file sets) and "md5|name|size" (the second form's lists), and the zip record.
// Every accepted name stays below its folder.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/SafePath.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Update/GameZipSDK.h"
#include "Root/sdk/Update/GamePatchSDK2.h"
#include "Root/sdk/Update/GamePatchUtils.h"
#include "Root/sdk/Update/UpdateLists.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once, on the first input. The data path is set before the cache folder is asked for,
    // and the resulting string serves every later input.
    static const std::string folder = [] {
        VornSpace::EngineLog::SetSink([](VornSpace::EngineLog::Channel, const std::string&) {});
        fs::path dir = fs::temp_directory_path() / ("fuzz_sdk_update_lists_" + std::to_string(::getpid()));
        fs::create_directories(dir);
        Platform::Application::persistentDataPath(dir.string());
        return VornSpace::GamePatchUtils::GetCacheDir();
    }();
    std::string text(reinterpret_cast<const char*>(data), size);
    // Pointers are listed so that the formats are not copied. Every line goes through all three,
    // including the layouts it was not written for.
    for (const auto* format : {&VornSpace::GamePatchUtils::Format(), &VornSpace::GameZipCache::Format(),
                               &VornSpace::GamePatchUtils2::Format()})
        for (const auto& line : Platform::Files::SplitLines(text))
            if (auto entry = VornSpace::UpdateLists::ReadLine(line, *format, folder)) {
                if (entry->size < 0 || !Platform::SafePath::IsSafeRelative(entry->path)) __builtin_trap();
            }
    auto map = VornSpace::GamePatchUtils2::ParseText(text, true, true);
    // Order and map must grow together: a name listed twice that entered the order twice but the
    // map once would give 2 against 1 and trap.
    if (map.order.size() != map.byName.size()) __builtin_trap();
    if (auto items = VornSpace::GameZipCache::GetDecompressedFiles(text)) {
        // Accepted text must give one item more than it has bars, empty pieces included: "a|b|c"
        // has two bars and needs three items, and so does "a||".
        size_t bars = 0;
        for (char c : text) bars += c == '|';
        if (items->size() != bars + 1) __builtin_trap();
    }
    return 0;
}
