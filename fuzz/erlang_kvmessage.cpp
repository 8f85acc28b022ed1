// A received message body: the command and entries to the end, then its log texts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvaneClient/Net/ErlKVMessage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrvaneEngineCore::ByteBuffer b(std::vector<uint8_t>(data, data + size));
    OrvaneClient::ErlKVMessage m;
    try {
        m.bytesRead(b);
    } catch (const OrvaneEngineCore::BrokenDataException&) {
        return 0;
    }
    m.toString();
    m.getLogStr();
    m.getLogColorStr();
    m.getPort();
    return 0;
}
