#pragma once
// The zip resources', file sets' and second hot-update form's tests: an SDK scene over a fresh
// persistent folder whose back end also serves a content folder, archives built by Info-ZIP
// `zip` (or crafted by Python's zipfile), lists with MD5s from md5sum.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "Root/sdk/Update/VornZipHelper.h"
#include "Root/sdk/tests/DownloadTestSupport.h"
#include "Root/sdk/tests/SdkFacadeSupport.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace ZipTest {

namespace fs = std::filesystem;
using Json = Platform::Json;
using VornTest::Received;

inline const char* kInfoPath = "/api/p1/dynamic_update/o_system/android";

// Runs a shell command; the test fails on a non-zero status.
inline std::string Sh(const std::string& command) {
    int status = 0;
    std::string out = OrvaneTest::Run(command + " 2>&1", &status);
    EXPECT_EQ(status, 0) << command << "\n" << out;
    return out;
}

// Zips the files under `folder` (names relative to it, Info-ZIP's own order) into `archive`.
inline void ZipFolder(const fs::path& folder, const fs::path& archive, const std::string& options = "-q -r") {
    fs::create_directories(archive.parent_path());
    fs::remove(archive);
    Sh("cd " + OrvaneTest::Quote(folder.string()) + " && zip " + options + " " + OrvaneTest::Quote(fs::absolute(archive).string()) + " .");
}

// A crafted archive: entries as Python's zipfile writes them. Each entry is {name, bytes} with
// optional "link" (a symbolic link entry) and "size" (a central-directory size that lies).
inline void CraftZip(const fs::path& archive, const Json& entries, bool truncateDirectory = false) {
    fs::create_directories(archive.parent_path());
    const fs::path script = archive.string() + ".py";
    std::ofstream(script) << R"PY(
import json, struct, sys, zipfile
path, spec, cut = sys.argv[1], json.load(open(sys.argv[2])), sys.argv[3] == "1"
with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
    for e in spec:
        info = zipfile.ZipInfo(e["name"])
        info.compress_type = zipfile.ZIP_STORED if e.get("stored") else zipfile.ZIP_DEFLATED
        if e.get("link"):
            info.create_system = 3
            info.external_attr = (0o120777 << 16)
        z.writestr(info, e.get("bytes", ""))
data = bytearray(open(path, "rb").read())
for e in spec:
    if "size" in e:
        name = e["name"].encode()
        at = data.find(b"PK\x01\x02" + b"", 0)
        while at >= 0:
            n = struct.unpack_from("<H", data, at + 28)[0]
            if bytes(data[at + 46: at + 46 + n]) == name:
                struct.pack_into("<I", data, at + 24, e["size"])
                break
            at = data.find(b"PK\x01\x02", at + 4)
if cut:
    data = data[:data.find(b"PK\x01\x02") + 10]
open(path, "wb").write(bytes(data))
)PY";
    const fs::path spec = archive.string() + ".json";
    std::ofstream(spec) << entries.dump();
    Sh("python3 " + OrvaneTest::Quote(script.string()) + " " + OrvaneTest::Quote(archive.string()) + " " +
       OrvaneTest::Quote(spec.string()) + " " + (truncateDirectory ? "1" : "0"));
    fs::remove(script);
    fs::remove(spec);
}

// "x|md5|name|size\n" per name (the layout of the zip resources and file sets) or
// "md5|name|size\n" (the second form), MD5s by md5sum.
inline std::string ListOf(const fs::path& folder, const std::vector<std::string>& names, bool plainLayout = false) {
    std::string list;
    for (const auto& n : names) {
        const std::string md5 = DownloadTest::Md5OfFile((folder / n).string());
        const std::string size = std::to_string(fs::file_size(folder / n));
        list += plainLayout ? md5 + "|" + n + "|" + size + "\n" : "x|" + md5 + "|" + n + "|" + size + "\n";
    }
    return list;
}

inline Json InfoAnswer(Json cdns, Json list) {
    return Json{{"status", 1},
                {"msg", ""},
                {"data",
                 {{"force_update_version", ""},
                  {"force_update_url", ""},
                  {"force_update_type", ""},
                  {"hot_update_url", std::move(cdns)},
                  {"hot_update_list", std::move(list)}}}};
}

// A content folder served by the back end, an SDK scene over a fresh persistent folder and an
// app-packed folder.
struct ZipScene {
    fs::path content;
    bool ownContent;
    std::unique_ptr<DevServer::Server> server;
    std::unique_ptr<VornTest::SdkScene> sdk;
    fs::path persistent, streaming;

    // A scratch content folder, or a given one that is served as it is and kept.
    explicit ZipScene(fs::path served = {})
        : content(served.empty() ? OrvaneTest::ScratchDir("zipupdate_content") : served),
          ownContent(served.empty()),
          server(std::make_unique<DevServer::Server>(DevServer::Options(content.string()))) {
        sdk = std::make_unique<VornTest::SdkScene>(server.get());
        persistent = sdk->world.scope.dir / "persistent";
        streaming = sdk->world.scope.dir / "streaming";
        fs::create_directories(persistent);
        fs::create_directories(streaming);
        Platform::Application::persistentDataPath(persistent.string());
        Platform::Application::streamingAssetsPath(streaming.string());
        sdk->InstallServices();
        sdk->Listen();
        VornSpace::Log::enable = true;
    }
    ~ZipScene() {
        Platform::FaultInjector::Reset();
        VornSpace::VornZipHelper::maxTotalSize = int64_t{8} << 30;
        sdk.reset();
        server.reset();
        std::error_code ec;
        if (ownContent) fs::remove_all(content, ec);
    }

    std::string Cdn() const { return server->BaseUrl() + "/cdn"; }
    void Answer(const Json& answer) { server->AddJsonRoute("GET", kInfoPath, answer); }
    static VornSpace::IAssetsUpdate& Update() { return *VornTest::SdkScene::Impl()._assetsUpdate; }
    std::vector<Received>& Calls() { return sdk->listener->calls; }

    // Frames until a result with one of the codes arrives at or after `from`; code 0 when none.
    Received Await(const std::vector<int>& codes, size_t from) {
        Received found{0, "", false};
        VornTest::FramesUntil([&] {
            for (size_t i = from; i < Calls().size(); ++i)
                if (std::find(codes.begin(), codes.end(), Calls()[i].code) != codes.end()) {
                    found = Calls()[i];
                    return true;
                }
            return false;
        });
        return found;
    }
    template <typename F>
    Received Run(F start, const std::vector<int>& codes) {
        size_t from = Calls().size();
        start();
        return Await(codes, from);
    }
    std::vector<int> CodesFrom(size_t from) const {
        std::vector<int> codes;
        for (size_t i = from; i < sdk->listener->calls.size(); ++i) codes.push_back(sdk->listener->calls[i].code);
        return codes;
    }
    size_t RequestsTo(const std::string& part) const {
        size_t n = 0;
        for (const auto& r : server->Requests()) n += r.value("target", "").find(part) != std::string::npos;
        return n;
    }
    static Json Data(const Received& r) { return Json::parse(r.data); }
};

}  // namespace ZipTest
