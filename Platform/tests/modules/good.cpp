// A delivered module that adds one type; the loader's tests sign it under several names.
#include <string>

#include "Platform/Native/ModuleLoader.h"

namespace TestModules {
struct Greeter {
    std::string greeting = "hello from the module";
    std::string Hello() const { return greeting; }
};
ORVANE_REFLECT(Greeter) { b.Field(ORVANE_F(greeting)); b.Method("Hello", &Greeter::Hello); }
}  // namespace TestModules

extern "C" void OrvaneModuleRegister(Platform::ModuleRegistrar& registrar) { registrar.Add<TestModules::Greeter>(); }
