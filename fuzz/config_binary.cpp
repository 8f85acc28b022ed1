// Packed tables of any content imported as the sample item table and every row decoded.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "samples/config/SampleRows.h"

using namespace OrvaneEngineCore;

// Runs one input through import and parse: the same bytes are imported as items and again as
// skills, then each id the parser lists is decoded. No exception is caught, so one that escapes
// ends the run.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ThreadOperation ops(false);
    std::vector<uint8_t> bytes(data, data + size);
    ReflectType item = &Platform::Reflect::TypeOf<SampleGame::SampleItem>();
    // The size test guards data[size - 1] on empty input; a last byte of 3 selects SampleWeapon, 2
    // selects null.
    ReflectType derived = size && (data[size - 1] & 1) ? &Platform::Reflect::TypeOf<SampleGame::SampleWeapon>() : nullptr;
    ops.MConfigImporter()->ImportByte(item, bytes, derived, nullptr);
    ops.MConfigImporter()->ImportByte(&Platform::Reflect::TypeOf<SampleGame::SampleSkill>(), bytes, nullptr, nullptr);
    for (ReflectType t : ops.MConfigParser()->ParseAllConfigType())
        for (int64_t id : ops.MConfigParser()->ParseAllId(t)) ops.MConfigParser()->Parse(t, id, false);
    return 0;
}
