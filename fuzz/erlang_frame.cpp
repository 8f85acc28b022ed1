// One received frame (flag and body, after its length field) through unscrambling, inflating,
// the checksum and the message reader.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvaneClient/Net/ErlConnect.h"

namespace {
struct Port : OrvaneClient::PortHandler {
    void erlReceive(OrvaneClient::Connect&, std::shared_ptr<OrvaneClient::ErlKVMessage> m) override { m->toJsonString(); }
};

OrvaneClient::ErlConnect& Connection() {
    static OrvaneClient::ErlConnect* c = [] {
        OrvaneClient::ErlConnect::loadKeyStreamOffsets(std::string(ORVANE_SOURCE_DIR) + "/content/net/keystream.json");
        auto* connect = new OrvaneClient::ErlConnect();
        connect->maxInflateLength = 1 << 20;
        connect->portHandler(std::make_shared<Port>());
        return connect;
    }();
    return *c;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto& c = Connection();
    // Fixed seeds, so a frame decodes the same way in every run.
    c.initChallengeCodes(1, 2);
    OrvaneEngineCore::ByteBuffer frame(std::vector<uint8_t>(data, data + size));
    try {
        c.parseMessage(frame);
    } catch (const OrvaneEngineCore::BrokenDataException&) {
    }
    return 0;
}
