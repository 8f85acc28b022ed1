#include "Root/launcher/GameLoading.h"

ORVANE_REGISTER(GameLoading);

void GameLoading::Awake() { Ins = Platform::Ref<GameLoading>(std::static_pointer_cast<GameLoading>(self_.lock())); }

Platform::Routine GameLoading::StartCheck() { co_return; }
