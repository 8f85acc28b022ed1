#pragma once
// The calling thread's stack as frames with declaring type, method, file and line. The provider
// is injectable so tests can give a fixed stack; the default reads what the build carries
// (frames without line information come back with line 0, and the loggers leave them out).
#include <exception>
#include <functional>
#include <string>
#include <vector>

namespace Platform {

struct StackFrame {
    std::string typeName;  // namespace-qualified declaring type; empty for free functions
    std::string method;
    std::string file;
    int line = 0;
};

class StackTrace {
public:
    using Provider = std::function<std::vector<StackFrame>(int skip)>;

    // Innermost frame first; `skip` frames above the caller are dropped.
    static std::vector<StackFrame> Current(int skip = 0);
    // The frames as "at Type.Method( in file:line)" lines, each ending in "\n".
    static std::string CurrentText(int skip = 0);

    // Replaces the provider (nullptr restores the default).
    static void SetProvider(Provider provider);
    static std::vector<StackFrame> DefaultProvider(int skip);
};

// A mixin for errors that keep the stack text of the place they were raised; the loggers'
// error forms print it. Inner errors are chained with std::throw_with_nested.
class TracedError {
public:
    TracedError() : stackTrace_(StackTrace::CurrentText(2)) {}
    virtual ~TracedError() = default;
    const std::string& StackTraceText() const { return stackTrace_; }

private:
    std::string stackTrace_;
};

// The stack text of any error: the raising place's for a TracedError, else empty.
std::string StackTraceOf(const std::exception& e);
// The error's message (what()).
std::string MessageOf(const std::exception& e);

}  // namespace Platform
