#include "OrvaneClient/Net/ErlString.h"

namespace OrvaneClient {

namespace {
// Takes n checked bytes at the position into the raw buffer; returns where they start.
const uint8_t* takeRaw(ByteBuffer& data, int n, ByteBuffer& raw) {
    const uint8_t* p = data.getArray().data() + data.position();
    raw = ByteBuffer(std::vector<uint8_t>(p, p + n));
    data.position(data.position() + n);
    return raw.getArray().data();
}
}  // namespace

void ErlString::bytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int n = readValueLength(data, "ErlString bytesRead,");
    const uint8_t* p = takeRaw(data, n, _byteArray);
    _value = ErlText::fromUtf8(p, static_cast<size_t>(n));
}

void ErlString::sampleBytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int n = data.readUnsignedShort();
    if (n > data.length()) broken(data, "ErlString sampleBytesRead,", " data overflow:", n);
    const uint8_t* p = takeRaw(data, n, _byteArray);
    _value = ErlText::fromLatin1(p, static_cast<size_t>(n));
}

void ErlString::bytesWrite(ByteBuffer& data) {
    size_t n = _value.size();
    if (n > MAX_LENGTH)
        throw OrvaneEngineCore::ArgumentException("ErlString bytesWrite, string of 65535 bytes or more:" + std::to_string(n));
    std::span<const uint8_t> text(reinterpret_cast<const uint8_t*>(_value.data()), n);
    const uint8_t head[3] = {static_cast<uint8_t>((n + 1) >> 8), static_cast<uint8_t>(n + 1), static_cast<uint8_t>(TAG)};
    if (ErlWrite::inPlace(data, head, text)) return;
    data.writeShort(static_cast<int>(n) + 1);
    data.writeByte(TAG);
    if (n) data.writeBytes(text);
}

std::string ErlString::getASCII() const {
    return ErlText::joinBytes(_byteArray.getArray().data(), static_cast<size_t>(std::max(0, _byteArray.top())));
}

std::string ErlString::getValueString() const {
    if (_byteArray.top() > 0 && _byteArray.getArray()[0] == 0) return getASCII();
    return _value;
}

}  // namespace OrvaneClient
