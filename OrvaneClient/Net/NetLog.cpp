#include "OrvaneClient/Net/NetLog.h"

#include <algorithm>

#include "OrvaneClient/Net/ErlTerms.h"
#include "Root/sdk/Log/Log.h"

namespace OrvaneClient {

namespace {

constexpr std::string_view kMasked = "***";

// The text a term names when it stands as a key: an atom, a string, a character list or a
// binary's bytes.
std::optional<std::string> KeyOf(const ErlTypePtr& term) {
    if (auto* atom = dynamic_cast<const ErlAtom*>(term.get())) return atom->Value();
    if (auto* text = dynamic_cast<const ErlString*>(term.get())) return text->getValueString();
    if (auto* list = dynamic_cast<const ErlList*>(term.get()); list && list->isString) return list->getValueString();
    if (auto* bytes = dynamic_cast<const ErlByteArray*>(term.get()); bytes && bytes->_value) {
        const auto& b = bytes->_value->getArray();
        return std::string(b.begin(), b.begin() + std::clamp(bytes->_value->top(), 0, static_cast<int>(b.size())));
    }
    return std::nullopt;
}

bool SensitiveTerm(const ErlTypePtr& term) {
    auto key = KeyOf(term);
    return key && VornSpace::Log::IsSensitiveKey(*key);
}

std::string Text(const ErlType& term, int depth);

// open + the elements joined by "," + close, as getValueString joins them; in a tuple the element
// after a sensitive key at an even place (a {Key, Value} pair, or the pairs of a longer tuple) is
// masked, in a list any element after one.
std::string Join(const ErlTypeArray& elements, char open, char close, bool tuple, int depth) {
    std::string text(1, open);
    bool first = true;
    for (size_t i = 0; i < elements.size(); ++i) {
        if (!elements[i]) continue;
        if (!first) text.push_back(',');
        first = false;
        const bool keyPlace = !tuple || i % 2 == 1;
        if (i > 0 && keyPlace && SensitiveTerm(elements[i - 1])) text += kMasked;
        else text += Text(*elements[i], depth + 1);
    }
    text.push_back(close);
    return text;
}

std::string Text(const ErlType& term, int depth) {
    // The readers refuse deeper terms; a built one gets the same bound here.
    if (depth > ErlType::MAX_NESTING.load(std::memory_order_relaxed)) return std::string(kMasked);
    if (auto* tuple = dynamic_cast<const ErlArray*>(&term)) return Join(tuple->Value(), '{', '}', true, depth);
    if (auto* list = dynamic_cast<const ErlList*>(&term); list && !list->isString)
        return Join(list->Value(), '[', ']', false, depth);
    // A text may carry JSON, a query or a header line.
    return VornSpace::Log::RedactText(term.getValueString());
}

}  // namespace

bool NetLog::IsSecret(const std::optional<std::string>& key) { return key && VornSpace::Log::IsSensitiveKey(*key); }

std::string NetLog::ValueText(const ErlType& term) { return Text(term, 1); }

std::string NetLog::JsonText(const ErlKVMessage& message) {
    std::string text = "{";
    bool first = true;
    for (size_t i = 0; i < message._key.size(); ++i) {
        if (!message._value[i]) continue;
        if (!first) text.push_back(',');
        first = false;
        const auto& key = message._key[i];
        text += (key ? *key : std::string("empty")) + ":" + (IsSecret(key) ? std::string(kMasked) : ValueText(*message._value[i]));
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
