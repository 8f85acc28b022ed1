/*
 * Turns the raw text of a server answer into a status, message and data object, or into one fixed
 * failure value. Parse first has TooDeep scan the text, then builds the JSON and checks the three
 * keys in turn; any problem becomes an exception caught inside Parse, logged as a reason and
 * replaced by the failure value.
 */
#include "Root/sdk/Net/VornNetworkBean.h"

#include <limits>
#include <stdexcept>

#include "Root/sdk/Base/Exceptions.h"
#include "Root/sdk/Base/Text.h"
#include "Root/sdk/Log/Log.h"
#include "Root/sdk/Utils/VornUtils.h"

namespace VornSpace {

namespace {

using Json = Platform::Json;


// A decimal 32-bit integer as the system reads one: blanks around, an optional sign, digits.
bool ParseInt32(const std::string& text, int32_t& out) {
    std::string t(Text::Trim(text));
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // Refuses an empty text and a lone sign.
    if (i == t.size()) return false;
    int64_t value = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return false;
        value = value * 10 + (t[i] - '0');
        // Checked after each digit, so the 64-bit value cannot overflow on long input. The extra 1
        // admits 2147483648, needed for -2147483648; without the minus sign the range test below
        // refuses it.
        if (value > int64_t{std::numeric_limits<int32_t>::max()} + 1) return false;
    }
    if (negative) value = -value;
    if (value < std::numeric_limits<int32_t>::min() || value > std::numeric_limits<int32_t>::max()) return false;
    out = static_cast<int32_t>(value);
    return true;
}

// The result refers into answer and is valid only while answer lives.
const Json& Required(const Json& answer, const char* key) {
    auto it = answer.find(key);
    if (it == answer.end())
        throw KeyNotFoundException(std::string("The given key '") + key + "' was not present in the dictionary.");
    return *it;
}

}  // namespace

VornNetworkBean VornNetworkBean::Parse(std::string_view result) {
    VornNetworkBean bean;
    std::string why;
    try {
        if (TooDeep(result, MAX_DEPTH)) throw std::runtime_error("the answer nests deeper than " + std::to_string(MAX_DEPTH));
        Json answer = Json::parse(result);
        if (!answer.is_object()) throw std::runtime_error("the answer is no JSON object");
        const Json& status = Required(answer, "status");
        if (status.is_null()) throw std::runtime_error("\"status\" is null");
        if (!ParseInt32(VornUtils::ValueText(status), bean.Status))
            throw std::runtime_error("\"status\" is no integer");
        const Json& msg = Required(answer, "msg");
        if (msg.is_null()) throw std::runtime_error("\"msg\" is null");
        bean.Msg = VornUtils::ValueText(msg);
        const Json& data = Required(answer, "data");
        // A missing "data" fails the whole answer, but one of another type only becomes null, so a
        // successful answer can have null Data.
        bean.Data = data.is_object() ? data : Json(nullptr);
        return bean;
    } catch (const Json::parse_error& e) {
        // The library's text quotes the bytes it read, which may be a secret.
        why = "the answer is no JSON (parse error at byte " + std::to_string(e.byte) + ")";
    } catch (const std::exception& e) {
        why = e.what();
    } catch (...) {
        why = "the answer cannot be read";
    }
    Log::e(why);
    // A fresh object, because the first may be half filled: {"status":1} without "msg" has already
    // set Status to 1 and would pass as a success.
    VornNetworkBean failed;
    failed.Msg = PARSE_ERROR_MSG;
    failed.Data = Json::object();
    return failed;
}

bool VornNetworkBean::TooDeep(std::string_view text, int cap) {
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (inString) {
            // Skips the escaped character, so \" does not end the string.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // With cap 2, "[[]]" passes and "[[[" stops at the third bracket.
            if (++depth > cap) return true;
        } else if (c == ']' || c == '}') {
            --depth;
        }
    }
    return false;
}

}  // namespace VornSpace
