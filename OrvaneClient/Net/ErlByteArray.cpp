/*
 * Carries a binary term as a shared ByteBuffer. Reading copies the bytes out of the incoming data,
 * and writing and the text forms work from the start of the buffer up to top(), whatever its read
 * position.
 */
#include "OrvaneClient/Net/ErlByteArray.h"

#include "Platform/Text/Utf.h"

namespace OrvaneClient {

const std::shared_ptr<ByteBuffer>& ErlByteArray::Value() const {
    // The buffer is shared, so other holders of the pointer see the rewind too, even though this
    // method is const.
    if (_value) _value->position(0);
    return _value;
}

void ErlByteArray::bytesRead(ByteBuffer& data) {
    if (!readTag(data)) return;
    int n = readValueLength(data, "ErlByteArray bytesRead,");
    const uint8_t* p = data.getArray().data() + data.position();
    _value = std::make_shared<ByteBuffer>(std::vector<uint8_t>(p, p + n));
    data.position(data.position() + n);
}

void ErlByteArray::bytesWrite(ByteBuffer& data) {
    int n = _value ? _value->top() : 0;
    if (n <= 0) {
        data.writeByte(106);
        return;
    }
    if (n > MAX_LENGTH)
        throw OrvaneEngineCore::ArgumentException("ErlByteArray bytesWrite, binary of 65535 bytes or more:" + std::to_string(n));
    // The length also counts the tag byte, so three bytes are announced as 4, and the largest
    // binary, 65534, just fits the u16 as 65535.
    data.writeShort(n + 1);
    data.writeByte(TAG);
    data.writeBytes(std::span<const uint8_t>(_value->getArray().data(), static_cast<size_t>(n)));
}

std::optional<std::string> ErlByteArray::toUTFString() const {
    if (!_value) return std::nullopt;
    // Reads from a copy, which leaves the read position of _value alone.
    ByteBuffer view(std::vector<uint8_t>(_value->getArray().begin(), _value->getArray().begin() + _value->top()));
    auto text = view.readUTF();
    if (!text) return std::nullopt;
    return Platform::Utf16ToUtf8(*text);
}

std::optional<std::vector<uint8_t>> ErlByteArray::toArray() const {
    if (!_value) return std::nullopt;
    ByteBuffer view(std::vector<uint8_t>(_value->getArray().begin(), _value->getArray().begin() + _value->top()));
    int n = view.readLength();
    // Checked before the copy below, where begin() + n would otherwise pass the bytes in use.
    if (n > _value->top()) broken(*_value, "ErlByteArray toArray,", " count beyond the binary:", n);
    return std::vector<uint8_t>(_value->getArray().begin(), _value->getArray().begin() + n);
}

// Nibbles are not padded: 0x1F prints as 115, and 0x1B and 0xB1 both print as 111, so the bytes
// cannot be recovered from this text.
std::string ErlByteArray::getValueString() const {
    std::string text = "[";
    if (_value) {
        const auto& bytes = _value->getArray();
        for (int i = 0; i < _value->top(); ++i) {
            if (i) text.push_back(',');
            text += std::to_string(bytes[i] >> 4);
            text += std::to_string(bytes[i] & 0x0F);
        }
    }
    text.push_back(']');
    return text;
}

}  // namespace OrvaneClient
