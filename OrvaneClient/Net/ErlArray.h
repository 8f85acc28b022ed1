#pragma once
// Tuple term: [104][byte n] or [105][i32 n], then n nested terms.
#include <array>

#include "OrvaneClient/Net/ErlType.h"

namespace OrvaneClient {

class ErlArray : public ErlType {
public:
    static constexpr std::array<int, 2> TAG{104, 105};

    ErlTypeArray _value;

    ErlArray() = default;
    ErlArray(const ErlArray&) = default;
    ErlArray(ErlArray&&) = default;
    ErlArray& operator=(const ErlArray&) = default;
    ErlArray& operator=(ErlArray&&) = default;
    // Releases the elements last to first (see ErlTermPool.h).
    ~ErlArray() override { ErlTermPool::releaseBackToFront(_value); }
    explicit ErlArray(ErlTypeArray value) : _value(std::move(value)) {}
    // That many empty slots.
    explicit ErlArray(int length) : _value(length > 0 ? static_cast<size_t>(length) : 0) {}

    const ErlTypeArray& Value() const { return _value; }
    ErlTypeArray& Value() { return _value; }
    void Value(ErlTypeArray value) { _value = std::move(value); }

    bool isTag(int tag) const override { return tag == TAG[0] || tag == TAG[1]; }
    void bytesRead(ByteBuffer& data) override;
    // [104][byte n] below 256 elements, else [105][i32 n]; absent elements as [106]; the empty
    // tuple as [106].
    void bytesWrite(ByteBuffer& data) override;
    // "{a,b,...}" over the present elements.
    std::string getValueString() const override;
    std::string_view className() const override { return "ErlArray"; }

    // "[sid,<number>,<text>]" for {sid, Number, nil | list | string}; nullopt otherwise.
    std::optional<std::string> checkSample() const;
    // Debug text: "[[\"Class\",text],...]", nested tuples recursively.
    static std::string erlArrToStr(const ErlTypeArray& array);
    // The sample text, "[]" for {1, "nil"}, or "{k:v,...}" over pairs; an odd length raises
    // InvalidOperationException "ErlArray function:getListArray len=" + length.
    std::string getListArray() const;
};

}  // namespace OrvaneClient
