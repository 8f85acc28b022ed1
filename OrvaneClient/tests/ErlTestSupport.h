#pragma once
// Helpers shared by the term, message and frame tests: hex texts, a log sink that keeps its
// lines, a connection whose socket seams are recorded, and the Erlang peer.
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Net/ConnectCount.h"
#include "OrvaneClient/Net/ErlConnect.h"
#include "OrvaneClient/Net/ErlTerms.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "tests/support/CoreLogCapture.h"
#include "tests/support/Peers.h"
#include "tests/support/Programs.h"

namespace ErlTest {

using namespace OrvaneClient;
using OrvaneEngineCore::ByteBuffer;

inline std::vector<uint8_t> Unhex(const std::string& hex) {
    std::vector<uint8_t> out;
    int hi = -1;
    for (char c : hex) {
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : (c >= 'A' && c <= 'F') ? c - 'A' + 10 : -1;
        if (v < 0) continue;
        if (hi < 0) {
            hi = v;
        } else {
            out.push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    return out;
}

inline std::string Hex(const uint8_t* p, size_t n, const char* sep = " ") {
    static const char* digits = "0123456789ABCDEF";
    std::string s;
    for (size_t i = 0; i < n; ++i) {
        if (i && sep) s += sep;
        s += digits[p[i] >> 4];
        s += digits[p[i] & 15];
    }
    return s;
}
inline std::string Hex(const std::vector<uint8_t>& v, const char* sep = " ") { return Hex(v.data(), v.size(), sep); }
// The unread bytes of a buffer.
inline std::string Hex(const ByteBuffer& b, const char* sep = " ") { return Hex(b.toArray(), sep); }

inline ByteBuffer BufferOf(const std::string& hex) { return ByteBuffer(Unhex(hex)); }

using CaptureLog = OrvaneTest::CoreLogCapture;

// Restores the process-wide serial after a test that sets it.
class SerialScope {
public:
    explicit SerialScope(int32_t next) : saved_(ConnectCount::getInstance()._number) { ConnectCount::getInstance()._number = next - 1; }
    ~SerialScope() { ConnectCount::getInstance()._number = saved_; }

private:
    int32_t saved_;
};

inline void UseSharedOffsets() { ErlConnect::loadKeyStreamOffsets(std::string(ORVANE_SOURCE_DIR) + "/content/net/keystream.json"); }

// A connection whose written frames are kept and whose socket offers queued frame lengths.
class RecordingConnect : public ErlConnect {
public:
    // Active, so send(ByteBuffer) frames and writes.
    RecordingConnect() { _active = true; }
    using ErlConnect::send;
    std::vector<std::vector<uint8_t>> frames;
    std::deque<int> waitingLengths;

    void send(const std::vector<uint8_t>& bytes, int offset, int count) override {
        frames.emplace_back(bytes.begin() + offset, bytes.begin() + offset + count);
    }
    int nextFrameLength() override {
        if (waitingLengths.empty()) return 0;
        int n = waitingLengths.front();
        waitingLengths.pop_front();
        return n;
    }
};

class RecordingPort : public PortHandler {
public:
    std::vector<std::shared_ptr<ErlKVMessage>> messages;
    void erlReceive(Connect&, std::shared_ptr<ErlKVMessage> message) override { messages.push_back(std::move(message)); }
};

// A whole frame (length field included) handed to parseMessage the way the poll does.
inline void ParseFrame(ErlConnect& c, const std::vector<uint8_t>& frame) {
    ByteBuffer body(std::vector<uint8_t>(frame.begin() + 2, frame.end()));
    c.parseMessage(body);
}

inline std::string PeerScript() { return std::string(ORVANE_SOURCE_DIR) + "/tests/peers/erl_peer.escript"; }

// Runs the peer with the lines on its standard input; its standard output split into lines.
inline std::vector<std::string> RunPeer(const std::string& escript, const std::string& args,
                                        const std::vector<std::string>& input = {}) {
    auto dir = OrvaneTest::ScratchDir("erl_peer");
    std::string in;
    for (auto& line : input) in += line + "\n";
    OrvaneTest::WriteFile(dir / "in.txt", std::vector<uint8_t>(in.begin(), in.end()));
    int status = 0;
    std::string out = OrvaneTest::Run(OrvaneTest::Quote(escript) + " " + OrvaneTest::Quote(PeerScript()) + " " + args +
                                           " < " + OrvaneTest::Quote((dir / "in.txt").string()),
                                       &status);
    std::filesystem::remove_all(dir);
    EXPECT_EQ(status, 0) << "peer " << args << " failed:\n" << out;
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        if (end == std::string::npos) end = out.size();
        lines.push_back(out.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

}  // namespace ErlTest
