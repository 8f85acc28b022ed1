/*
 * Represents the empty list as a lone tag byte with no length or payload; reading any other tag
 * leaves the buffer position where it was.
 */
#pragma once
// Nil, the empty list: [106].
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlNullList : public ErlType {
public:
    static constexpr int TAG = 106;

    bool isTag(int tag) const override { return tag == TAG; }
    void bytesRead(ByteBuffer& data) override { readTag(data); }
    void bytesWrite(ByteBuffer& data) override { data.writeByte(TAG); }
    std::string getValueString() const override { return {}; }
    std::string_view className() const override { return "ErlNullList"; }
};

}  // namespace OrvaneClient
