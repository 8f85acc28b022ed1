// ObjectSerializer::Deserialize must reject broken bytes with BrokenDataException, never crash,
// hang or allocate beyond what the bytes can hold.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "OrvaneEngineCore/Base/Exceptions.h"
#include "OrvaneEngineCore/Utils/ObjectSerializer.h"

namespace FuzzSample {
struct Leaf {
    int32_t n = 0;
    std::string s;
};
ORVANE_REFLECT(Leaf) {
    b.Field(ORVANE_F(n));
    b.Field(ORVANE_F(s));
}
struct Node {
    uint16_t u = 0;
    double d = 0;
    bool on = false;
    std::optional<std::string> note;
    std::vector<std::vector<int64_t>> grid;
    std::shared_ptr<Leaf> leaf;
    std::shared_ptr<Node> next;
    std::vector<std::shared_ptr<Leaf>> leaves;
};
ORVANE_REFLECT(Node) {
    b.Field(ORVANE_F(u));
    b.Field(ORVANE_F(d));
    b.Field(ORVANE_F(on));
    b.Field(ORVANE_F(note));
    b.Field(ORVANE_F(grid));
    b.Field(ORVANE_F(leaf));
    b.Field(ORVANE_F(next));
    b.Field(ORVANE_F(leaves));
}
}  // namespace FuzzSample

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    OrvaneEngineCore::ObjectSerializer serializer;
    serializer.Binder(&Platform::Reflect::TypeOf<FuzzSample::Node>());
    try {
        auto obj = serializer.Deserialize(std::span<const uint8_t>(data, size));
        // What was read writes back to the same bytes.
        std::vector<uint8_t> again;
        serializer.Serialize(again, obj);
        if (again.size() != size) __builtin_trap();
    } catch (const OrvaneEngineCore::BrokenDataException&) {
    }
    return 0;
}
