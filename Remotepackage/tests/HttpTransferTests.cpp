/*
 * Downloads files over real loopback connections and checks what a transfer leaves behind: the
 * outcome code, the receiver events, the bytes on disk and the Range headers the server saw. A
 * fixture serves a random file from a scratch directory, through a dev server with scripted faults
 * or through nginx; some tests put a raw socket listener in their place. A test configures a
 * handler, starts it and then pumps frames until a condition holds, while the transfers work on
 * pool threads. The download registry, its limiter, the thread pool and the CA file setting are
 * shared by the whole process, so running transfers are ended before the servers and directories
 * they use go away. Two small suites check the time-out conversion and the header parsers without
 * any transfer, and one test serves as a child process that another test kills.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <set>
#include <sstream>
#include <thread>

#include "Platform/Net/Net.h"
#include "Platform/Text/Digest.h"
#include "Platform/Threads/MainThreadQueue.h"
#include "Platform/Threads/ThreadPool.h"
#include "Remotepackage/Download/ContentRange.h"
#include "Remotepackage/Download/HttpFileDownloader.h"
#include "Remotepackage/Saver/DiskFileSaver.h"
#include "Remotepackage/tests/TransportTestSupport.h"
#include "apps/devserver/DevServer.h"
#include "apps/devserver/Nginx.h"
#include "apps/devserver/RaceDetectorSuppressions.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackListener.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"
#include "tests/support/SelfSignedCert.h"

using namespace RemoteTest;
namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The outcome table depends on this number: its error texts and the Range of the 416 row spell out
// 1500000, and the cut row needs a file between 1200000 and 1600000 bytes to take exactly four
// requests. Change them together.
constexpr size_t kFileSize = 1500000;

std::string Md5(const fs::path& p) {
    auto bytes = OrvaneTest::ReadFile(p);
    return Platform::Digest::Hex(Platform::DigestKind::MD5,
                                 std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The Range header of every request for `path`, "-" for none: from the dev server's log or from
// nginx's access log ("<request line> <status> <Range> <bytes>").
std::vector<std::string> RangesOf(const DevServer::Server& server, const std::string& path) {
    std::vector<std::string> out;
    for (const auto& r : server.RequestsFor(path))
        out.push_back(r["headers"].contains("Range") ? r["headers"]["Range"].get<std::string>() : "-");
    return out;
}
std::vector<std::string> RangesOf(const DevServer::Nginx& server, const std::string& path) {
    std::vector<std::string> out;
    // The log is read as six blank-separated fields per request, the request line giving the first
    // three. "GET /f.bin HTTP/1.1 206 bytes=300000- 1200000" yields the range "bytes=300000-". The
    // log covers the server's whole run, so a caller that reuses a server has to skip the entries
    // it has already seen.
    std::istringstream log(server.AccessLog());
    std::string method, target, version, status, range, bytes;
    while (log >> method >> target >> version >> status >> range >> bytes)
        if (target == path) out.push_back(range);
    return out;
}

// Gives each test its own content directory and a running dev server; nginx is started only by
// tests that ask for it.
class HttpTransfers : public TransportTest {
protected:
    void SetUp() override {
        TransportTest::SetUp();
        // The running test's name is part of the directory, which keeps side files of one test
        // from being taken up as a resume by another.
        dir_ = OrvaneTest::ScratchDir(std::string("http_") + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_ / "content");
        OrvaneTest::WriteFile(dir_ / "content" / "f.bin", OrvaneTest::RandomBytes(kFileSize, 7));
        // Taken once before any transfer; a finished download counts as intact when its digest
        // equals this one.
        served_ = Md5(dir_ / "content" / "f.bin");
        dev_ = std::make_unique<DevServer::Server>(DevServer::Options{(dir_ / "content").string()});
        ASSERT_GT(dev_->Start(), 0);
    }
    void TearDown() override {
        // Order matters here. Transfers still running write below dir_ and read from the servers,
        // so they are stopped and the pool is given frames to drain before the servers are
        // destroyed and the directory is removed.
        DownloadManager::StopAll();
        Pump([] { return Platform::ThreadPool::Global().BusyCount() == 0; }, 30s);
        // This setting is static and would otherwise outlive the test, leaving the next one with
        // the certificate path of a deleted directory.
        Platform::Net::SetCaFile("");
        dev_.reset();
        nginx_.reset();
        tls_.reset();
        TransportTest::TearDown();
        fs::remove_all(dir_);
    }

    // Starts the plain or the TLS server on first use and hands out the same one afterwards, so
    // its access log grows over a whole test. The creating call returns null when a program is not
    // found, the certificate cannot be made or the server does not start; callers assert on that.
    DevServer::Nginx* Nginx(bool tls = false) {
        auto& slot = tls ? tls_ : nginx_;
        if (slot) return slot.get();
        std::string program = OrvaneTest::FindProgram("nginx");
        if (program.empty()) return nullptr;
        slot = std::make_unique<DevServer::Nginx>(program, (dir_ / "content").string());
        if (tls) {
            std::string openssl = OrvaneTest::FindProgram("openssl");
            if (openssl.empty() || !OrvaneTest::MakeSelfSignedCert(openssl, dir_, cert_)) return nullptr;
            slot->UseTls(cert_.cert, cert_.key);
        }
        return slot->Start() ? slot.get() : nullptr;
    }

    // Frames (with real waits between them) until `done` holds; false when `limit` passed first.
    // `realTime` frames last as long as they say, so the limiter's windows pass in real time.
    static bool Pump(const std::function<bool()>& done, std::chrono::seconds limit = 60s, bool realTime = false) {
        return PumpFrames(done, limit, realTime);
    }

    // Returns a handler that is not started yet, so a test can still set time-outs, retries and
    // receivers. Received bytes go to the target path plus ".cache" and the target itself appears
    // only on success. InterruptRecovery lets a start continue from that side file, and the short
    // RetryDelay keeps tests with retries quick.
    std::shared_ptr<HttpFileDownloader> Downloader(const std::string& url, const fs::path& target) {
        auto h = std::make_shared<HttpFileDownloader>(url, std::make_shared<DiskFileSaver>(target.string()));
        h->InterruptRecovery(true);
        h->RetryDelay = 0.1f;
        return h;
    }

    fs::path dir_;
    std::string served_;
    std::unique_ptr<DevServer::Server> dev_;
    std::unique_ptr<DevServer::Nginx> nginx_, tls_;
    // Filled when the TLS server is created. Being self-signed, the certificate is its own root,
    // so the same file serves as the CA file for the client.
    OrvaneTest::SelfSignedCert cert_;
};

// Adds no behaviour; it gives the tests with many parallel transfers a suite name that a gtest
// filter can select.
class ThreadedHttpTransfers : public HttpTransfers {};

// Nothing lost: what each server behaviour leads to, with the Range of every request, what stays
// of the side file, and whether the final file is the served one.
TEST_F(HttpTransfers, ServerBehaviourToOutcome) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    ORVANE_REQUIRE_PROGRAM(openssl, "openssl");
    // Dev can misbehave on request through a Fault; Plain and Tls are the two nginx servers, which
    // answer by the book.
    enum Server { Dev, Plain, Tls };
    // One case: the input first, then the expected outcome. The outcome defaults describe a clean
    // success (code 0, no side file left, content equal to the served file), so a success row
    // names little more than its ranges.
    struct Row {
        std::string name;
        Server server;
        int64_t saved = 0;  // bytes of the file already in the side file; -1: one more than the file
        DevServer::Fault fault{};
        std::optional<int64_t> expect{};
        float timeout = 30;
        int retries = 0;
        bool caFile = false;
        std::string path = "/f.bin";
        // outcome
        int code = 0;
        std::string text{};  // a part of the final error text
        std::vector<std::string> ranges;
        int64_t side = -1;  // the side file's length afterwards; -1 none
        // Compared only when code is 0. False marks a transfer that reports success although the
        // bytes differ from the served file, as with wrong content of the right length.
        bool identical = true;
    };
    const std::string range300 = "bytes=300000-";
    const int64_t size = static_cast<int64_t>(kFileSize);
    // The cut row gets 400000 bytes per answer: it resumes at 400000, 800000 and 1200000, and the
    // last 300000 bytes fit. That is three resumes with one retry allowed, so an attempt that
    // gained bytes must not use the retry up. In the 416 row the side file holds all 1500000
    // bytes; a range starting there lies past the last byte, 1499999, so the saved part is dropped
    // and the file fetched whole. The https row without a CA file expects no ranges, because the
    // handshake fails before a request is sent.
    std::vector<Row> rows = {
        {.name = "whole file", .server = Plain, .ranges = {"-"}},
        {.name = "resume from a side file", .server = Plain, .saved = 300000, .ranges = {range300}},
        {.name = "time-out 0.5 is 1 s, not none left", .server = Plain, .timeout = 0.5f, .ranges = {"-"}},
        {.name = "time-out infinity", .server = Plain, .timeout = std::numeric_limits<float>::infinity(), .ranges = {"-"}},
        {.name = "416: dropped, then whole", .server = Plain, .saved = size, .retries = 1,
         .ranges = {"bytes=1500000-", "-"}},
        {.name = "cut every time, resumed", .server = Dev, .fault = {.cutAfter = 400000}, .retries = 1,
         .ranges = {"-", "bytes=400000-", "bytes=800000-", "bytes=1200000-"}},
        {.name = "stall before headers, short time-out", .server = Dev,
         .fault = {.stallBeforeHeadersMs = 2500, .times = 1}, .timeout = 1, .retries = 1, .ranges = {"-", "-"}},
        {.name = "stall mid-body, short time-out", .server = Dev, .fault = {.stallAfter = 300000, .stallMs = 2500, .times = 1},
         .timeout = 1, .retries = 1, .ranges = {"-", range300}},
        {.name = "ignoreRange: dropped, then whole", .server = Dev, .saved = 300000, .fault = {.ignoreRange = true},
         .retries = 1, .ranges = {range300, "-"}},
        {.name = "ignoreRange with an expected size", .server = Dev, .saved = 300000, .fault = {.ignoreRange = true},
         .expect = size, .retries = 1, .ranges = {range300, "-"}},
        {.name = "rangeOffset: dropped, then whole", .server = Dev, .saved = 300000, .fault = {.rangeOffset = 100, .times = 1},
         .retries = 1, .ranges = {range300, "-"}},
        {.name = "ranged answer that stops short", .server = Dev, .saved = 300000, .fault = {.truncateTo = 1000, .times = 1},
         .retries = 0, .code = 10, .text = "请求断点续传位置错误:300000", .ranges = {range300}},
        {.name = "chunked without an expectation", .server = Dev, .fault = {.chunked = true}, .code = 50,
         .text = "文件流读取异常，长度不匹配:", .ranges = {"-"}, .identical = false},
        {.name = "chunked with an expectation", .server = Dev, .fault = {.chunked = true}, .expect = size, .code = 10,
         .text = "请求数据长度跟实际长度不相符:[1500000,-1]", .ranges = {"-"}, .side = 0},
        {.name = "truncateTo 0", .server = Dev, .fault = {.truncateTo = 0}, .code = 10, .text = "网络返回数据长度为0:http://",
         .ranges = {"-"}, .side = 0},
        {.name = "truncateTo shorter", .server = Dev, .fault = {.truncateTo = 1000}, .ranges = {"-"}, .identical = false},
        {.name = "truncateTo shorter, expected size", .server = Dev, .fault = {.truncateTo = 1000}, .expect = size, .code = 10,
         .text = "请求数据长度跟实际长度不相符:[1500000,1000]\nhttp://", .ranges = {"-"}, .side = 0},
        {.name = "wrongContent (only a digest catches it)", .server = Dev, .fault = {.wrongContent = true},
         .ranges = {"-"}, .identical = false},
        {.name = "404", .server = Plain, .path = "/missing.bin", .code = 10, .text = "(404)", .ranges = {"-"}, .side = 0},
        {.name = "500", .server = Dev, .fault = {.status = 500}, .code = 10, .text = "(500)", .ranges = {"-"}, .side = 0},
        {.name = "https without the CA file", .server = Tls, .code = 10, .text = "HttpWebError", .ranges = {}, .side = 0},
        {.name = "https with the CA file", .server = Tls, .caFile = true, .ranges = {"-"}},
    };
    const auto file = OrvaneTest::ReadFile(dir_ / "content" / "f.bin");
    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.name);
        DevServer::Nginx* web = row.server == Dev ? nullptr : Nginx(row.server == Tls);
        if (row.server != Dev) {
            ASSERT_NE(web, nullptr);
        }
        // The nginx servers are reused from row to row and their log is not cleared, so the number
        // of earlier requests for this path is noted here and cut off again below. The dev
        // server's log is simply emptied.
        const size_t logBefore = web ? RangesOf(*web, row.path).size() : 0;
        dev_->ClearLog();
        // A fault without a times limit applies to each later request for its path, so it has to
        // be removed before the next row.
        dev_->ClearFaults();
        if (row.server == Dev) dev_->SetFault(row.path, row.fault);
        // Set in each row, with or without a certificate, so that no row inherits the trust of the
        // one before.
        Platform::Net::SetCaFile(row.caFile ? cert_.cert : "");

        // A directory per row: a side file left by a failed row would otherwise turn the next
        // row's first request into a resume.
        const fs::path target = dir_ / ("out" + std::to_string(i)) / "f.bin";
        fs::create_directories(target.parent_path());
        if (row.saved != 0) {
            // The side file is a true prefix of the served file, so a correct resume must end in
            // the same digest. With 300000 saved bytes the request has to ask for "bytes=300000-".
            std::vector<uint8_t> part(file.begin(), file.begin() + std::min<int64_t>(row.saved, size));
            OrvaneTest::WriteFile(target.string() + ".cache", part);
        }
        // The handler takes its path from the row, so the 404 row can ask for a file that is not
        // there.
        auto h = Downloader((web ? web->BaseUrl() : dev_->BaseUrl()) + row.path, target);
        auto rec = std::make_shared<Recorder>();
        h->AddReceiver(rec);
        h->ExpectTotalLength = row.expect;
        h->AsyncDownloadTimeout = row.timeout;
        h->RetryTimes = row.retries;
        h->Start();
        ASSERT_TRUE(Pump([&] { return h->IsDone(); })) << "no final outcome";

        EXPECT_EQ(h->ErrorCode(), row.code) << h->ErrorMessage().value_or("");
        if (row.code == 0) {
            EXPECT_TRUE(h->IsSuccessed());
            // Retries do not show in the events: rows that needed several requests expect the same
            // three as a row that needed one.
            EXPECT_EQ(rec->Events(), "OnStart,OnSuccess,OnStop");
            // Compares two truths, so a row with identical = false fails if the content does
            // match.
            EXPECT_EQ(Md5(target) == served_, row.identical);
            EXPECT_EQ(h->DownloadedLength(), static_cast<int64_t>(fs::file_size(target)));
        } else {
            EXPECT_NE(h->ErrorMessage().value_or("").find(row.text), std::string::npos) << h->ErrorMessage().value_or("");
            // A search with rfind from position 0 tests for a prefix; the message after the code
            // is checked separately, since it can hold addresses with a changing port.
            EXPECT_EQ(rec->Events().rfind("OnStart,OnFailed(" + std::to_string(row.code) + ",", 0), 0u) << rec->Events();
            EXPECT_FALSE(fs::exists(target));
        }
        const fs::path side = target.string() + ".cache";
        // A missing side file maps to -1, which is different from 0: several failed rows leave an
        // empty side file, while a resume that does not fit leaves none.
        EXPECT_EQ(fs::exists(side) ? static_cast<int64_t>(fs::file_size(side)) : -1, row.side);
        std::vector<std::string> ranges = web ? RangesOf(*web, row.path) : RangesOf(*dev_, row.path);
        // Drops the requests of earlier rows, leaving this row's in the order they were logged.
        if (web) ranges.erase(ranges.begin(), ranges.begin() + static_cast<long>(logBefore));
        EXPECT_EQ(ranges, row.ranges);
    }
}

// Time-outs for AsyncDownloadTimeout: whole seconds, at least 1 s, none for 0 or less and infinity.
TEST(HttpTransferTimeouts, FromAsyncDownloadTimeout) {
    using Platform::HttpClient;
    struct Case {
        float seconds;
        int64_t ms;  // -1: none
    };
    // 30.7 loses its fraction and gives 30000 ms; 0.5 would become 0, which must not mean "none",
    // so it is raised to 1000 ms. NaN counts as no time-out. 1e12 seconds would be 1e15 ms and is
    // capped at the largest 32-bit value, 2147483647 ms.
    for (const auto& c : std::vector<Case>{{30.7f, 30000},
                                           {30, 30000},
                                           {1, 1000},
                                           {0.5f, 1000},
                                           {0, -1},
                                           {-3, -1},
                                           {std::numeric_limits<float>::infinity(), -1},
                                           {std::nanf(""), -1},
                                           {1e12f, std::numeric_limits<int32_t>::max()}}) {
        SCOPED_TRACE(c.seconds);
        auto t = HttpFileDownloader::TimeoutsFor(c.seconds);
        // "No time-out" is expressed as the largest milliseconds value, not as zero or a negative
        // number.
        int64_t expect = c.ms < 0 ? std::chrono::milliseconds::max().count() : c.ms;
        // The same limit applies to waiting for the answer and to each read.
        EXPECT_EQ(t.answer.count(), expect);
        EXPECT_EQ(t.read.count(), expect);
    }
}

TEST(HttpTransferRanges, ContentRangeAndLengthParsers) {
    // The numbers matter only when ok is true. A total of -1 stands for "*", a length the server
    // does not know.
    struct Case {
        std::string text;
        bool ok;
        int64_t first = 0, last = 0, total = 0;
    };
    // The unit is matched without regard to case and blanks around the whole value are accepted,
    // but not blanks or signs inside it. Ranges must make sense too: 100-199 of 150 ends past the
    // total and 100-99 runs backwards. 9223372036854775807 is the largest signed 64-bit number and
    // passes; one more has to be refused, not wrapped into a negative offset.
    for (const auto& c : std::vector<Case>{
             {"bytes 100-199/200", true, 100, 199, 200},
             {"  BYTES 0-0/1 ", true, 0, 0, 1},
             {"bytes 5-9/*", true, 5, 9, -1},
             {"bytes 100-199/150", false},
             {"bytes 100-99/200", false},
             {"bytes */200", false},
             {"bytes -1-5/10", false},
             {"bytes 1-5/+10", false},
             {"bytes1-5/10", false},
             {"items 1-5/10", false},
             {"bytes 1 -5/10", false},
             {"bytes 0-9223372036854775807/*", true, 0, 9223372036854775807LL, -1},
             {"bytes 0-9223372036854775808/*", false},
             {"bytes 0-1/9223372036854775807", true, 0, 1, 9223372036854775807LL},
             {"", false},
         }) {
        SCOPED_TRACE(c.text);
        auto r = ParseContentRange(c.text);
        ASSERT_EQ(r.has_value(), c.ok);
        // A refused text has no fields to compare.
        if (!r) continue;
        EXPECT_EQ(r->first, c.first);
        EXPECT_EQ(r->last, c.last);
        EXPECT_EQ(r->total, c.total);
    }
    EXPECT_EQ(ParseContentLength(" 42 "), 42);
    // Each must give no value at all. A 0 in its place could be mistaken for a real, empty length.
    for (const char* bad : {"-1", "+1", "1e3", "4 2", "", "99999999999999999999", "0x10"})
        EXPECT_FALSE(ParseContentLength(bad).has_value()) << bad;
}

