#include "Platform/Threads/StackTrace.h"

#include <mutex>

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
}  // namespace

std::vector<StackFrame> StackTrace::DefaultProvider(int /*skip*/) {
    // No line information is read in this build: no frames, as a build without symbols gives.
    return {};
}

void StackTrace::SetProvider(Provider provider) {
    std::lock_guard<std::mutex> lock(ProviderLock());
    ProviderSlot() = std::move(provider);
}

std::vector<StackFrame> StackTrace::Current(int skip) {
    Provider p;
    {
        std::lock_guard<std::mutex> lock(ProviderLock());
        p = ProviderSlot();
    }
    return p ? p(skip + 1) : DefaultProvider(skip + 1);
}

std::string StackTrace::CurrentText(int skip) {
    std::string out;
    for (const auto& f : Current(skip + 1)) {
        if (f.line == 0) continue;
        out += "at " + f.typeName + "." + f.method + "( in " + f.file + ":" + std::to_string(f.line) + ")\n";
    }
    return out;
}

std::string StackTraceOf(const std::exception& e) {
    if (auto* traced = dynamic_cast<const TracedError*>(&e)) return traced->StackTraceText();
    return {};
}

std::string MessageOf(const std::exception& e) { return e.what(); }

}  // namespace Platform
