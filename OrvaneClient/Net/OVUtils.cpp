/*
 * Takes typed values out of a decoded tuple or list by index. The accessors share one bounds
 * check, so a bad index throws, and then test the element's class at run time. What follows a
 * mismatch differs: atoms, tuples and lists throw, while numbers fall back to 0 and text to
 * nullopt. An absent element does not throw; it gives null, nullopt or 0.
 */
#include "OrvaneClient/Net/OVUtils.h"

#include <typeinfo>

#include "OrvaneClient/Net/ErlTerms.h"

namespace OrvaneCore {

using namespace OrvaneClient;
using OrvaneEngineCore::ArgumentException;
using OrvaneEngineCore::IndexOutOfRangeException;

namespace {
// Gives a reference into the array, so it holds only while the array is left unchanged. With 3
// elements, index 3 or -1 throws.
const ErlTypePtr& at(const ErlTypeArray& array, int index, const char* who) {
    if (index < 0 || static_cast<size_t>(index) >= array.size())
        throw IndexOutOfRangeException(std::string("OVUtils ") + who + ", index outside the array:" +
                                       std::to_string(index) + ", length=" + std::to_string(array.size()));
    return array[index];
}

// Reads the element's class name, so callers must have dealt with a null element before.
[[noreturn]] void wrongClass(const char* who, const ErlTypePtr& element) {
    throw ArgumentException(std::string("OVUtils ") + who + ", element of class " + std::string(element->className()));
}
}  // namespace

std::optional<std::string> OVUtils::GetAtom(const ErlTypeArray& array, int index) {
    const auto& element = at(array, index, "GetAtom");
    if (!element) return std::nullopt;
    auto atom = std::dynamic_pointer_cast<ErlAtom>(element);
    if (!atom) wrongClass("GetAtom", element);
    return atom->_value;
}

int32_t OVUtils::GetInt(const ErlTypeArray& array, int index) {
    auto number = std::dynamic_pointer_cast<ErlInt>(at(array, index, "GetInt"));
    return number ? number->_value : 0;
}

int64_t OVUtils::GetLong(const ErlTypeArray& array, int index) {
    auto number = std::dynamic_pointer_cast<ErlLong>(at(array, index, "GetLong"));
    return number ? number->_value : 0;
}

double OVUtils::GetNumber(const ErlTypeArray& array, int index) {
    const auto& element = at(array, index, "GetNumber");
    if (!element) return 0;
    const ErlType& term = *element;
    // typeid through a reference gives the runtime class and is compared exactly, so a further
    // subclass gives 0 here even where GetInt's cast would accept it.
    const std::type_info& type = typeid(term);
    if (type == typeid(ErlByte) || type == typeid(ErlInt)) return GetInt(array, index);
    // A double holds whole numbers exactly up to 2^53: 9007199254740993 comes out as
    // 9007199254740992.
    if (type == typeid(ErlLong)) return static_cast<double>(GetLong(array, index));
    return 0;
}

std::optional<std::string> OVUtils::GetString(const ErlTypeArray& array, int index) {
    const auto& element = at(array, index, "GetString");
    if (!element) return std::nullopt;
    if (auto string = std::dynamic_pointer_cast<ErlString>(element)) return string->_value;
    if (std::dynamic_pointer_cast<ErlList>(element) || std::dynamic_pointer_cast<ErlAtom>(element))
        return element->getValueString();
    return std::nullopt;
}

std::shared_ptr<ErlArray> OVUtils::GetErlArray(const ErlTypeArray& array, int index) {
    const auto& element = at(array, index, "GetErlArray");
    if (!element) return nullptr;
    auto tuple = std::dynamic_pointer_cast<ErlArray>(element);
    if (!tuple) wrongClass("GetErlArray", element);
    return tuple;
}

std::shared_ptr<ErlList> OVUtils::GetErlList(const ErlTypeArray& array, int index) {
    const auto& element = at(array, index, "GetErlList");
    if (!element) return nullptr;
    // Answered before the list cast, so nil never reaches wrongClass; the list is new on each
    // call, so filling it leaves the array as it was.
    if (std::dynamic_pointer_cast<ErlNullList>(element)) return std::make_shared<ErlList>();
    auto list = std::dynamic_pointer_cast<ErlList>(element);
    if (!list) wrongClass("GetErlList", element);
    return list;
}

}  // namespace OrvaneCore
