#pragma once
// 64-bit integer term, read from the small big form [110][byte n][byte sign][n bytes, least
// significant first]. Written as [u16 n+3] followed by that same form.
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlLong : public ErlType {
public:
    static constexpr int TAG = 110;

    int64_t _value = 0;

    ErlLong() = default;
    explicit ErlLong(int64_t value) : _value(value) {}

    int64_t Value() const { return _value; }
    void Value(int64_t value) { _value = value; }

    bool isTag(int tag) const override { return tag == TAG; }
    // Broken data for more than 8 magnitude bytes or a magnitude outside the 64-bit range.
    void bytesRead(ByteBuffer& data) override;
    void bytesWrite(ByteBuffer& data) override;
    std::string getValueString() const override { return std::to_string(_value); }
    std::string_view className() const override { return "ErlLong"; }
};

}  // namespace OrvaneClient
