/*
 * Captures return addresses, resolves them to function, file and line, and formats them as text.
 * Resolving is the costly half, so TracedError stores bare addresses when built and symbolizes
 * them on the first StackTraceText call. With libdwfl one locked Symbolizer reads the debug data
 * and expands inlined calls; without it dladdr supplies names but no lines. A custom provider
 * replaces the whole walk in Current. Each nested capture call adds one to the skip count, so
 * those functions must stay real frames on the stack.
 */
#include "Platform/Threads/StackTrace.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <typeinfo>
#include <unordered_map>

#if __has_include(<elfutils/libdwfl.h>)
#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>
#define ORVANE_STACK_DWFL 1
#endif

namespace Platform {

namespace {

std::mutex& ProviderLock() {
    static std::mutex m;
    return m;
}
StackTrace::Provider& ProviderSlot() {
    static StackTrace::Provider p;
    return p;
}
// Lets Current and HasCustomProvider test for a provider without taking ProviderLock.
std::atomic<bool> g_customProvider{false};

std::string Demangle(const char* name) {
    if (!name) return {};
    int status = 0;
    char* out = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that is not a mangled C++ one, such as "main", fails to demangle and is returned
    // unchanged.
    if (status != 0 || !out) return name;
    std::string s(out);
    std::free(out);
    return s;
}

StackFrame FrameFromSymbol(const std::string& demangled, const char* file, int line) {
    StackFrame f;
    StackTrace::SplitQualifiedName(demangled, f.typeName, f.method);
    if (file) f.file = file;
    f.line = line;
    return f;
}

#ifdef ORVANE_STACK_DWFL
// One session over this process's modules. libdw is not thread-safe per session: every use
// holds the lock. Frames of an address are cached; they never change while the module stays.
class Symbolizer {
public:
    // The lock covers the lookup too, so a second thread asking for the same address waits and
    // then finds it in the cache.
    std::vector<StackFrame> Frames(void* address) {
        std::lock_guard<std::mutex> lock(mutex_);
        auto it = cache_.find(address);
        if (it != cache_.end()) return it->second;
        auto frames = Lookup(reinterpret_cast<Dwarf_Addr>(address));
        cache_.emplace(address, frames);
        return frames;
    }

private:
    void Open() {
        // Ending a session frees its modules, so no Dwfl_Module pointer may be kept across Open.
        // If dwfl_begin fails, dwfl_ stays null and the next Module call tries again.
        if (dwfl_) dwfl_end(dwfl_);
        static const Dwfl_Callbacks callbacks = {
            dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr, nullptr};
        dwfl_ = dwfl_begin(&callbacks);
        if (!dwfl_) return;
        dwfl_report_begin(dwfl_);
        dwfl_linux_proc_report(dwfl_, getpid());
        dwfl_report_end(dwfl_, nullptr, nullptr);
    }

    // Adds the modules loaded since the last report and keeps the others with the debug data
    // already read (a new session would read every module's again).
    bool ReportNew() {
        dwfl_report_begin_add(dwfl_);
        const bool ok = dwfl_linux_proc_report(dwfl_, getpid()) == 0;
        return dwfl_report_end(dwfl_, nullptr, nullptr) == 0 && ok;
    }

    Dwfl_Module* Module(Dwarf_Addr pc) {
        if (!dwfl_) Open();
        Dwfl_Module* m = dwfl_ ? dwfl_addrmodule(dwfl_, pc) : nullptr;
        if (!m && dwfl_) {  // a module loaded since the session began
            if (ReportNew()) m = dwfl_addrmodule(dwfl_, pc);
            // Last resort after the cheaper added report: start a new session. An address in no
            // module pays for both steps once, since Lookup's empty frame for it is then cached.
            if (!m) {
                Open();
                m = dwfl_ ? dwfl_addrmodule(dwfl_, pc) : nullptr;
            }
        }
        return m;
    }