// Headers that do not fit are a failed answer (10), never a crash or an allocation they size.
TEST_F(HttpTransfers, MalformedLengthHeadersAreAnAnswerThatDoesNotFit) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::string>> headers;
        int status;
        int64_t saved;
        std::string text;
    };
    // The body is 10 bytes in each case, and 5 saved bytes make the client ask from offset 5. The
    // first two headers cannot be parsed. The third is well formed and starts at the right offset,
    // but 5-1000 promises 996 bytes where 10 arrive.
    for (const auto& c : std::vector<Case>{
             {"negative Content-Range start", {{"Content-Range", "bytes -5-9/10"}}, 206, 5, "请求断点续传位置错误:5"},
             {"Content-Range past 64 bits", {{"Content-Range", "bytes 5-99999999999999999999/*"}}, 206, 5,
              "请求断点续传位置错误:5"},
             {"Content-Range against the length", {{"Content-Range", "bytes 5-1000/1001"}}, 206, 5, "请求断点续传位置错误:5"},
         }) {
        SCOPED_TRACE(c.name);
        // The case is captured by value because the server keeps the route after this iteration's
        // variable is gone.
        dev_->AddRoute("GET", "/odd.bin", [c](const DevServer::Json&) {
            return DevServer::Answer{c.status, "application/octet-stream", "0123456789", c.headers};
        });
        const fs::path target = dir_ / "odd" / "odd.bin";
        fs::create_directories(target.parent_path());
        // Written anew for each case, since a refused resume deletes it.
        OrvaneTest::WriteFile(target.string() + ".cache", std::vector<uint8_t>(static_cast<size_t>(c.saved), 'x'));
        auto h = Downloader(dev_->BaseUrl() + "/odd.bin", target);
        h->RetryTimes = 0;
        h->Start();
        ASSERT_TRUE(Pump([&] { return h->IsDone(); }));
        EXPECT_EQ(h->ErrorCode(), 10);
        EXPECT_NE(h->ErrorMessage().value_or("").find(c.text), std::string::npos) << h->ErrorMessage().value_or("");
        EXPECT_FALSE(fs::exists(target.string() + ".cache")) << "a resume that does not fit drops the saved bytes";
    }
    // A raw server for lengths the HTTP library would not send.
    OrvaneTest::LoopbackListener raw;
    // A negative length, a number with letters after it, and one too large for 64 bits. Each comes
    // with the same 10-byte body.
    for (const std::string length : {"-5", "12abc", "99999999999999999999"}) {
        SCOPED_TRACE(length);
        std::thread server([&] {
            // One Accept is enough: with RetryTimes at 0 the handler connects once, so the thread
            // ends and can be joined.
            int c = raw.Accept();
            (void)OrvaneTest::LoopbackListener::ReadExactly(c, 16);
            std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: " + length + "\r\nConnection: close\r\n\r\n0123456789";
            (void)::send(c, answer.data(), answer.size(), MSG_NOSIGNAL);
            // Only 16 bytes of the request were read. Closing a socket with unread input can reset
            // the connection and discard the answer, so the client gets a moment to take it first.
            std::this_thread::sleep_for(100ms);
            raw.Drop(c, false);
        });
        auto h = Downloader("http://127.0.0.1:" + std::to_string(raw.Port()) + "/x", dir_ / "raw" / "x.bin");
        h->RetryTimes = 0;
        h->Start();
        ASSERT_TRUE(Pump([&] { return h->IsDone(); }));
        // The thread uses this iteration's length by reference and has to end before the next one
        // begins.
        server.join();
        EXPECT_EQ(h->ErrorCode(), 10) << h->ErrorMessage().value_or("");
        EXPECT_FALSE(fs::exists(dir_ / "raw" / "x.bin"));
    }
}

