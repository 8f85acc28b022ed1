#include "OrvaneClient/Net/ErlInt.h"

namespace OrvaneClient {

void ErlInt::bytesRead(ByteBuffer& data) {
    if (readTag(data)) BytesReadValue(data);
}

void ErlInt::BytesReadValue(ByteBuffer& data) { _value = data.readInt(); }

void ErlInt::bytesWrite(ByteBuffer& data) {
    auto v = static_cast<uint32_t>(_value);
    const uint8_t bytes[7] = {0, 5, static_cast<uint8_t>(TAG), static_cast<uint8_t>(v >> 24),
                              static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
    if (ErlWrite::inPlace(data, bytes)) return;
    data.writeShort(5);
    data.writeByte(TAG);
    data.writeInt(_value);
}

void ErlByte::BytesReadValue(ByteBuffer& data) { _value = data.readUnsignedByte(); }

void ErlByte::bytesWrite(ByteBuffer& data) {
    const uint8_t bytes[4] = {0, 2, static_cast<uint8_t>(TAG), static_cast<uint8_t>(_value)};
    if (ErlWrite::inPlace(data, bytes)) return;
    data.writeShort(2);
    data.writeByte(TAG);
    data.writeByte(_value);
}

}  // namespace OrvaneClient
