#pragma once
// The request layer's log texts. They show "***" for the values of keys on SECRET_KEYS (any
// case), so login tokens and passwords never reach a log; the message's own texts
// (getLogColorStr, getLogStr, toString) stay unmasked for the game code.
#include <optional>
#include <string>
#include <vector>

#include "OrvaneClient/Net/ErlKVMessage.h"
#include "OrvaneClient/Net/NetDef.h"

namespace OrvaneClient {

class NetLog {
public:
    // A setting: keys whose values are never logged.
    static inline std::vector<std::string> SECRET_KEYS = {"password", "passwd", "pwd",    "token",
                                                          "ticket",   "session", "secret", "sign"};

    static bool IsSecret(const std::optional<std::string>& key);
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