// A full disk: 62 at once, no retry, the bytes before it kept; the next start resumes there.
TEST_F(HttpTransfers, FullDiskKeepsItsBytesAndResumes) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto* web = Nginx();
    ASSERT_NE(web, nullptr);
    const fs::path target = dir_ / "full" / "f.bin";
    auto h = Downloader(web->BaseUrl() + "/f.bin", target);
    auto rec = std::make_shared<Recorder>();
    h->AddReceiver(rec);
    // Five retries are allowed so that the request list at the end can show that none was used.
    h->RetryTimes = 5;
    // The injector lets 200000 bytes through and then fails writes with "no space left". It is
    // static, so it is reset before the second start, which would otherwise hit the same error.
    Platform::FaultInjector::FailWritesAfter(200000, ENOSPC);
    h->Start();
    ASSERT_TRUE(Pump([&] { return h->IsDone(); }));
    Platform::FaultInjector::Reset();
    EXPECT_EQ(h->ErrorCode(), 62);
    EXPECT_EQ(rec->Events().rfind("OnStart,OnFailed(62,写入本地数据异常:Platform::IoError: write ", 0), 0u) << rec->Events();
    // The last seven characters are ",OnStop": the failure is followed by the closing event even
    // though the message between them varies.
    EXPECT_EQ(rec->Events().substr(rec->Events().size() - 7), ",OnStop");
    EXPECT_EQ(fs::file_size(target.string() + ".cache"), 200000u);
    h->Start();
    // The handler has already ended once, with a failure, so the wait asks for success as well as
    // for being done.
    ASSERT_TRUE(Pump([&] { return h->IsDone() && h->IsSuccessed(); }));
    EXPECT_EQ(Md5(target), served_);
    // Exactly two requests: the one that met the full disk and the one that resumed. A retry in
    // between would add a third.
    EXPECT_EQ(RangesOf(*web, "/f.bin"), (std::vector<std::string>{"-", "bytes=200000-"}));
}

