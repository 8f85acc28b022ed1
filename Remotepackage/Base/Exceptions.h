#pragma once
// The remote-package layer's errors. The layer stands on Platform alone, so it keeps its own small
// hierarchy; each error carries the stack text of the place it was raised.
#include <stdexcept>
#include <string>

#include "Platform/Threads/StackTrace.h"

namespace Remotepackage {

class RemotePackageException : public std::runtime_error, public Platform::TracedError {
public:
    explicit RemotePackageException(const std::string& message = {}) : std::runtime_error(message) {}
    std::string Message() const { return what(); }
};

#define REMOTEPACKAGE_DECLARE_EXCEPTION(Name, Base)                       \
    class Name : public Base {                                            \
    public:                                                               \
        explicit Name(const std::string& message = {}) : Base(message) {} \
    };

REMOTEPACKAGE_DECLARE_EXCEPTION(ArgumentException, RemotePackageException)
REMOTEPACKAGE_DECLARE_EXCEPTION(KeyNotFoundException, RemotePackageException)
REMOTEPACKAGE_DECLARE_EXCEPTION(InvalidOperationException, RemotePackageException)
// A manager operation called off the main thread.
REMOTEPACKAGE_DECLARE_EXCEPTION(AccessViolationException, RemotePackageException)
// A transfer thread's wait that ran past its time-out.
REMOTEPACKAGE_DECLARE_EXCEPTION(TimeoutException, RemotePackageException)

#undef REMOTEPACKAGE_DECLARE_EXCEPTION

// A missing argument. The message, when given, is the whole text; ParamName names the parameter.
class ArgumentNullException : public ArgumentException {
public:
    explicit ArgumentNullException(const std::string& paramName, const std::string& message = {})
        : ArgumentException(message.empty() ? "Value cannot be null. (Parameter '" + paramName + "')" : message),
          ParamName(paramName) {}
    std::string ParamName;
};

// An index or count outside what the collection holds.
class ArgumentOutOfRangeException : public ArgumentException {
public:
    explicit ArgumentOutOfRangeException(const std::string& paramName, const std::string& message = {})
        : ArgumentException((message.empty() ? std::string("Specified argument was out of the range of valid values.")
                                              : message) +
                            " (Parameter '" + paramName + "')"),
          ParamName(paramName) {}
    std::string ParamName;
};

}  // namespace Remotepackage
