// A stored login token in, the automatic-login decision out: never a crash, and "exp" only
// where a decision rests on it.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "Root/account/UserAuthHandler.h"
#include "Root/sdk/Log/EngineLog.h"

using namespace VornSpace;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = [] {
        EngineLog::SetSink([](EngineLog::Channel, const std::string&) {});
        return true;
    }();
    (void)quiet;
    // Fixed rather than read from the clock, so an input meets the same time whenever it is
    // replayed.
    const int64_t now = 1700000000;
    std::string token(reinterpret_cast<const char*>(data), size);
    std::optional<int64_t> exp;
    TokenDecision d = DecideToken(token, now, &exp);
    switch (d) {
        case TokenDecision::AutoLogin:
            // The margin is 300 seconds and its edge still counts as valid: an exp of 1700000300
            // may log in automatically, 1700000299 must be Expired.
            if (!exp || *exp < now + 300) __builtin_trap();
            break;
        case TokenDecision::Expired:
            if (!exp || *exp >= now + 300) __builtin_trap();
            break;
        case TokenDecision::Empty:
            if (!token.empty()) __builtin_trap();
            // An empty token must also leave exp unset, so it shares the check below.
            [[fallthrough]];
        case TokenDecision::Undecodable:
        case TokenDecision::Malformed:
            if (exp) __builtin_trap();
            break;
        // A decision added to the enum without a case here traps.
        default: __builtin_trap();
    }
    return 0;
}
