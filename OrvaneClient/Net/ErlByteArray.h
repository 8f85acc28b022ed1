#pragma once
// Binary term: [u16 n+1][109][n bytes] (the value form, also used for binaries nested in tuples
// and lists); an empty binary is written [106].
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlByteArray : public ErlType {
public:
    static constexpr int TAG = 109;
    static constexpr int MAX_LENGTH = 65534;

    std::shared_ptr<ByteBuffer> _value;

    ErlByteArray() = default;
    explicit ErlByteArray(std::shared_ptr<ByteBuffer> value) : _value(std::move(value)) {}

    // Puts the buffer's read position back to its start.
    const std::shared_ptr<ByteBuffer>& Value() const;
    void Value(std::shared_ptr<ByteBuffer> value) { _value = std::move(value); }

    bool isTag(int tag) const override { return tag == TAG; }
    void bytesRead(ByteBuffer& data) override;
    // ArgumentException for 65,535 bytes or more, before anything is written.
    void bytesWrite(ByteBuffer& data) override;
    // The binary from its start as a length-prefixed modified UTF-8 string.
    std::optional<std::string> toUTFString() const;
    // As many bytes from the binary's start as the length count there says; nullopt without a
    // buffer. A count beyond the binary is broken data.
    std::optional<std::vector<uint8_t>> toArray() const;
    // "[hl,hl,...]": per byte the decimal high nibble followed by the decimal low nibble.
    std::string getValueString() const override;
    std::string_view className() const override { return "ErlByteArray"; }
};

}  // namespace OrvaneClient
