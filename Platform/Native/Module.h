#pragma once
// The registry of loaded code modules, by name, in load order. Every core library enters itself
// under its build target's name while it is loaded (an entry the build generates for each
// library); the module loader adds the modules delivered at run time.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

class Module {
public:
    explicit Module(std::string name) : name_(std::move(name)) {}
    virtual ~Module() = default;

    const std::string& name() const { return name_; }

    // The loaded module of that name (exact case), or null.
    static std::shared_ptr<Module> FindLoaded(std::string_view name);
    // Every loaded module, in the order they were entered.
    static std::vector<std::shared_ptr<Module>> Loaded();
    // Enters a loaded module; false (and nothing entered) when the name is taken: the first stays.
    static bool Add(std::shared_ptr<Module> module);

private:
    std::string name_;
};

// Enters the library it is compiled into as a module of that name, when the library loads.
struct ModuleEntry {
    explicit ModuleEntry(const char* name);
};

}  // namespace Platform
