// A list file of any content read by the update module's list reader and its need list run over
// a temporary folder: every entry names a place inside the folder, and the need list neither
// leaves it nor fails but by a refused delete.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "Platform/IO/Files.h"
#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Update/UpdateLists.h"

using namespace VornSpace;
namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path dir = [] {
        EngineLog::SetSink([](EngineLog::Channel, const std::string&) {});
        Log::enable = false;
        return fs::temp_directory_path() / ("sdk_update_lists_" + std::to_string(getpid()));
    }();
    const fs::path folder = dir / "folder";
    fs::remove_all(dir);
    fs::create_directories(folder / "a");
    std::ofstream(folder / "a" / "b.bin") << "bbb";
    std::ofstream(folder / "c.bin") << "c";
    std::ofstream(dir / "outside.bin") << "keep";
    std::ofstream(dir / "list.txt", std::ios::binary).write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));

    const bool second = size && (data[0] & 1);
    const ListFormat format = second ? ListFormat{0, 1, 2, true, "parseListSetting:"} : ListFormat{};
    auto read = UpdateLists::ReadFile((dir / "list.txt").string(), format, folder.string());
    if (!read.ok()) __builtin_trap();
    std::vector<std::shared_ptr<DownloadBean>> beans;
    for (const auto& e : read.entries) {
        if (e.size < 0 || e.path.empty() || e.path[0] == '/' || e.path.find('\0') != std::string::npos) __builtin_trap();
        for (size_t at = 0; (at = e.path.find("..", at)) != std::string::npos; ++at)
            if ((at == 0 || e.path[at - 1] == '/') && (at + 2 == e.path.size() || e.path[at + 2] == '/')) __builtin_trap();
        beans.push_back(std::make_shared<DownloadBean>("http://cdn/" + e.path, (folder / e.path).string(), e.md5, e.name,
                                                       e.size, 3));
    }
    auto backup = UpdateLists::Md5ByName(read.entries, "list-setting-backup.txt");
    try {
        auto need = UpdateLists::NeedList(beans, size > 1 && (data[1] & 1), &backup);
        if (need.size() > beans.size()) __builtin_trap();  // each bean at most once
        UpdateLists::TotalSize(need);
    } catch (const Platform::IoError&) {
        // a place that is a folder cannot be deleted as a file
    }
    if (!fs::exists(dir / "outside.bin")) __builtin_trap();
    return 0;
}
