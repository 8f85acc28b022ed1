#pragma once
// The request layer's log texts. The values of sensitive keys show as "***" at every depth: a
// message entry's key, the key of a {Key, Value} pair (or of each key/value pair of a longer
// tuple) inside tuples and lists, and keys inside texts (JSON, queries, headers). Which keys are
// sensitive is the SDK's one rule and setting (VornSpace::Log::IsSensitiveKey), so login tokens,
// passwords and personal data never reach a log; the message's own texts (getLogColorStr,
// getLogStr, toString) stay unmasked for the game code.
#include <optional>
#include <string>
#include <vector>

#include "OrvaneClient/Net/ErlKVMessage.h"
#include "OrvaneClient/Net/NetDef.h"

namespace OrvaneClient {

class NetLog {
public:
    static bool IsSecret(const std::optional<std::string>& key);
    // A term's value text (getValueString's form) with sensitive values masked.
    static std::string ValueText(const ErlType& term);
    // toJsonString's form, secrets masked (built afresh, not cached).
    static std::string JsonText(const ErlKVMessage& message);
    // getLogColorStr's form over JsonText.
    static std::string ColorText(const ErlKVMessage& message);
    // getLogStr's form over JsonText.
    static std::string PlainText(const ErlKVMessage& message);
    // The callback owner's class name: the target's text (a handler's type), else the function's.
    static std::string OwnerName(const ReceiveFun& fun);
};

}  // namespace OrvaneClient
