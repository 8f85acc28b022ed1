/*
 * Downloads seven partly present files in one task with five workers, this time from nginx instead
 * of the dev server, and requires each result to match its source byte for byte.
 */
#include <gtest/gtest.h>

#include "Root/sdk/tests/DownloadTestSupport.h"
#include "apps/devserver/Nginx.h"
#include "tests/support/Peers.h"

using namespace DownloadTest;

namespace {
class ThreadedDownloadNginx : public Fixture {};
}  // namespace

// An independent server's byte ranges: partial files of every length resume to identical bytes.
TEST_F(ThreadedDownloadNginx, ResumedFilesAreByteIdentical) {
    ORVANE_REQUIRE_PROGRAM(nginxPath, "nginx");
    DevServer::Nginx nginx(nginxPath, content_.string());
    ASSERT_TRUE(nginx.Start()) << "nginx did not start";

    std::vector<std::shared_ptr<DownloadBean>> beans;
    std::vector<std::string> bodies;
    // Kept lengths: no file at all, a single byte, one below, at and above 8192, and 199999, which
    // leaves just one byte to fetch.
    const std::vector<size_t> kept = {0, 1, 8191, 8192, 8193, 100000, 199999};
    for (size_t i = 0; i < kept.size(); ++i) {
        std::string name = "n/f" + std::to_string(i) + ".bin";
        bodies.push_back(Bytes(200000, 40 + static_cast<int>(i)));
        auto bean = Serve(name, bodies.back());
        // nginx serves the same content folder, so only the URL changes and the size and MD5 from
        // Serve still hold.
        bean->url = nginx.BaseUrl() + "/" + name;
        if (kept[i] > 0) WriteFile(bean->localPath, bodies.back().substr(0, kept[i]));
        beans.push_back(bean);
    }
    Outcome out = RunTask(beans, 5);
    ASSERT_TRUE(out.suc) << out.error.value_or("");
    for (size_t i = 0; i < beans.size(); ++i) {
        EXPECT_EQ(ReadFile(beans[i]->localPath), bodies[i]) << beans[i]->localPath;
        EXPECT_NE(nginx.AccessLog().find("bytes=" + std::to_string(kept[i]) + "-200000"), std::string::npos)
            << nginx.AccessLog();
    }
}
