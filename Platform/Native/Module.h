#pragma once
// The registry of loaded code modules, by name, in load order. Every core library enters itself
// under its build target's name while it is loaded (an entry the build generates for each
// library); the module loader adds the modules delivered at run time.
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace Platform::Reflect {
class TypeInfo;
}

namespace Platform {

class Module {
public:
    explicit Module(std::string name) : name_(std::move(name)) {}
    virtual ~Module() = default;

    const std::string& name() const { return name_; }
    // A type of this module (described in Reflect under its name) by full name ("namespace.class"),
    // ASCII case folded when asked; null when it has none.
    const Reflect::TypeInfo* GetType(std::string_view typeName, bool ignoreCase = false) const;

    // The loaded module of that name (exact case), or null.
    static std::shared_ptr<Module> FindLoaded(std::string_view name);
    // Every loaded module, in the order they were entered.
    static std::vector<std::shared_ptr<Module>> Loaded();
    // Enters a loaded module; false (and nothing entered) when the name is taken: the first stays.
    static bool Add(std::shared_ptr<Module> module);

    // Metadata kept by name for the delivered code (ModuleLoader::SupplementMetadata), or nothing.
    static std::optional<std::span<const uint8_t>> Supplement(std::string_view name);
    // Keeps bytes that live as long as the process under a name; false (nothing kept) when the
    // name has some already: the first stays.
    static bool AddSupplement(std::string name, std::span<const uint8_t> bytes);
    // The names metadata is kept under, in name order.
    static std::vector<std::string> SupplementNames();

private:
    std::string name_;
};

// Enters the library it is compiled into as a module of that name, when the library loads.
struct ModuleEntry {
    explicit ModuleEntry(const char* name);
};

}  // namespace Platform
