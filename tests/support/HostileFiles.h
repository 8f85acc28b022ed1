#pragma once
// For tests of files named by outside input: a thread that keeps swapping a link in for a file,
// and a snapshot of a folder's bytes and times to show nothing in it changed.
#include <sys/stat.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <utility>

namespace OrvaneTest {

// Alternates, under `at`, a regular file and a symbolic link to `target` (each renamed into
// place in one step) until it goes out of scope.
class LinkFlipper {
public:
    LinkFlipper(std::filesystem::path at, std::filesystem::path target)
        : at_(std::move(at)), target_(std::move(target)), thread_([this] { Run(); }) {}
    ~LinkFlipper() {
        done_ = true;
        thread_.join();
    }
    LinkFlipper(const LinkFlipper&) = delete;
    LinkFlipper& operator=(const LinkFlipper&) = delete;

private:
    void Run() {
        for (int i = 0; !done_; ++i) {
            std::filesystem::path tmp = at_.parent_path() / ("flip-" + std::to_string(i % 2));
            std::error_code ec;
            std::filesystem::remove(tmp, ec);
            if (i % 2) std::filesystem::create_symlink(target_, tmp, ec);
            else std::ofstream(tmp) << "inside";
            std::filesystem::rename(tmp, at_, ec);
        }
    }
    std::filesystem::path at_, target_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

// Every entry below `folder` (links not followed): its bytes and its modification time in ns.
inline std::map<std::string, std::pair<std::string, int64_t>> FolderState(const std::filesystem::path& folder) {
    std::map<std::string, std::pair<std::string, int64_t>> state;
    std::error_code ec;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        struct stat st {};
        ::lstat(it->path().c_str(), &st);
        std::ifstream in(it->path(), std::ios::binary);
        state[std::filesystem::relative(it->path(), folder).string()] = {
            std::string(std::istreambuf_iterator<char>(in), {}),
            static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec};
    }
    return state;
}

}  // namespace OrvaneTest
