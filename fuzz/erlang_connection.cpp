// The receive side of a whole link: the handshake and frames arriving in random pieces through a
// fake socket into the factory's poll, with the request layer holding pending serials.
//
// Input: [k][k serials, i32 each][piece seed][stream...], k = first byte & 7.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "OrvaneClient/Net/ConnectCount.h"
#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Net/DataAccess.h"
#include "OrvaneClient/Net/ErlConnect.h"

using namespace OrvaneClient;

namespace {

// A socket that hands out the stream a piece per poll.
class FakeSocketConnect : public ErlConnect {
public:
    std::vector<uint8_t> stream;
    size_t at = 0;
    size_t limit = 0;  // bytes "arrived" so far

    bool socketConnected() const override { return true; }
    void send(const std::vector<uint8_t>&, int, int) override {}
    size_t socketRead(uint8_t* out, size_t n) override {
        size_t k = std::min(n, limit - at);
        std::copy(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.begin() + static_cast<std::ptrdiff_t>(at + k), out);
        at += k;
        return k;
    }
    size_t buffered() const { return waiting(); }
    size_t capacity() const { return receiveCapacity(); }
};

void Ignore(Connect&, const std::any&, NetDef::ReceiveFunState) {}

bool Setup() {
    ErlConnect::loadKeyStreamOffsets(std::string(ORVANE_SOURCE_DIR) + "/content/net/keystream.json");
    ConnectManager::manager().init();
    DataAccess::getInstance()->defaultHandle = ReceiveFun(&Ignore, "push");
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool ready = Setup();
    (void)ready;
    if (size < 2) return 0;
    size_t k = data[0] & 7;
    if (size < 2 + 4 * k) return 0;
    auto& access = *DataAccess::getInstance();
    for (size_t i = 0; i < k; ++i) {
        const uint8_t* p = data + 1 + 4 * i;
        ConnectCount::getInstance()._number = static_cast<int32_t>((uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]) - 1u);
        access.access(nullptr, std::make_shared<ErlKVMessage>("echo"), ReceiveFun(&Ignore, "reply"), {},
                      static_cast<NetDef::SendType>(i % 3));
    }
    uint32_t seed = data[1 + 4 * k];
    auto c = std::make_shared<FakeSocketConnect>();
    c->stream.assign(data + 2 + 4 * k, data + size);
    c->_active = true;
    c->portHandler(DataAccess::getInstance());
    auto& factory = *ConnectManager::manager().factory;
    factory.connectArray = {c};
    // Pieces of 1 to 64 bytes, or the rest at once; then polls until one changes nothing.
    for (int polls = 0; polls < 100000; ++polls) {
        seed = seed * 1103515245u + 12345u;
        size_t piece = (seed >> 16) % 8 == 0 ? c->stream.size() : 1 + (seed >> 16) % 64;
        c->limit = std::min(c->stream.size(), c->limit + piece);
        size_t before = c->buffered();
        ConnectManager::manager().Update(0);
        if (c->buffered() > c->capacity()) __builtin_trap();
        if (c->at == c->stream.size() && c->buffered() == before) break;
    }
    factory.connectArray.clear();
    access.clear();
    return 0;
}
