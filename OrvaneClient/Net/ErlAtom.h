#pragma once
// Atom term: [100][i16 n][n bytes], one character (code 0..255) per byte.
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlAtom : public ErlType {
public:
    static constexpr int TAG = 100;
    // Erlang's own limit on an atom's characters.
    static constexpr int MAX_LENGTH = 255;

    std::string _value;

    ErlAtom() = default;
    explicit ErlAtom(std::string name) : _value(std::move(name)) {}

    const std::string& Value() const { return _value; }
    void Value(std::string name) { _value = std::move(name); }

    bool isTag(int tag) const override { return tag == TAG; }
    void bytesRead(ByteBuffer& data) override;
    // [100][u16 n][n bytes]; the empty name as [106]. ArgumentException for more than 255
    // characters or a character above 255 (one byte each), before anything is written.
    void bytesWrite(ByteBuffer& data) override;
    std::string getValueString() const override { return _value; }
    std::string_view className() const override { return "ErlAtom"; }
};

}  // namespace OrvaneClient
