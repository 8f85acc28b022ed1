// One account-server answer through the screens' check: exactly one outcome, a tip or the
// success step; a login success step only with the account's two texts; the logged form of an
// answer object is an object without its "d" (other text goes through the log's redaction).
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/account/OVSDK/OVViews.h"

using OVSDKSpace::OVAnswerCheck;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string body(reinterpret_cast<const char*>(data), size);
    const auto answer = OVAnswerCheck::Read(body);
    const std::string tip = answer.Tip();
    switch (answer.kind) {
        case OVAnswerCheck::Kind::Success:
            if (!tip.empty()) __builtin_trap();
            if (!answer.hasUser && (!answer.userId.empty() || !answer.token.empty())) __builtin_trap();
            break;
        case OVAnswerCheck::Kind::NotObject:
        case OVAnswerCheck::Kind::NoStatus:
            if (tip.empty() || answer.hasUser) __builtin_trap();
            break;
        case OVAnswerCheck::Kind::Refused:
            if (tip != (answer.hasMessage ? answer.message : std::string())) __builtin_trap();
            if (answer.hasUser) __builtin_trap();
            break;
    }
    if (answer.kind != OVAnswerCheck::Kind::NotObject) {
        auto logged = Platform::Json::parse(OVAnswerCheck::Loggable(body), nullptr, false);
        if (!logged.is_object() || logged.contains("d")) __builtin_trap();
    }
    return 0;
}