// A transfer stalled with time-outs off ends at once on Pause, and resumes where it was.
TEST_F(HttpTransfers, PauseEndsAStalledTransferWithTimeoutsOff) {
    // The stall lasts two minutes, far beyond the 20 s allowed below for the pause. It applies to
    // one request only, so the resumed one runs freely.
    dev_->SetFault("/f.bin", {.stallAfter = 200000, .stallMs = 120000, .times = 1});
    const fs::path target = dir_ / "stall" / "f.bin";
    auto h = Downloader(dev_->BaseUrl() + "/f.bin", target);
    auto rec = std::make_shared<Recorder>();
    h->AddReceiver(rec);
    // With no time-out, nothing but the pause itself can end the blocked read early.
    h->AsyncDownloadTimeout = std::numeric_limits<float>::infinity();
    h->Start();
    ASSERT_TRUE(Pump([&] { return h->DownloadedLength() >= 200000; }));
    std::this_thread::sleep_for(100ms);  // now inside the stall
    h->Pause();
    std::shared_ptr<DownloadHandler> found;
    ASSERT_TRUE(Pump([&] { return DownloadManager::Get(h->Id()) && !DownloadManager::TryGetDownloadingHandler(h->Id(), found); },
                     20s))
        << "the stall held the pause";
    EXPECT_EQ(rec->Events(), "OnStart,OnPause");
    EXPECT_EQ(fs::file_size(target.string() + ".cache"), 200000u);
    h->Resume();
    ASSERT_TRUE(Pump([&] { return h->IsDone(); }));
    EXPECT_EQ(rec->Events(), "OnStart,OnPause,OnResume,OnSuccess,OnStop");
    EXPECT_EQ(Md5(target), served_);
    // The second request continues at byte 200000, where the stall began, so nothing was fetched
    // twice.
    EXPECT_EQ(RangesOf(*dev_, "/f.bin"), (std::vector<std::string>{"-", "bytes=200000-"}));
}

