/*
 * Converts between texts, bytes and values for game data. The amount helpers strip signs and
 * percent marks before ParseFloat reads what is left, and the hexadecimal pair turns bytes into
 * blank-terminated digit pairs and back. The serialiser helpers work through a stream the caller
 * owns and reuses, so one stream must not serve two calls at once. Malformed numbers and digits
 * raise FormatException, while a missing object or missing bytes simply give an empty result.
 */
#include "OrvaneEngineCore/Utils/OVUtils.h"

#include <cmath>
#include <cstdlib>
#include <random>

#include "Platform/Text/Strings.h"
#include "Platform/Text/ToText.h"

namespace OrvaneEngineCore {

namespace {

void RemoveAll(std::string& s, char c) { std::erase(s, c); }

// A number in the default float format; FormatException for anything else.
float ParseFloat(const std::string& text) {
    std::string t(Platform::Strings::Trim(text));
    if (t.empty()) throw FormatException("Input string was not in a correct format.");
    char* end = nullptr;
    errno = 0;
    float v = std::strtof(t.c_str(), &end);
    // The whole trimmed text has to be consumed, so "12a" is refused. The letter test also refuses
    // hexadecimal floats, which strtof would accept.
    if (end != t.c_str() + t.size() || t.find_first_of("xXpP") != std::string::npos)
        throw FormatException("Input string was not in a correct format.");
    return v;
}

}  // namespace

// A minus takes the amount from `nowV`, a plus adds it, and with no sign the amount itself is the
// result. With nowV 80, baseV 200 and percentage 0.01, "+10%" gives 80 + 20 = 100, "-10%%" gives
// 80 - 8 = 72 and "50" gives 50. Only percentage amounts are rounded to whole numbers.
float OVUtils::PropFormat(std::string v, float nowV, float baseV, float percentage) {
    const bool minus = v.find('-') != std::string::npos;
    const bool plus = v.find('+') != std::string::npos;
    if (minus || plus) RemoveAll(v, minus ? '-' : '+');
    float a;
    if (v.find('%') == std::string::npos) {
        a = ParseFloat(v);
    } else {
        const bool ofNow = v.find("%%") != std::string::npos;
        RemoveAll(v, '%');
        const float p = ParseFloat(v);
        const float raw = ofNow ? p * percentage * nowV : p * percentage * baseV;
        a = std::nearbyint(raw);  // halves to the even neighbour (default rounding mode)
    }
    float result = minus ? nowV - a : a;
    if (plus) result += nowV;
    return result;
}

// The percent mark is dropped without scaling: "15%" gives 15.
float OVUtils::PropFormat(std::string prop) {
    RemoveAll(prop, '%');
    return ParseFloat(prop);
}

std::string OVUtils::PropAdd(std::string a1, std::string a2) {
    if (a1.size() >= 2 && a1[a1.size() - 2] == '%') {
        RemoveAll(a1, '%');
        RemoveAll(a2, '%');
        return Platform::FormatFloat(ParseFloat(a1) + ParseFloat(a2)) + "%";
    }
    return Platform::FormatFloat(ParseFloat(a1) + ParseFloat(a2));
}

std::string OVUtils::ToHexString(std::span<const uint8_t> bytes, int index, int size) {
    std::string out;
    // Tested before the bounds, so an empty or reversed range gives an empty text even when it
    // lies outside `bytes`.
    if (index >= size) return out;
    if (index < 0 || static_cast<size_t>(size) > bytes.size()) throw IndexOutOfRangeException();
    static const char* kDigits = "0123456789ABCDEF";
    // Two digits and a blank for each byte: 10 and 255 become "0A FF ".
    out.reserve(static_cast<size_t>(size - index) * 3);
    for (int i = index; i < size; ++i) {
        out += kDigits[bytes[i] >> 4];
        out += kDigits[bytes[i] & 15];
        out += ' ';
    }
    return out;
}

std::string OVUtils::ToHexString(std::span<const uint8_t> bytes) {
    return ToHexString(bytes, 0, static_cast<int>(bytes.size()));
}

std::vector<uint8_t> OVUtils::FromHexString(std::string_view str) {
    std::vector<std::string_view> pieces;
    size_t start = 0;
    for (;;) {
        size_t blank = str.find(' ', start);
        if (blank == std::string_view::npos) {
            pieces.push_back(str.substr(start));
            break;
        }
        pieces.push_back(str.substr(start, blank - start));
        start = blank + 1;
    }
    // The loop stores at least one piece even for an empty text, so there is always one to drop.
    // "0A FF " splits into "0A", "FF" and an empty piece, leaving 10 and 255.
    pieces.pop_back();  // the last piece is not read: ToHexString's output ends in a blank
    std::vector<uint8_t> out;
    out.reserve(pieces.size());
    for (auto p : pieces) {
        if (p.empty() || p.size() > 2) throw FormatException("Could not find any recognizable digits.");
        unsigned v = 0;
        for (char c : p) {
            int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (d < 0) throw FormatException("Could not find any recognizable digits.");
            // At most two digits reach this point, so the value stays within a byte: "FF" gives 15
            // * 16 + 15 = 255.
            v = v * 16 + static_cast<unsigned>(d);
        }
        out.push_back(static_cast<uint8_t>(v));
    }
    return out;
}

std::optional<std::vector<uint8_t>> OVUtils::DoSerializeObject(std::vector<uint8_t>& stream,
                                                               const ObjectSerializer& serializer,
                                                               const Platform::Reflect::ObjectRef& obj) {
    if (!obj) return std::nullopt;
    stream.clear();
    serializer.Serialize(stream, obj);
    // Returns a copy, so the caller can reuse `stream` without disturbing the result.
    return stream;
}

Platform::Reflect::ObjectRef OVUtils::DoDeserializeObject(std::vector<uint8_t>& stream, ObjectSerializer& serializer,
                                                          const std::optional<std::vector<uint8_t>>& bytes,
                                                          const Platform::Reflect::TypeInfo* binder) {
    if (!bytes) return {};
    stream.assign(bytes->begin(), bytes->end());
    // Without a `binder` this call leaves the serialiser's type setting as it was.
    if (binder) serializer.Binder(binder);
    return serializer.Deserialize(stream);
}

void OVUtils::SetCfgValue(const Platform::Reflect::ObjectRef& cfg, std::string_view propName,
                          const Platform::Reflect::Value& value) {
    if (!cfg) throw ArgumentException("No configuration row given.");
    const Platform::Reflect::FieldInfo* field = cfg.type->FindField(propName);
    if (!field || field->IsStatic()) throw ArgumentException("No field named " + std::string(propName) + ".");
    // Set reports a value it cannot store by returning false, which becomes an exception here so
    // that a bad row is not passed over silently.
    if (!field->Set(cfg, value)) throw ArgumentException("The value does not fit the field " + std::string(propName) + ".");
}

// One generator per thread, seeded on that thread's first call and reused afterwards, so shuffles
// on different threads share no state. The bound must be at least 1, since `bound - 1` would wrap
// around for 0; RamdomSort passes 2 or more.
OVUtils::Draw& OVUtils::PlatformDraw() {
    struct Mt : Draw {
        size_t operator()(size_t bound) override {
            std::uniform_int_distribution<size_t> d(0, bound - 1);
            return d(gen);
        }
        std::mt19937_64 gen{std::random_device{}()};
    };
    thread_local Mt draw;
    return draw;
}

}  // namespace OrvaneEngineCore
