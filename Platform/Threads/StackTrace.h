#pragma once
// The calling thread's stack as frames with declaring type, method, file and line. The provider
// is injectable so tests can give a fixed stack; the default reads the build's debug
// information (frames without line information come back with line 0, and the loggers leave
// them out, so a build without it prints no stack lines).
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace Platform {

struct StackFrame {
    std::string typeName;  // qualified declaring type ("Ns::Type"); empty for free functions
    std::string method;
    std::string file;
    int line = 0;
    bool operator==(const StackFrame&) const = default;
};

class StackTrace {
public:
    using Provider = std::function<std::vector<StackFrame>(int skip)>;

    // Innermost frame first; `skip` frames above the caller are dropped.
    static std::vector<StackFrame> Current(int skip = 0);
    // The frames as "at Type.Method( in file:line)" lines, each ending in "\n"; frames with
    // line 0 are left out.
    static std::string CurrentText(int skip = 0);
    static std::string Format(const std::vector<StackFrame>& frames);

    // Replaces the provider (nullptr restores the default).
    static void SetProvider(Provider provider);
    static bool HasCustomProvider();
    static std::vector<StackFrame> DefaultProvider(int skip);

    // The cheap half of the default provider: return addresses only, innermost first,
    // symbolised later by Symbolize.
    static std::vector<void*> CaptureAddresses(int skip);
    static std::vector<StackFrame> Symbolize(const std::vector<void*>& addresses);

    // "void Ns::Type<int>::Method<char>(int) const" -> {"Ns::Type<int>", "Method"}.
    static void SplitQualifiedName(const std::string& demangled, std::string& typeName, std::string& method);
};

// A mixin for errors that keep the stack of the place they were raised; the loggers' error
// forms print it. Construction stores return addresses only (errors are thrown often, by bad
// input); the text is built on first request. Leading constructor frames (the error classes'
// own) are left out of the text.
class TracedError {
public:
    TracedError();
    virtual ~TracedError() = default;
    const std::string& StackTraceText() const;

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The stack text of any error: the raising place's for a TracedError, else empty.
std::string StackTraceOf(const std::exception& e);
// The error's message (what()).
std::string MessageOf(const std::exception& e);
// The error's dynamic type, qualified ("OrvaneEngineCore::ArgumentException").
std::string ErrorTypeName(const std::exception& e);
// Type, message and stack text: "Type: message" and, when there is a stack, "\n" and its lines.
std::string FullTextOf(const std::exception& e);

}  // namespace Platform