// StopAll keeps the partial file of a running download; a later Start resumes it.
TEST_F(HttpTransfers, StopAllKeepsThePartialFileForALaterStart) {
    // At 400000 bytes a second the file takes about 3.75 s, so the stop after 100000 bytes lands
    // well before the end.
    dev_->SetFault("/f.bin", {.bytesPerSecond = 400000, .times = 1});
    const fs::path target = dir_ / "all" / "f.bin";
    auto h = Downloader(dev_->BaseUrl() + "/f.bin", target);
    auto rec = std::make_shared<Recorder>();
    h->AddReceiver(rec);
    h->Start();
    ASSERT_TRUE(Pump([&] { return h->DownloadedLength() >= 100000; }));
    DownloadManager::StopAll();
    // The side file's size is read below and must not change any more, so the workers have to be
    // idle first.
    ASSERT_TRUE(Pump([] { return Platform::ThreadPool::Global().BusyCount() == 0; }, 20s));
    // One more frame gives work queued for the main thread its turn; an event reported late would
    // then show in the check that follows.
    Platform::Player::Step(0.05);
    EXPECT_EQ(rec->Events(), "OnStart") << "a force stop reports nothing";
    // How much arrived before the stop depends on timing, so the real size is measured and then
    // used as the offset the second request must name.
    const int64_t kept = static_cast<int64_t>(fs::file_size(target.string() + ".cache"));
    EXPECT_GE(kept, 100000);
    h->Start();
    ASSERT_TRUE(Pump([&] { return h->IsDone(); }));
    EXPECT_EQ(rec->Events(), "OnStart,OnStart,OnSuccess,OnStop");
    EXPECT_EQ(Md5(target), served_);
    auto ranges = RangesOf(*dev_, "/f.bin");
    ASSERT_EQ(ranges.size(), 2u);
    EXPECT_EQ(ranges[1], "bytes=" + std::to_string(kept) + "-");
}

