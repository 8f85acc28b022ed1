/*
 * Takes a double from the buffer once readTag accepts its tag, and refuses every write by
 * throwing.
 */
#include "OrvaneClient/Net/ErlDouble.h"

namespace OrvaneClient {

void ErlDouble::bytesRead(ByteBuffer& data) {
    if (readTag(data)) _value = data.readDouble();
}

void ErlDouble::bytesWrite(ByteBuffer& data) {
    throw OrvaneEngineCore::NotSupportedException("ErlDouble bytesWrite, a double has no value form");
}

}  // namespace OrvaneClient