    // The functions and inlined calls around `pc` (unit-relative), outermost first, in one walk
    // that enters only what holds `pc`: libdw's scope lookups walk the unit once per inlined
    // level and again for the abstract definition.
    static bool Around(Dwarf_Die* parent, Dwarf_Addr pc, std::vector<Dwarf_Die>& chain) {
        // Returns true once a scope holding pc is found, which stops the search among its
        // siblings. Each function is pushed before its children are walked, which gives the
        // outermost-first order.
        Dwarf_Die child;
        if (dwarf_child(parent, &child) != 0) return false;
        do {
            switch (dwarf_tag(&child)) {
                case DW_TAG_subprogram:
                case DW_TAG_inlined_subroutine:
                    if (dwarf_haspc(&child, pc) == 1) {
                        chain.push_back(child);
                        Around(&child, pc, chain);
                        return true;
                    }
                    break;
                case DW_TAG_lexical_block:
                case DW_TAG_try_block:
                case DW_TAG_catch_block:
                    if (dwarf_haspc(&child, pc) == 1) {
                        // A block has no name to report and is not pushed, but inlined calls may
                        // lie inside it.
                        Around(&child, pc, chain);
                        return true;
                    }
                    break;
                case DW_TAG_namespace:
                case DW_TAG_module:
                    // A namespace has no address range to test, so it is searched in any case, and
                    // the walk goes on to the next sibling when nothing inside matches.
                    if (Around(&child, pc, chain)) return true;
                    break;
                default:  // types and declarations: the definitions of members are outside them
                    break;
            }
        } while (dwarf_siblingof(&child, &child) == 0);
        return false;
    }

    static std::string DieName(Dwarf_Die* die) {
        Dwarf_Attribute attr;
        // An inlined call's entry usually refers to the function's abstract entry for its name,
        // and dwarf_attr_integrate follows that reference. The linkage name comes first because it
        // demangles to the full scope, "Foo::Bar()", where dwarf_diename gives just "Bar" and
        // leaves the frame without a type.
        for (int at : {DW_AT_linkage_name, DW_AT_MIPS_linkage_name}) {
            if (dwarf_attr_integrate(die, at, &attr)) {
                if (const char* s = dwarf_formstring(&attr)) return Demangle(s);
            }
        }
        const char* n = dwarf_diename(die);
        return n ? n : "";
    }

    std::vector<StackFrame> Lookup(Dwarf_Addr pc) {
        std::vector<StackFrame> out;
        Dwfl_Module* mod = Module(pc);
        // One blank frame stands for an unknown address; its line is 0, so Format leaves it out.
        if (!mod) return {StackFrame{}};
        std::string symbol = Demangle(dwfl_module_addrname(mod, pc));
        if (auto at = symbol.find('@'); at != std::string::npos) symbol.resize(at);  // version tag

        const char* file = nullptr;
        int line = 0;
        if (Dwfl_Line* l = dwfl_module_getsrc(mod, pc)) {
            Dwarf_Addr a;
            file = dwfl_lineinfo(l, &a, &line, nullptr, nullptr, nullptr);
        }
        std::string curFile = file ? file : "";
        int curLine = line;

        // Inlined calls: one frame per inlined function, innermost first, each at the line where
        // the next one inlined it.
        Dwarf_Addr bias = 0;
        Dwarf_Die* cu = dwfl_module_addrdie(mod, pc, &bias);
        Dwarf_Files* files = nullptr;
        size_t nfiles = 0;
        if (cu) dwarf_getsrcfiles(cu, &files, &nfiles);
        std::vector<Dwarf_Die> chain;
        // The bias is the gap between the address in memory and the one used in the debug data,
        // which Around compares with.
        if (cu) Around(cu, pc - bias, chain);
        for (size_t depth = 0; depth < chain.size() && depth < 64; ++depth) {
            Dwarf_Die fn = chain[chain.size() - 1 - depth];
            int tag = dwarf_tag(&fn);
            std::string name = tag == DW_TAG_subprogram && !symbol.empty() ? symbol : DieName(&fn);
            out.push_back(FrameFromSymbol(name, curFile.c_str(), curLine));
            // The real function ends this address; its caller has a return address of its own in
            // the captured list.
            if (tag == DW_TAG_subprogram) break;
            Dwarf_Attribute attr;
            Dwarf_Word value = 0;
            // Cleared first, so a missing call line gives 0 rather than repeating the inner
            // frame's position.
            curLine = 0;
            curFile.clear();
            if (dwarf_formudata(dwarf_attr(&fn, DW_AT_call_line, &attr), &value) == 0) curLine = static_cast<int>(value);
            if (files && dwarf_formudata(dwarf_attr(&fn, DW_AT_call_file, &attr), &value) == 0 && value < nfiles) {
                if (const char* f = dwarf_filesrc(files, value, nullptr, nullptr)) curFile = f;
            }
        }
        // Without debug entries around pc, the symbol name and whatever line was found still make
        // one frame.
        if (out.empty()) out.push_back(FrameFromSymbol(symbol, file, line));
        return out;
    }