// The kill-and-restart child: downloads through the registry, slowly, until the parent kills it.
TEST(TransportKillChild, DownloadsUntilKilled) {
    // The variable holds "<target path>|<address>" and is set only by the parent test; an ordinary
    // run of the suite skips this one.
    const char* job = std::getenv("ORVANE_REMOTE_KILL_CHILD");
    if (!job) GTEST_SKIP() << "run by HttpTransfers.KilledProcessResumesFromItsSideFile";
    std::string text(job);
    // Splits at the first bar, so the target path must not contain one.
    size_t bar = text.find('|');
    Platform::Player::Reset();
    DownloadManager::ResetStatics();
    // At 600000 B/s the 4 MiB file takes about 7 s, and the 1 MiB the parent waits for is there
    // after about 2 s. That leaves a wide gap in which the kill lands mid-transfer.
    DownloadManager::SpeedLimit()->Speed(600000);
    auto h = std::make_shared<HttpFileDownloader>(text.substr(bar + 1), std::make_shared<DiskFileSaver>(text.substr(0, bar)));
    h->InterruptRecovery(true);
    h->Start();
    // Never returns, not even after a finished download; the process ends only by a signal from
    // outside.
    for (;;) {
        Platform::Player::Step(0.02);
        std::this_thread::sleep_for(20ms);
    }
}

TEST_F(HttpTransfers, KilledProcessResumesFromItsSideFile) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto* web = Nginx();
    ASSERT_NE(web, nullptr);
    OrvaneTest::WriteFile(dir_ / "content" / "big.bin", OrvaneTest::RandomBytes(4 << 20, 11));
    const fs::path target = dir_ / "kill" / "big.bin";
    const fs::path side = target.string() + ".cache";
    // Runs this same test program again with just the child test selected and its job in the
    // environment.
    pid_t child = OrvaneTest::StartSelf("TransportKillChild.DownloadsUntilKilled", "ORVANE_REMOTE_KILL_CHILD=" + target.string() + "|" + web->BaseUrl() + "/big.bin");
    ASSERT_GT(child, 0);
    auto until = std::chrono::steady_clock::now() + 60s;
    // Waits for 1 MiB in the side file, or 60 s at most. The kill follows in either case, so no
    // child is left running. SIGKILL cannot be caught, so what is on disk was written during the
    // transfer and not by any clean-up.
    while (!(fs::exists(side) && fs::file_size(side) >= (1u << 20)) && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(5ms);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // True only for a process ended by a signal; a child that failed and exited by itself is
    // caught here.
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child ended before it was killed";
    // Read after waitpid, when the writer is gone and the size is final. The bounds below make
    // sure it is a real partial file, between 1 and 4 MiB.
    const auto kept = static_cast<int64_t>(fs::file_size(side));
    ASSERT_GE(kept, 1 << 20);
    ASSERT_LT(kept, 4 << 20);
    EXPECT_FALSE(fs::exists(target));

    auto h = Downloader(web->BaseUrl() + "/big.bin", target);
    h->Start();
    ASSERT_TRUE(Pump([&] { return h->IsDone(); }));
    EXPECT_TRUE(h->IsSuccessed()) << h->ErrorMessage().value_or("");
    EXPECT_EQ(Md5(target), Md5(dir_ / "content" / "big.bin"));
    auto ranges = RangesOf(*web, "/big.bin");
    ASSERT_FALSE(ranges.empty());
    // Only the last entry is compared, because the child's own request for the same path can stand
    // before it in the log.
    EXPECT_EQ(ranges.back(), "bytes=" + std::to_string(kept) + "-");
}

// A 21st connection to one host waits for one of the 20 to end.
TEST_F(ThreadedHttpTransfers, TwentyFirstConnectionWaitsForASlot) {
    OrvaneTest::LoopbackListener listener;  // accepts and never answers
    // Atomic because the acceptor thread counts while the main thread polls.
    std::atomic<int> accepted{0};
    std::thread acceptor([&] {
        while (listener.Accept() >= 0) ++accepted;
    });
    std::vector<std::shared_ptr<HttpFileDownloader>> handlers;
    // Start on a handler runs it at once. Going through Add would hold the number of running
    // downloads at 15, and the limit of 20 connections would not be reached.
    for (int i = 0; i < 21; ++i) {
        auto h = Downloader("http://127.0.0.1:" + std::to_string(listener.Port()) + "/f" + std::to_string(i),
                            dir_ / "gate" / ("f" + std::to_string(i)));
        // No time-out may free a slot by itself, or the count could pass 20 before the Stop below.
        h->AsyncDownloadTimeout = std::numeric_limits<float>::infinity();
        h->Start();
        handlers.push_back(h);
    }
    EXPECT_EQ(Platform::HttpClient::ConnectionLimitPerHost(), 20);
    ASSERT_TRUE(Pump([&] { return accepted >= 20; }, 30s));
    // The condition never holds on purpose: this lets one second of frames pass, in which a 21st
    // connection would show up if the gate let it through.
    Pump([] { return false; }, std::chrono::seconds(1));
    EXPECT_EQ(accepted.load(), 20);
    handlers[0]->Stop();
    ASSERT_TRUE(Pump([&] { return accepted >= 21; }, 30s)) << "the freed slot let the last one in";
    // The open transfers are ended first; then the listener stops, its Accept returns a negative
    // value, and the acceptor thread can be joined.
    DownloadManager::StopAll();
    ASSERT_TRUE(Pump([] { return Platform::ThreadPool::Global().BusyCount() == 0; }, 30s));
    listener.StopAccepting();
    acceptor.join();
}

