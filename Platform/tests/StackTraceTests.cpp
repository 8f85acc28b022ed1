/*
 * Checks how a call stack becomes frames and text: splitting a demangled name into type and
 * method, finding file and line for real calls, and swapping in another source of frames. The
 * probes in StackProbe give the default provider known functions to find. The provider is one
 * setting for the whole process, so the test that replaces it also puts the default back.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "Platform/Threads/StackTrace.h"

using Platform::StackFrame;
using Platform::StackTrace;

namespace StackProbe {
struct Thrower {
    // Must stay a real call: inlined, it would have no frame of its own, and frames[0] might name
    // the caller instead.
    [[gnu::noinline]] static std::vector<StackFrame> Here() { return StackTrace::Current(); }
};
// Two bases: the first lets it be caught as std::exception, the second carries the trace.
// StackTraceOf finds the trace from the std::exception reference alone.
struct Raised : std::runtime_error, Platform::TracedError {
    Raised() : std::runtime_error("raised") {}
};
[[gnu::noinline]] void RaiseIt() { throw Raised(); }
}  // namespace StackProbe

TEST(StackTrace, SplitsDemangledNames) {
    // Return type, parameters and the method's template arguments are dropped, but those of the
    // type stay: Box keeps its pair. Colons inside angle brackets or parentheses must not count as
    // separators, and the "<" of an operator name opens no list.
    struct Case {
        const char* name;
        const char* type;
        const char* method;
    } cases[] = {
        {"Ns::Type::Method(int, char const*) const", "Ns::Type", "Method"},
        {"void Ns::Log::Debug<char [2]>(char const (&) [2])", "Ns::Log", "Debug"},
        {"std::basic_string<char, std::char_traits<char> > Ns::Log::HandleMessage<int>(int const&)", "Ns::Log",
         "HandleMessage"},
        {"Ns::Box<std::pair<int, int> >::Get()", "Ns::Box<std::pair<int, int> >", "Get"},
        {"(anonymous namespace)::Helper(int)", "(anonymous namespace)", "Helper"},
        {"Ns::Type::operator()(int)", "Ns::Type", "operator()"},
        {"Ns::Type::operator<(Ns::Type const&) const", "Ns::Type", "operator<"},
        {"main", "", "main"},
    };
    for (auto& c : cases) {
        std::string type, method;
        StackTrace::SplitQualifiedName(c.name, type, method);
        EXPECT_EQ(type, c.type) << c.name;
        EXPECT_EQ(method, c.method) << c.name;
    }
}

// The default provider, on this build's own debug information.
TEST(StackTrace, DefaultProviderGivesFileAndLine) {
    auto frames = StackProbe::Thrower::Here();
    ASSERT_FALSE(frames.empty());
    EXPECT_EQ(frames[0].typeName, "StackProbe::Thrower");
    EXPECT_EQ(frames[0].method, "Here");
    EXPECT_NE(frames[0].file.find("StackTraceTests.cpp"), std::string::npos);
    EXPECT_GT(frames[0].line, 0);

    try {
        StackProbe::RaiseIt();
    } catch (const std::exception& e) {
        std::string text = Platform::StackTraceOf(e);
        // Searching backwards from position 0 is a starts-with test: the throwing function comes
        // first, ahead of frames from the tracing itself.
        EXPECT_EQ(text.rfind("at StackProbe.RaiseIt( in ", 0), 0u) << text;
        EXPECT_NE(text.find("StackTraceTests.cpp:"), std::string::npos) << text;
    }
}

TEST(StackTrace, InjectedProviderReplacesTheDefault) {
    // The second frame has neither type nor file and leaves no trace in the text.
    StackTrace::SetProvider([](int) { return std::vector<StackFrame>{{"A.B", "M", "f.cs", 3}, {"", "x", "", 0}}; });
    EXPECT_EQ(StackTrace::CurrentText(), "at A.B.M( in f.cs:3)\n");
    // The error is built but not thrown; it has a trace all the same.
    StackProbe::Raised raised;
    EXPECT_EQ(raised.StackTraceText(), "at A.B.M( in f.cs:3)\n");
    // Null brings the default provider back for the tests that follow.
    StackTrace::SetProvider(nullptr);
    EXPECT_FALSE(StackTrace::HasCustomProvider());
}
