#pragma once
// Double term [98][f64]. No decoder produces it (tag 98 always reads as ErlInt), and it has no
// value form the server can read: writing it is refused.
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlDouble : public ErlType {
public:
    static constexpr int TAG = 98;

    double _value = 0;

    ErlDouble() = default;
    explicit ErlDouble(double value) : _value(value) {}

    double value() const { return _value; }
    void value(double v) { _value = v; }

    bool isTag(int tag) const override { return tag == TAG; }
    void bytesRead(ByteBuffer& data) override;
    // NotSupportedException: [98][f64] without the value length would make the peer misread
    // this value and every entry after it.
    void bytesWrite(ByteBuffer& data) override;
    std::string getValueString() const override { return {}; }
    std::string_view className() const override { return "ErlDouble"; }
};

}  // namespace OrvaneClient