// Fifteen transfers at once with pauses, resumes and stops from the main thread; progress comes on
// the workers. A token in a failing address stays out of every log line.
TEST_F(ThreadedHttpTransfers, FifteenPausedResumedAndStopped) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto* web = Nginx();
    ASSERT_NE(web, nullptr);
    Platform::LogCapture log;
    const auto mainThread = std::this_thread::get_id();
    // Counts progress calls that arrive on a thread other than the main one. The counter is atomic
    // because several workers may report, and main has to be set before the first report.
    struct Watch : Recorder {
        std::atomic<int> offMain{0};
        std::thread::id main;
        void OnProgressChanged(DownloadHandler& h) override {
            if (std::this_thread::get_id() != main) ++offMain;
            Recorder::OnProgressChanged(h);
        }
    };
    std::vector<std::shared_ptr<HttpFileDownloader>> handlers;
    std::vector<std::shared_ptr<Watch>> watches;
    // Each transfer has its own 1 MiB file, so bytes that ended up in the wrong target would break
    // a digest.
    for (int i = 0; i < 15; ++i) {
        OrvaneTest::WriteFile(dir_ / "content" / ("t" + std::to_string(i) + ".bin"),
                              OrvaneTest::RandomBytes(1 << 20, static_cast<uint32_t>(100 + i)));
        auto h = Downloader(web->BaseUrl() + "/t" + std::to_string(i) + ".bin", dir_ / "many" / ("t" + std::to_string(i) + ".bin"));
        auto w = std::make_shared<Watch>();
        w->main = mainThread;
        h->AddReceiver(w);
        handlers.push_back(h);
        watches.push_back(w);
    }
    // 15 MiB at 4 MB/s take about four seconds: the operations land while most of them run.
    DownloadManager::SpeedLimit()->Speed(4000000);
    // Add only queues; each tick starts one, and fifteen is just what the registry runs at a time.
    // The failing download below is started directly and does not wait for a place.
    for (auto& h : handlers) DownloadManager::Add(h);

    // Put into both the user part and the query of the address, the two places where a logged URL
    // could give it away.
    const std::string secret = "S3CR3T-token";
    auto failing = Downloader("http://user:" + secret + "@127.0.0.1:" + std::to_string(web->Port()) + "/none.bin?sig=" + secret,
                              dir_ / "many" / "none.bin");
    failing->RetryTimes = 0;
    // Throws an error that contains the full address, the way a receiver's own code might, so the
    // log check also covers text that did not come from the downloader.
    struct Careless : Recorder {
        void OnFailed(DownloadHandler& h, int32_t, const std::string& message) override {
            throw std::runtime_error("could not fetch " + h.Url() + ": " + message);
        }
    };
    failing->AddReceiver(std::make_shared<Careless>());
    failing->Start();

    // Roles go to downloads still running when the operation comes.
    std::vector<std::string> role(15, "plain");
    // Gives a role to at most count downloads that are still running and have none yet, and
    // returns their indexes. A download gets one role at most, so its expected events are
    // unambiguous; fewer come back when too many have finished.
    auto pick = [&](const std::string& as, int count) {
        std::vector<int> picked;
        for (int i = 0; i < 15 && static_cast<int>(picked.size()) < count; ++i)
            if (role[i] == "plain" && !handlers[i]->IsDone()) {
                role[i] = as;
                picked.push_back(i);
            }
        return picked;
    };
    std::vector<int> paused, stopped, blinked;
    int frame = 0;
    auto allDone = [&] {
        for (auto& h : handlers)
            if (!h->IsDone()) return false;
        return failing->IsDone();
    };
    ASSERT_TRUE(Pump(
        [&] {
            // The frame number is the script: five are paused at 20 and resumed at 30, three
            // stopped at 35 and started again at 45, and one paused at 50 and resumed at 51.
            ++frame;
            if (frame == 20)
                for (int i : paused = pick("paused", 5)) handlers[i]->Pause();
            if (frame == 30)
                for (int i : paused) handlers[i]->Resume();
            if (frame == 35)
                for (int i : stopped = pick("stopped", 3)) handlers[i]->Stop();
            if (frame == 45)
                for (int i : stopped) handlers[i]->Start();
            // Resumed a single frame later, when the cancelled transfer may not have ended yet. It
            // shares the role "paused" because the events must come out the same as for a long
            // pause.
            if (frame == 50)
                for (int i : blinked = pick("paused", 1)) handlers[i]->Pause();
            if (frame == 51)
                for (int i : blinked) handlers[i]->Resume();
            // Stopped downloads may already count as done, so the loop must not end before the
            // last step at frame 51 has run.
            return frame > 60 && allDone();
        },
        120s, /*realTime=*/true));
    // 5 + 3 + 1 = 9 holds only if each pick found enough running downloads; otherwise the
    // operations missed their targets and the test proves little.
    EXPECT_EQ(paused.size() + stopped.size() + blinked.size(), 9u) << "most were still running";
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(std::to_string(i) + " " + role[i]);
        EXPECT_TRUE(handlers[i]->IsSuccessed()) << handlers[i]->ErrorMessage().value_or("");
        EXPECT_EQ(Md5(dir_ / "many" / ("t" + std::to_string(i) + ".bin")), Md5(dir_ / "content" / ("t" + std::to_string(i) + ".bin")));
        const char* expected = role[i] == "paused"    ? "OnStart,OnPause,OnResume,OnSuccess,OnStop"
                               : role[i] == "stopped" ? "OnStart,OnStop,OnStart,OnSuccess,OnStop"
                                                      : "OnStart,OnSuccess,OnStop";
        EXPECT_EQ(watches[i]->Events(), expected);
        EXPECT_GT(watches[i]->offMain.load(), 0) << "progress on the transfer threads";
    }
    EXPECT_EQ(failing->ErrorCode(), 10);
    EXPECT_TRUE(log.Contains("could not fetch")) << "the careless receiver's error is logged";
    // Goes through each captured line, not just the one about the failure; the stack traces are
    // searched as well.
    for (const auto& line : log.Texts()) EXPECT_EQ(line.find(secret), std::string::npos) << line;
    for (const auto& m : log.Messages()) EXPECT_EQ(m.stackTrace.find(secret), std::string::npos);
}

