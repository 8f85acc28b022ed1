#pragma once
// The first hot-update form's choice of content servers and hot version: static, one set per
// process. Main thread.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Platform/Reflect/Json.h"

namespace VornSpace {

class GamePatchCache {
public:
    // Content-server roots of the current choice, each without a trailing "/".
    static inline std::vector<std::string> baseCdns;
    // The chosen hot version; absent at start.
    static inline std::optional<std::string> hotVer;
    // Raised by each Init that receives servers; selects the server.
    static inline int32_t requestCount = -1;

    // Empties the servers; for a list with elements, takes the next server and the hot version:
    // each element's text without one trailing "/", empty ones skipped, and so are roots whose
    // scheme is not http or https (an error line each). No list, or an empty one: the error
    // "cdn地址无效！", and the hot version and counter stay.
    static void Init(const Platform::Json* cdns, const std::string& hotVersion);
    // Servers and a hot version are chosen.
    static bool IsInit();
    // The hot version, "" while absent.
    static std::string GetHotVer();
    // "" without servers, else baseCdns[requestCount mod count].
    static std::string GetBaseCdn();

    static void ResetForTests();
};

}  // namespace VornSpace
