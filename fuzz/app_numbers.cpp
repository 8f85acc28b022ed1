// Every number reader of the general helpers over the same text: finite results, and the
// integer widths agree wherever a value fits more than one.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "OrvaneClient/FrameWork/ClassStaticEx.h"

using FrameWork::ClassStaticEx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const int64_t asLong = ClassStaticEx::ToLong(text);
    const int32_t asInt = ClassStaticEx::ToInt(text);
    if (asInt != 0 && asInt != asLong) std::abort();
    if (const int16_t s = ClassStaticEx::ToShort(text); s != 0 && s != asLong) std::abort();
    if (const uint8_t b = ClassStaticEx::ToByte(text); b != 0 && b != asLong) std::abort();
    if (const uint32_t u = ClassStaticEx::ToUInt(text); u != 0 && u != asLong) std::abort();
    const double d = ClassStaticEx::ToDouble(text);
    const float f = ClassStaticEx::ToFloat(text);
    if (!std::isfinite(d) || !std::isfinite(f)) std::abort();
    if (asLong != 0 && d != static_cast<double>(asLong)) std::abort();  // digits alone read the same as a double
    return 0;
}
