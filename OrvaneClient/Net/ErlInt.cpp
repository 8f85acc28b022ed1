#include "OrvaneClient/Net/ErlInt.h"

namespace OrvaneClient {

void ErlInt::bytesRead(ByteBuffer& data) {
    if (readTag(data)) BytesReadValue(data);
}

void ErlInt::BytesReadValue(ByteBuffer& data) { _value = data.readInt(); }

void ErlInt::bytesWrite(ByteBuffer& data) {
    data.writeShort(5);
    data.writeByte(TAG);
    data.writeInt(_value);
}

void ErlByte::BytesReadValue(ByteBuffer& data) { _value = data.readUnsignedByte(); }

void ErlByte::bytesWrite(ByteBuffer& data) {
    data.writeShort(2);
    data.writeByte(TAG);
    data.writeByte(_value);
}

}  // namespace OrvaneClient
