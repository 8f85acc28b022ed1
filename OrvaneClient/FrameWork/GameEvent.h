#pragma once
// Game-wide events, sent as enum messages on the application's global message centre.
#include <cstdint>

#include "Platform/Reflect/Reflect.h"

namespace OrvaneGame {

enum class GameEvent : int32_t {
    GameStart = 0,
    GameTreeNodeChange = 1,  // GUI navigation managers, after a move
    BeginOpenStage = 2,
    BattleStart = 3,
    OnUIOpened = 4,  // UI pages and windows
    OnUIClosed = 5,  // UI pages and windows
    OnGraphicDrawObstructionChange = 6,
};

ORVANE_REFLECT_ENUM(GameEvent) {
    b.Member("GameStart", GameEvent::GameStart);
    b.Member("GameTreeNodeChange", GameEvent::GameTreeNodeChange);
    b.Member("BeginOpenStage", GameEvent::BeginOpenStage);
    b.Member("BattleStart", GameEvent::BattleStart);
    b.Member("OnUIOpened", GameEvent::OnUIOpened);
    b.Member("OnUIClosed", GameEvent::OnUIClosed);
    b.Member("OnGraphicDrawObstructionChange", GameEvent::OnGraphicDrawObstructionChange);
}

}  // namespace OrvaneGame
