#pragma once
// String term. Value form [u16 n+1][107][n UTF-8 bytes]; standard nested form [107][u16 n][n
// bytes], one character per byte. The raw bytes last read stay in _byteArray.
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlString : public ErlType {
public:
    static constexpr int TAG = 107;
    // n + 1 must fit the u16 length.
    static constexpr int MAX_LENGTH = 65534;

    std::string _value;
    ErlRawBytes _byteArray;

    ErlString() = default;
    explicit ErlString(std::string text) : _value(std::move(text)) {}

    const std::string& Value() const { return _value; }
    void Value(std::string text) { _value = std::move(text); }

    bool isTag(int tag) const override { return tag == TAG; }
    // The value form.
    void bytesRead(ByteBuffer& data) override;
    // The standard form.
    void sampleBytesRead(ByteBuffer& data);
    // ArgumentException for 65,535 bytes or more, before anything is written.
    void bytesWrite(ByteBuffer& data) override;
    // The raw bytes as "[b,b,...]" in decimal.
    std::string getASCII() const;
    std::string getValueString() const override;
    std::string_view className() const override { return "ErlString"; }
};

}  // namespace OrvaneClient