    std::mutex mutex_;
    Dwfl* dwfl_ = nullptr;
    std::unordered_map<void*, std::vector<StackFrame>> cache_;
};

Symbolizer& TheSymbolizer() {
    static auto* s = new Symbolizer();  // never destroyed: errors may be printed during exit
    return *s;
}
#endif

std::vector<StackFrame> SymbolizeOne(void* address) {
#ifdef ORVANE_STACK_DWFL
    return TheSymbolizer().Frames(address);
#else
    Dl_info info{};
    // No line is known on this path, so Format drops these frames; they are of use only to callers
    // that read the frames themselves.
    if (dladdr(address, &info) && info.dli_sname) return {FrameFromSymbol(Demangle(info.dli_sname), nullptr, 0)};
    return {StackFrame{}};
#endif
}

// The last "::"-separated segment is a constructor when it repeats the type's own name.
bool IsConstructor(const StackFrame& f) {
    if (f.typeName.empty()) return false;
    auto pos = f.typeName.rfind("::");
    std::string last = pos == std::string::npos ? f.typeName : f.typeName.substr(pos + 2);
    // The split method name carries no template arguments, so they are cut here as well: type
    // "Box<int>" and method "Box" match.
    auto lt = last.find('<');
    if (lt != std::string::npos) last.resize(lt);
    return last == f.method;
}

}  // namespace

// Keeps a call from becoming a jump, so the frames that `skip` counts stay on the stack.
#define ORVANE_KEEP_FRAME() asm volatile("" ::: "memory")

__attribute__((noinline)) std::vector<void*> StackTrace::CaptureAddresses(int skip) {
    void* buffer[64];
    int n = backtrace(buffer, 64);
    // The caller's frame is the one holding our return address, wherever the unwinder (or a
    // sanitizer's version of it) put our own frame; matching it is far cheaper than dladdr.
    void* const ret = __builtin_return_address(0);
    // Index 1 is the usual place, after this function's own frame, and serves as the fallback when
    // no entry matches.
    int caller = 1;
    for (int i = 0; i < n && i < 8; ++i) {
        if (buffer[i] == ret) {
            caller = i;
            break;
        }
    }
    std::vector<void*> out;
    // With skip 0 the first entry is the direct caller. CurrentText(0) arrives here as skip 3, so
    // with caller at 1 the list starts at index 4, the function that called CurrentText.
    int first = caller + skip;
    // A skip deeper than the stack would make the difference negative and the cast huge; the test
    // avoids that and the result is empty.
    if (n > first) out.reserve(static_cast<size_t>(n - first));
    // Return addresses point after the call: step back into it for the right line.
    for (int i = first; i < n; ++i) out.push_back(static_cast<char*>(buffer[i]) - 1);
    ORVANE_KEEP_FRAME();
    return out;
}

std::vector<StackFrame> StackTrace::Symbolize(const std::vector<void*>& addresses) {
    std::vector<StackFrame> frames;
    for (void* a : addresses) {
        auto f = SymbolizeOne(a);
        // One address may add several frames, so the result can be longer than the address list.
        frames.insert(frames.end(), f.begin(), f.end());
    }
    return frames;
}

__attribute__((noinline)) std::vector<StackFrame> StackTrace::DefaultProvider(int skip) {
    auto frames = Symbolize(CaptureAddresses(skip + 1));
    ORVANE_KEEP_FRAME();
    return frames;
}

void StackTrace::SetProvider(Provider provider) {
    std::lock_guard<std::mutex> lock(ProviderLock());
    // A reader that sees true before the slot is filled waits for this lock in Current, then
    // copies the new provider. One that saw true just before a reset copies an empty provider and
    // falls back to the default.
    g_customProvider.store(static_cast<bool>(provider));
    ProviderSlot() = std::move(provider);
}

bool StackTrace::HasCustomProvider() { return g_customProvider.load(); }

__attribute__((noinline)) std::vector<StackFrame> StackTrace::Current(int skip) {
    if (g_customProvider.load()) {
        Provider p;
        {
            std::lock_guard<std::mutex> lock(ProviderLock());
            // The copy lets the provider run without the lock, so it may itself call SetProvider
            // or Current.
            p = ProviderSlot();
        }
        if (p) return p(skip + 1);
    }
    auto frames = DefaultProvider(skip + 1);
    ORVANE_KEEP_FRAME();
    return frames;
}

std::string StackTrace::Format(const std::vector<StackFrame>& frames) {
    std::string out;
    for (const auto& f : frames) {
        if (f.line == 0) continue;
        out += "at " + f.typeName + "." + f.method + "( in " + f.file + ":" + std::to_string(f.line) + ")\n";
    }
    return out;
}

__attribute__((noinline)) std::string StackTrace::CurrentText(int skip) {
    auto text = Format(Current(skip + 1));
    ORVANE_KEEP_FRAME();
    return text;
}

// Works on demangled names. "void ns::Box<int>::Put<long>(int) const" loses its parameter list,
// then its return type and last the method's template arguments, which leaves type "ns::Box<int>"
// and method "Put".
void StackTrace::SplitQualifiedName(const std::string& name, std::string& typeName, std::string& method) {
    typeName.clear();
    method.clear();
    std::string s = name;
    // Drop the parameter list: the last top-level "(...)" and what follows (const, &).
    if (!s.empty()) {
        int depth = 0;
        // Going backwards removes just the last pair, so "Foo::operator()(int) const" becomes
        // "Foo::operator()".
        for (size_t i = s.size(); i-- > 0;) {
            char c = s[i];
            if (c == ')') ++depth;
            else if (c == '(') {
                if (--depth == 0) {
                    s.resize(i);
                    break;
                }
            }
        }
    }
    // Split at top-level "::"; "operator..." is always the last segment, taken literally.
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        // Read character by character, "operator<" would upset the depth count, and the space in
        // "operator bool" would pass for the end of a return type.
        if (depth == 0 && cur.empty() && s.compare(i, 8, "operator") == 0) {
            cur = s.substr(i);
            break;
        }
        char c = s[i];
        if (c == '<' || c == '(' || c == '{' || c == '[') ++depth;
        else if (c == '>' || c == ')' || c == '}' || c == ']') --depth;
        // The depth test keeps "Box<std::string>::Put" from being split inside its template
        // arguments. In the same way the space in "(anonymous namespace)" does not count as the
        // end of a return type.
        if (depth == 0 && c == ':' && i + 1 < s.size() && s[i + 1] == ':') {
            parts.push_back(cur);
            cur.clear();
            ++i;
            continue;
        }
        if (depth == 0 && c == ' ') {  // what came before is a return type
            parts.clear();
            cur.clear();
            continue;
        }
        cur += c;
    }
    // Pushed even when empty, so parts.back() exists for an empty name too.
    parts.push_back(cur);
    method = parts.back();
    parts.pop_back();
    // Brackets are matched from the end, so "Make<Box<int>>" is cut to "Make". Operators are left
    // out because the '>' in "operator->" belongs to the name.
    if (method.compare(0, 8, "operator") != 0 && !method.empty() && method.back() == '>') {
        int d = 0;
        for (size_t i = method.size(); i-- > 0;) {
            if (method[i] == '>') ++d;
            else if (method[i] == '<' && --d == 0) {
                method.resize(i);
                break;
            }
        }
    }
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) typeName += "::";
        typeName += parts[i];
    }
}

