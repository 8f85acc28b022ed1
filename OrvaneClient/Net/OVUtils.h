#pragma once
// Accessors through which the delivered game code takes values out of tuples and lists. An
// index outside the array raises IndexOutOfRangeException; an element of a class the accessor
// cannot give raises ArgumentException.
#include <memory>
#include <optional>
#include <string>

#include "OrvaneClient/Net/ErlArray.h"
#include "OrvaneClient/Net/ErlList.h"

namespace OrvaneCore {

class OVUtils {
public:
    using ErlTypeArray = OrvaneClient::ErlTypeArray;

    // The atom's name; nullopt for an absent element.
    static std::optional<std::string> GetAtom(const ErlTypeArray& array, int index);
    // ErlInt or ErlByte; anything else 0.
    static int32_t GetInt(const ErlTypeArray& array, int index);
    // ErlLong; anything else 0.
    static int64_t GetLong(const ErlTypeArray& array, int index);
    // Exactly ErlByte, ErlInt or ErlLong as a double; anything else 0.
    static double GetNumber(const ErlTypeArray& array, int index);
    // ErlString's text, the value text of an ErlList or ErlAtom; nullopt otherwise.
    static std::optional<std::string> GetString(const ErlTypeArray& array, int index);
    static std::shared_ptr<OrvaneClient::ErlArray> GetErlArray(const ErlTypeArray& array, int index);
    // nil gives a new empty list.
    static std::shared_ptr<OrvaneClient::ErlList> GetErlList(const ErlTypeArray& array, int index);
};

}  // namespace OrvaneCore
