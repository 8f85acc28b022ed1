// Cube maps arrive with hot updates: any bytes either decode into six square faces of one side
// cut from a 3f x 4f cross, or are refused with a reason.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Graphics/Cubemap.h"
#include "Platform/IO/AssetKinds.h"

using namespace Platform;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    AssetSource s;
    s.name = "fuzz";
    s.bytes.assign(data, data + size);
    try {
        auto cube = std::dynamic_pointer_cast<Cubemap>(AssetKinds::Decode("cubemap", s).object);
        if (!cube || cube->width < 1) __builtin_trap();
        for (const auto& f : cube->faces)
            if (!f || f->width != cube->width || f->height != cube->width ||
                f->pixels.size() != size_t(cube->width) * size_t(cube->width) * 4)
                __builtin_trap();
    } catch (const AssetError& e) {
        if (std::string(e.what()).empty()) __builtin_trap();
    }
    return 0;
}