// Held through a shared pointer, which copies of an error can share although once_flag itself
// cannot be copied. The text is written before or inside the call_once and does not change
// afterwards, so StackTraceText can return a reference to it.
struct TracedError::State {
    std::vector<void*> addresses;
    std::once_flag once;
    std::string text;
};

TracedError::TracedError() : state_(std::make_shared<State>()) {
    if (StackTrace::HasCustomProvider()) {
        state_->text = StackTrace::CurrentText(1);
        // A provider returns finished frames, not addresses, so the text is made at once. Using up
        // the flag here keeps StackTraceText from overwriting it with the text of an empty address
        // list.
        std::call_once(state_->once, [] {});
    } else {
        state_->addresses = StackTrace::CaptureAddresses(1);
    }
}

const std::string& TracedError::StackTraceText() const {
    std::call_once(state_->once, [s = state_.get()] {
        // Constructors of derived errors lie between the throwing function and the TracedError
        // base. Frames NetError::NetError, Loader::Load become just Loader::Load, so the text
        // starts where the error was made.
        auto frames = StackTrace::Symbolize(s->addresses);
        size_t first = 0;
        while (first < frames.size() && IsConstructor(frames[first])) ++first;
        frames.erase(frames.begin(), frames.begin() + static_cast<long>(first));
        s->text = StackTrace::Format(frames);
    });
    return state_->text;
}

std::string StackTraceOf(const std::exception& e) {
    // The pointer cast gives null for an error without a TracedError base, and the result is then
    // empty.
    if (auto* traced = dynamic_cast<const TracedError*>(&e)) return traced->StackTraceText();
    return {};
}

std::string MessageOf(const std::exception& e) { return e.what(); }

// typeid on a reference to a polymorphic class gives the object's real type, so an error caught as
// std::exception still shows its derived name.
std::string ErrorTypeName(const std::exception& e) { return Demangle(typeid(e).name()); }

std::string FullTextOf(const std::exception& e) {
    std::string text = ErrorTypeName(e) + ": " + MessageOf(e);
    std::string trace = StackTraceOf(e);
    // Format ends each line with a newline; the last is removed so the full text does not end in
    // one. Without a trace the result is just "Type: message".
    if (!trace.empty() && trace.back() == '\n') trace.pop_back();
    if (!trace.empty()) text += "\n" + trace;
    return text;
}

}  // namespace Platform
