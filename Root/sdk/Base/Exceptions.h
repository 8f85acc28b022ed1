#pragma once
// The SDK layer's errors. The SDK stands on Platform alone, so it keeps its own small hierarchy;
// each error carries the stack text of the place it was raised.
#include <stdexcept>
#include <string>

#include "Platform/Threads/StackTrace.h"

namespace VornSpace {

class SDKException : public std::runtime_error, public Platform::TracedError {
public:
    explicit SDKException(const std::string& message = {}) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

#define VORN_DECLARE_EXCEPTION(Name, Base)                                \
    class Name : public Base {                                            \
    public:                                                               \
        explicit Name(const std::string& message = {}) : Base(message) {} \
    };

VORN_DECLARE_EXCEPTION(ArgumentException, SDKException)
VORN_DECLARE_EXCEPTION(InvalidCastException, SDKException)
VORN_DECLARE_EXCEPTION(KeyNotFoundException, SDKException)
VORN_DECLARE_EXCEPTION(NotImplementedException, SDKException)
VORN_DECLARE_EXCEPTION(InvalidOperationException, SDKException)
VORN_DECLARE_EXCEPTION(IOException, SDKException)
// A text that does not read as the number or format asked for.
VORN_DECLARE_EXCEPTION(FormatException, SDKException)

#undef VORN_DECLARE_EXCEPTION

// A null argument; the message names the parameter.
class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(const std::string& paramName, const std::string& message = {})
        : ArgumentException(message.empty() ? "Value cannot be null. (Parameter '" + paramName + "')" : message),
          ParamName(paramName) {}
    std::string ParamName;
};

}  // namespace VornSpace
