#pragma once
// The registry of code modules the delivered code registers, with type lookup and instance
// creation by full type name ("namespace.class"). Only types described to Reflect are found, and
// only through their registered factory are they made. Any thread: changes take mLoader, and a
// lookup searches a copy of the list taken under it.
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "Platform/Native/Module.h"
#include "Platform/Reflect/Reflect.h"

namespace FrameWork {

class Runtime {
public:
    using Assembly = std::shared_ptr<Platform::Module>;

    // The registered modules in registration order, duplicates included (a copy).
    static std::vector<Assembly> AssemblyList();
    static void Add(Assembly assembly);
    // Takes out the first registration of the module; nothing when it has none.
    static void Remove(const Assembly& assembly);

    // The first registered module's type of that full name (ASCII case folded when ignoreCase);
    // null when none has it.
    static const Platform::Reflect::TypeInfo* GetType(std::string_view name, bool ignoreCase = false);

    // A new object of that type from its parameterless factory, as T; null when there is no such
    // type, it has no factory, or it is no T.
    template <typename T>
    static std::shared_ptr<T> Instance(std::string_view name, bool ignoreCase = false) {
        const Platform::Reflect::TypeInfo* type = GetType(name, ignoreCase);
        if (!type || !type->IsA(Platform::Reflect::TypeOf<T>())) return nullptr;
        return type->Create().template Cast<T>();
    }

private:
    static std::mutex mLoader;
    static std::vector<Assembly>& List();
};

}  // namespace FrameWork
