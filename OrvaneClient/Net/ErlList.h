#pragma once
// List term: [108][i32 n], n nested terms, then the tail, which must be nil [106].
#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlList : public ErlType {
public:
    static constexpr int TAG = 108;

    ErlTypeArray _value;
    // Cleared by a read that meets an element other than an integer.
    bool isString = true;

    ErlList() = default;
    ErlList(const ErlList&) = default;
    ErlList(ErlList&&) = default;
    ErlList& operator=(const ErlList&) = default;
    ErlList& operator=(ErlList&&) = default;
    // Releases the elements last to first (see ErlTermPool.h).
    ~ErlList() override { ErlTermPool::releaseBackToFront(_value); }
    explicit ErlList(ErlTypeArray value) : _value(std::move(value)) {}

    const ErlTypeArray& Value() const { return _value; }
    ErlTypeArray& Value() { return _value; }
    void Value(ErlTypeArray value) { _value = std::move(value); }

    bool isTag(int tag) const override { return tag == TAG; }
    void bytesRead(ByteBuffer& data) override;
    // [108][i32 n], the elements (absent as [106]), [106]; the empty list as [106].
    void bytesWrite(ByteBuffer& data) override;
    // The UTF-16 text of the integers when isString, else getListString().
    std::string getValueString() const override;
    std::string_view className() const override { return "ErlList"; }

    // "[a,b,...]" over the present elements.
    std::string getListString() const;
    // UTF-16LE units of the integer elements: a value below 65,536 gives one unit, a larger one
    // its 32-bit value as two units, low half first.
    std::vector<uint8_t> ToBytes() const;
};

}  // namespace OrvaneClient