// The waits of a transfer thread outside a read end within the transfer's time-out and say what
// they waited for: quota from a limiter whose windows never end (nothing ticks it), and a slot
// of the per-host gate while 20 answers to that host stay open.
TEST_F(ThreadedHttpTransfers, WaitsOutsideTheReadEndWithinTheTimeout) {
    ORVANE_REQUIRE_PROGRAM(nginx, "nginx");
    auto* web = Nginx();
    ASSERT_NE(web, nullptr);
    Platform::LogCapture log;
    {
        SCOPED_TRACE("a limiter nobody ticks");
        // Belongs to this test alone. Without ticks its quota is never renewed, so about 50000 of
        // the 1500000 bytes can pass before the transfer waits.
        auto own = std::make_shared<SpeedLimiter>();
        own->Speed(50000);  // its first window, then nothing more
        auto h = Downloader(web->BaseUrl() + "/f.bin", dir_ / "quota" / "f.bin");
        h->AsyncDownloadTimeout = 1;
        // One retry makes two attempts, each of which has to give up by itself.
        h->RetryTimes = 1;
        h->SpeedLimit(own);
        const auto start = std::chrono::steady_clock::now();
        h->Start();
        // Two attempts of about 3 s of waiting each; before, it waited for ever. Only the end is
        // checked: a loaded machine under the sanitizers stretches the seconds.
        ASSERT_TRUE(Pump([&] { return h->IsDone(); }, 20s, true));
        std::printf("limiter wait ended after %.1f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(h->ErrorCode(), 10);
        EXPECT_NE(h->ErrorMessage().value_or("").find("no speed quota from its limiter (50000 B/s) for"), std::string::npos)
            << h->ErrorMessage().value_or("");
        // The time-out is 1 s, yet the wait is reported as 3 s and a fraction: a short time-out is
        // stretched here so that a working limiter has time to open new windows.
        EXPECT_TRUE(log.Contains("B/s) for 3")) << "the wait is at least three windows";
        EXPECT_TRUE(log.Contains("; the attempt gives up"));
    }
    {
        SCOPED_TRACE("a full host gate");
        OrvaneTest::LoopbackListener listener;  // accepts and never answers
        std::thread acceptor([&] {
            while (listener.Accept() >= 0) {
            }
        });
        std::vector<std::shared_ptr<HttpFileDownloader>> handlers;
        for (int i = 0; i < 21; ++i) {
            auto h = Downloader("http://127.0.0.1:" + std::to_string(listener.Port()) + "/g" + std::to_string(i),
                                dir_ / "gate" / ("g" + std::to_string(i)));
            // The first 20 hold their slots; the last one waits for a slot with a time-out of 1 s.
            h->AsyncDownloadTimeout = i < 20 ? std::numeric_limits<float>::infinity() : 1.0f;
            h->RetryTimes = 0;
            h->Start();
            handlers.push_back(h);
            // The last transfer starts only after 20 workers are busy, so that it is the one left
            // without a slot.
            if (i == 19) {
                ASSERT_TRUE(Pump([&] { return Platform::ThreadPool::Global().BusyCount() >= 20; }, 20s, true));
            }
        }
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(Pump([&] { return handlers.back()->IsDone(); }, 20s, true));
        std::printf("gate wait ended after %.1f s\n",
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        EXPECT_EQ(handlers.back()->ErrorCode(), 10);
        // The text has to name the host, the limit taken from the 1 s time-out and the number of
        // open answers, which tells a full gate apart from a server that does not respond.
        EXPECT_NE(handlers.back()->ErrorMessage().value_or("").find("no connection slot to http://127.0.0.1:" +
                                                                     std::to_string(listener.Port()) + " within 1000 ms (20 answers open)"),
                  std::string::npos)
            << handlers.back()->ErrorMessage().value_or("");
        // The first 20 have no time-out and would never end by themselves; they must be stopped
        // before the listener and its thread can be taken down.
        DownloadManager::StopAll();
        ASSERT_TRUE(Pump([] { return Platform::ThreadPool::Global().BusyCount() == 0; }, 30s));
        listener.StopAccepting();
        acceptor.join();
    }
}

}  // namespace
