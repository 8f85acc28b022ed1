#pragma once
// The core's one error hierarchy. Thrown only where the system itself throws: broken bytes,
// misuse of containers, oversized frames. Each error keeps the stack text of the place it was
// raised (Platform::TracedError), which the loggers' error form prints.
#include <stdexcept>
#include <string>

#include "Platform/Threads/StackTrace.h"

namespace OrvaneEngineCore {

class Exception : public std::runtime_error, public Platform::TracedError {
public:
    explicit Exception(const std::string& message = {}) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

#define ORVANE_DECLARE_EXCEPTION(Name, Base)                                 \
    class Name : public Base {                                               \
    public:                                                                  \
        explicit Name(const std::string& message = {}) : Base(message) {}    \
    };

ORVANE_DECLARE_EXCEPTION(ArgumentException, Exception)
ORVANE_DECLARE_EXCEPTION(IndexOutOfRangeException, Exception)
// An argument outside the values it may take (a number that is no code point).
ORVANE_DECLARE_EXCEPTION(ArgumentOutOfRangeException, ArgumentException)
ORVANE_DECLARE_EXCEPTION(InvalidOperationException, Exception)
ORVANE_DECLARE_EXCEPTION(NotSupportedException, Exception)
// An operation a back end does not provide.
ORVANE_DECLARE_EXCEPTION(NotImplementedException, Exception)
ORVANE_DECLARE_EXCEPTION(FormatException, Exception)
ORVANE_DECLARE_EXCEPTION(BrokenDataException, Exception)
// A map read of a key it does not hold.
ORVANE_DECLARE_EXCEPTION(KeyNotFoundException, Exception)
// A value read as a type it is not.
ORVANE_DECLARE_EXCEPTION(InvalidCastException, Exception)
// A failed Log::Assert.
ORVANE_DECLARE_EXCEPTION(ApplicationException, Exception)

#undef ORVANE_DECLARE_EXCEPTION

}  // namespace OrvaneEngineCore
