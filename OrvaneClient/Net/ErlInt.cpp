/*
 * Reads and writes the 32-bit and the unsigned 8-bit integer terms. Both share one bytesRead,
 * whose virtual BytesReadValue call picks the payload width. Each writer fills reserved room
 * directly when it gets some, else writes field by field.
 */
#include "OrvaneClient/Net/ErlInt.h"

namespace OrvaneClient {

void ErlInt::bytesRead(ByteBuffer& data) {
    if (readTag(data)) BytesReadValue(data);
}

void ErlInt::BytesReadValue(ByteBuffer& data) { _value = data.readInt(); }

void ErlInt::bytesWrite(ByteBuffer& data) {
    if (uint8_t* p = ErlWrite::room(data, 7)) {
        auto v = static_cast<uint32_t>(_value);
        p[0] = 0;
        // The length counts the tag and payload, not itself: 258 goes out as 0 5 98 0 0 1 2.
        p[1] = 5;
        p[2] = static_cast<uint8_t>(TAG);
        p[3] = static_cast<uint8_t>(v >> 24);
        p[4] = static_cast<uint8_t>(v >> 16);
        p[5] = static_cast<uint8_t>(v >> 8);
        p[6] = static_cast<uint8_t>(v);
        ErlWrite::wrote(data, 7);
        return;
    }
    data.writeShort(5);
    data.writeByte(TAG);
    data.writeInt(_value);
}

void ErlByte::BytesReadValue(ByteBuffer& data) { _value = data.readUnsignedByte(); }

void ErlByte::bytesWrite(ByteBuffer& data) {
    if (uint8_t* p = ErlWrite::room(data, 4)) {
        p[0] = 0;
        p[1] = 2;
        p[2] = static_cast<uint8_t>(TAG);
        p[3] = static_cast<uint8_t>(_value);
        ErlWrite::wrote(data, 4);
        return;
    }
    data.writeShort(2);
    data.writeByte(TAG);
    data.writeByte(_value);
}

}  // namespace OrvaneClient
