// The delivered battle code of the sample content: one type, reached through Reflect.
#include <string>

#include "Platform/Native/ModuleLoader.h"
#include "Platform/Threads/Log.h"

namespace BattleSystem {
struct BattleRules {
    int maxRounds = 30;
};
ORVANE_REFLECT(BattleRules) { b.Field(ORVANE_F(maxRounds)); }
}  // namespace BattleSystem

extern "C" void OrvaneModuleRegister(Platform::ModuleRegistrar& registrar) {
    registrar.Add<BattleSystem::BattleRules>();
    Platform::Log::Info("BattleSystem: registered BattleSystem.BattleRules");
}
