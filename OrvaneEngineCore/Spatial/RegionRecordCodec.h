#pragma once
// The binary form of region data records: a registered type's name, then its fields in the
// registry's order (own fields, then each base's), little-endian. Only types described to the
// registry can be read; nothing is made from a name that is not registered.
//
//   record  := text(full type name) fields
//   text    := int32 byte length (-1: null) + UTF-8 bytes
//   fields  := per field: bool 1 byte (0/1); integers and floats by width; enum by its width;
//              text; sequence := int32 count (-1: null) + elements; object := record or text(null)
#include <cstdint>
#include <span>
#include <vector>

#include "Platform/Reflect/Reflect.h"

namespace OrvaneEngineCore::RegionRecordCodec {

// Refuses (BrokenDataException) a payload that is short, has bytes left over, names a type that
// is not registered or is not what the field declares, or nests objects deeper than 16.
Platform::Reflect::ObjectRef Decode(std::span<const uint8_t> payload);

// The writer side, for the map generator and the tests. Refuses field kinds without a binary
// form (NotSupportedException).
std::vector<uint8_t> Encode(const Platform::Reflect::ObjectRef& record);

template <typename T>
std::vector<uint8_t> Encode(const std::shared_ptr<T>& record) {
    return Encode(Platform::Reflect::ObjectRef{record, &Platform::Reflect::TypeOf<T>()});
}

}  // namespace OrvaneEngineCore::RegionRecordCodec
