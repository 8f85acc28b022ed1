#pragma once
// The hot update's tests: an SDK scene whose persistent folder is fresh, a content tree
// "<root>/cdn/<app>/<hot>/GameRes/" with a list made by md5sum, and the information answer
// scripted on the back end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Platform/App/Application.h"
#include "Platform/IO/Files.h"
#include "Platform/IO/Settings.h"
#include "Root/sdk/Update/AssetsUpdateHandler.h"
#include "Root/sdk/Update/GamePatchSDK.h"
#include "Root/sdk/Update/GamePatchUtils.h"
#include "Root/sdk/tests/DownloadTestSupport.h"
#include "Root/sdk/tests/SdkFacadeSupport.h"

namespace VornTest {

namespace fs = std::filesystem;
using Json = Platform::Json;

inline const char* kHotUpdatePath = "/api/p1/dynamic_update/o_system/android";

// An information answer (status 1) with the given data.
inline Json HotUpdateAnswer(Json data) { return Json{{"status", 1}, {"msg", ""}, {"data", std::move(data)}}; }

// The data of an answer that names no forced update.
inline Json HotUpdateData(Json cdns, Json list) {
    return Json{{"force_update_version", ""},
                {"force_update_url", ""},
                {"force_update_type", ""},
                {"hot_update_url", std::move(cdns)},
                {"hot_update_list", std::move(list)}};
}

// Files of one hot version under <root>/cdn/<app>/<hot>/GameRes/.
struct ContentTree {
    fs::path root;
    std::string app = "1.0.0", hot = "h1";

    fs::path GameRes() const { return root / "cdn" / app / hot / "GameRes"; }
    void Put(const std::string& name, const std::string& bytes) const { DownloadTest::WriteFile(GameRes() / name, bytes); }
    std::string Bytes(const std::string& name) const { return DownloadTest::ReadFile(GameRes() / name); }
    // "x|<md5 by md5sum>|name|size" per name, "\n" after each; the text written as list.settings.
    std::string WriteList(const std::vector<std::string>& names) const {
        std::string list;
        for (const auto& n : names)
            list += "x|" + DownloadTest::Md5OfFile((GameRes() / n).string()) + "|" + n + "|" +
                    std::to_string(fs::file_size(GameRes() / n)) + "\n";
        std::ofstream(GameRes() / "list.settings", std::ios::binary) << list;
        return list;
    }
    // The server path of a file.
    std::string Path(const std::string& name) const { return "/cdn/" + app + "/" + hot + "/GameRes/" + name; }
};

// An SDK scene, prepared with the test services, over a fresh persistent folder.
struct HotUpdateScene : SdkScene {
    fs::path persistent;

    explicit HotUpdateScene(DevServer::Server* shared = nullptr) : SdkScene(shared) {
        persistent = world.scope.dir / "persistent";
        fs::create_directories(persistent);
        Platform::Application::persistentDataPath(persistent.string());
        InstallServices();
        Listen();
    }
    ~HotUpdateScene() { Platform::FaultInjector::Reset(); }

    void Answer(const Json& answer) { server.AddJsonRoute("GET", kHotUpdatePath, answer); }
    static VornSpace::IAssetsUpdate& Update() { return *Impl()._assetsUpdate; }
    static std::string PatchDir() { return VornSpace::GamePatchUtils::GetCacheDir(); }

    // Runs a check (the handler directly, so no throttle applies) until a check result arrives.
    Received Check() {
        size_t from = listener->calls.size();
        Update().GetHotUpdateInfo(Url(kHotUpdatePath));
        return Await({1001, 1002, 1003, 1111}, from);
    }
    // Starts the download of the last check and waits for its outcome (1101, 1103 or a 1002).
    Received Download() {
        size_t from = listener->calls.size();
        Update().StartHotUpdate();
        return Await({1002, 1101, 1103}, from);
    }
    // The first result with one of the codes at or after index `from`; code 0 when none came.
    Received Await(const std::vector<int>& codes, size_t from) {
        Received found{0, "", false};
        FramesUntil([&] {
            for (size_t i = from; i < listener->calls.size(); ++i)
                if (std::find(codes.begin(), codes.end(), listener->calls[i].code) != codes.end()) {
                    found = listener->calls[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    std::vector<Received> CallsWith(int code) const {
        std::vector<Received> out;
        for (const auto& c : listener->calls)
            if (c.code == code) out.push_back(c);
        return out;
    }
};

// 1001's data as the handler writes it.
inline std::string InfoJson(const std::string& path, int64_t size, int64_t count, const std::string& hotVer) {
    return Json{{"path", path}, {"totalSize", size}, {"totalCount", count}, {"hotVer", hotVer}}.dump();
}

}  // namespace VornTest
