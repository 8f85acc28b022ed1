#pragma once
// 32-bit integer term: [u16 5][98][i32] as a value, [98][i32] nested.
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlInt : public ErlType {
public:
    static constexpr int TAG = 98;

    int32_t _value = 0;

    ErlInt() = default;
    explicit ErlInt(int32_t value) : _value(value) {}

    int32_t Value() const { return _value; }
    void Value(int32_t value) { _value = value; }

    bool isTag(int tag) const override { return tag == TAG; }
    void bytesRead(ByteBuffer& data) override;
    void bytesWrite(ByteBuffer& data) override;
    std::string getValueString() const override { return std::to_string(_value); }
    std::string_view className() const override { return "ErlInt"; }

    // The payload after the tag.
    virtual void BytesReadValue(ByteBuffer& data);
};

// Unsigned 8-bit integer term, held in the inherited 32-bit value: [u16 2][97][byte] / [97][byte].
class ErlByte : public ErlInt {
public:
    static constexpr int TAG = 97;

    ErlByte() = default;
    explicit ErlByte(int32_t value) : ErlInt(value) {}

    bool isTag(int tag) const override { return tag == TAG; }
    void bytesWrite(ByteBuffer& data) override;
    std::string_view className() const override { return "ErlByte"; }
    void BytesReadValue(ByteBuffer& data) override;
};

}  // namespace OrvaneClient
