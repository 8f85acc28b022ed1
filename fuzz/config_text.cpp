// A text table of any content imported as the sample item table (one column of every kind)
// and every row looked up: the import and the cell grammar must neither crash nor leak.
#include <cstddef>
#include <cstdint>
#include <string>

#include "OrvaneEngineCore/Config/ConfigManager.h"
#include "samples/config/SampleRows.h"

using namespace OrvaneEngineCore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string varying =
        "long\tdouble\tdouble\tdouble[]\tdouble[]\r\nc\r\nid\tfirstItem\ttolerance\textendArray\tgradeArray\r\n1\t1\t1\t1+2\t3\r\n";
    ThreadOperation ops(false);
    ops.MConfigImporter()->Import(&Platform::Reflect::TypeOf<IVaryingNumber>(), varying, nullptr, nullptr);
    std::string text(reinterpret_cast<const char*>(data), size);
    // The first byte picks the table: the item table, its derived table, or the skills that refer to items.
    ReflectType item = &Platform::Reflect::TypeOf<SampleGame::SampleItem>();
    try {
        switch (size ? data[0] % 3 : 0) {
            case 0: ops.MConfigImporter()->Import(item, text, nullptr, nullptr); break;
            case 1: ops.MConfigImporter()->Import(item, text, &Platform::Reflect::TypeOf<SampleGame::SampleWeapon>(), nullptr); break;
            default:
                ops.MConfigImporter()->Import(item, text, nullptr, nullptr);
                ops.MConfigImporter()->Import(&Platform::Reflect::TypeOf<SampleGame::SampleSkill>(), text, nullptr, nullptr);
        }
    } catch (const Exception&) {
        return 0;  // short tables and headers longer than their names are refused by raising
    }
    for (ReflectType t : ops.MConfigParser()->ParseAllConfigType())
        for (int64_t id : ops.MConfigParser()->ParseAllId(t)) ops.MConfigParser()->Parse(t, id, false);
    return 0;
}
