#include "OrvaneClient/Net/NetLog.h"

#include <algorithm>
#include <cctype>

namespace OrvaneClient {

bool NetLog::IsSecret(const std::optional<std::string>& key) {
    if (!key) return false;
    auto same = [&](const std::string& s) {
        return s.size() == key->size() && std::equal(s.begin(), s.end(), key->begin(), [](char a, char b) {
                   return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
               });
    };
    return std::any_of(SECRET_KEYS.begin(), SECRET_KEYS.end(), same);
}

std::string NetLog::JsonText(const ErlKVMessage& message) {
    std::string text = "{";
    bool first = true;
    for (size_t i = 0; i < message._key.size(); ++i) {
        if (!message._value[i]) continue;
        if (!first) text.push_back(',');
        first = false;
        const auto& key = message._key[i];
        text += IsSecret(key) ? *key + ":***" : message._value[i]->getString(key);
    }
    text.push_back('}');
    return text;
}

std::string NetLog::ColorText(const ErlKVMessage& message) {
    return "[" + ErlKVMessage::setColor(std::to_string(message.getPort()), "green") + "] cmd=" +
           ErlKVMessage::setColor(message.Cmd().value_or(""), "yellow") + "  data= " + JsonText(message);
}

std::string NetLog::PlainText(const ErlKVMessage& message) {
    return "Cmd : " + message.Cmd().value_or("") + "\n\n" + JsonText(message) + "\n";
}

std::string NetLog::OwnerName(const ReceiveFun& fun) { return fun.TargetObject() ? fun.Target() : fun.Method(); }

}  // namespace OrvaneClient
