/*
 * Keeps one process-wide list of modules and one map of named byte spans, both behind R() and
 * guarded by the same mutex. Add and AddSupplement look for the name and insert under a single
 * lock, so of two threads entering one name the first wins. Lookups copy out a pointer, list or
 * span, so callers hold no lock afterwards.
 */
#include "Platform/Native/Module.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "Platform/Reflect/Reflect.h"
#include "Platform/Text/Strings.h"

namespace Platform {

namespace {
// Entered from library constructors too, so made on first use; libraries may load on any thread.
struct Registry {
    std::mutex lock;
    std::vector<std::shared_ptr<Module>> modules;
    // The spans do not own their bytes. std::less<> lets find take a string_view without building
    // a string.
    std::map<std::string, std::span<const uint8_t>, std::less<>> supplements;
};
Registry& R() {
    static Registry r;
    return r;
}
}  // namespace

std::shared_ptr<Module> Module::FindLoaded(std::string_view name) {
    std::lock_guard<std::mutex> g(R().lock);
    for (const auto& m : R().modules)
        if (m->name() == name) return m;
    return nullptr;
}

std::vector<std::shared_ptr<Module>> Module::Loaded() {
    std::lock_guard<std::mutex> g(R().lock);
    return R().modules;
}

bool Module::Add(std::shared_ptr<Module> module) {
    if (!module) return false;
    std::lock_guard<std::mutex> g(R().lock);
    auto& list = R().modules;
    if (std::any_of(list.begin(), list.end(), [&](const auto& m) { return m->name() == module->name(); })) return false;
    list.push_back(std::move(module));
    return true;
}

const Reflect::TypeInfo* Module::GetType(std::string_view typeName, bool ignoreCase) const {
    // A module holds no list of its types: the module field of each Reflect type decides, so a
    // type whose field is empty or names another module is not found here.
    for (const auto* t : Reflect::Registry::Instance().Types())
        if (t->module == name_ && (ignoreCase ? Strings::EqualsNoCase(t->fullName, typeName) : t->fullName == typeName)) return t;
    return nullptr;
}

std::optional<std::span<const uint8_t>> Module::Supplement(std::string_view name) {
    std::lock_guard<std::mutex> g(R().lock);
    auto it = R().supplements.find(name);
    if (it == R().supplements.end()) return std::nullopt;
    return it->second;
}

bool Module::AddSupplement(std::string name, std::span<const uint8_t> bytes) {
    std::lock_guard<std::mutex> g(R().lock);
    return R().supplements.emplace(std::move(name), bytes).second;
}

std::vector<std::string> Module::SupplementNames() {
    std::lock_guard<std::mutex> g(R().lock);
    std::vector<std::string> names;
    for (const auto& [name, bytes] : R().supplements) names.push_back(name);
    return names;
}

ModuleEntry::ModuleEntry(const char* name) { Module::Add(std::make_shared<Module>(name)); }

}  // namespace Platform
