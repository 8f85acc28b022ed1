/*
 * Keeps one mutex-guarded list of modules and asks them in list order, so the earlier registration
 * wins when two hold the same type name.
 */
#include "OrvaneClient/FrameWork/Runtime.h"

#include <algorithm>

namespace FrameWork {

std::mutex Runtime::mLoader;

std::vector<Runtime::Assembly>& Runtime::List() {
    // Built on first use, so registration during another file's static initialisation finds a
    // constructed list. Callers must hold mLoader while they use the reference.
    static std::vector<Assembly> list;
    return list;
}

std::vector<Runtime::Assembly> Runtime::AssemblyList() {
    std::lock_guard<std::mutex> g(mLoader);
    return List();
}

void Runtime::Add(Assembly assembly) {
    std::lock_guard<std::mutex> g(mLoader);
    List().push_back(std::move(assembly));
}

void Runtime::Remove(const Assembly& assembly) {
    std::lock_guard<std::mutex> g(mLoader);
    auto& list = List();
    if (auto it = std::find(list.begin(), list.end(), assembly); it != list.end()) list.erase(it);
}

const Platform::Reflect::TypeInfo* Runtime::GetType(std::string_view name, bool ignoreCase) {
    // A copy: Add and Remove may change the list on other threads while the modules are asked.
    for (const auto& assembly : AssemblyList())
        if (assembly)
            if (const auto* type = assembly->GetType(name, ignoreCase)) return type;
    return nullptr;
}

}  // namespace FrameWork
