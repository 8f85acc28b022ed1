#include "Platform/Native/Module.h"

#include <algorithm>
#include <mutex>

namespace Platform {

namespace {
// Entered from library constructors too, so made on first use; libraries may load on any thread.
struct Registry {
    std::mutex lock;
    std::vector<std::shared_ptr<Module>> modules;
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

ModuleEntry::ModuleEntry(const char* name) { Module::Add(std::make_shared<Module>(name)); }

}  // namespace Platform
