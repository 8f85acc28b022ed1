// Any answer bytes give a bean without throwing: a readable envelope, or the parse-error bean.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "Root/sdk/Log/EngineLog.h"
#include "Root/sdk/Net/VornNetworkBean.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        VornSpace::EngineLog::SetSink([](VornSpace::EngineLog::Channel, const std::string&) {});
        return true;
    }();
    (void)quiet;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    VornSpace::VornNetworkBean bean = VornSpace::VornNetworkBean::Parse(text);
    if (!bean.GetData().is_null() && !bean.GetData().is_object()) __builtin_trap();
    return 0;
}
