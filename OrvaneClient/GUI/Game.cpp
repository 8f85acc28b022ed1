/*
 * Passes argument lists through a map by component name; a saved empty list comes back as a value,
 * unlike a missing entry, which gives nullopt.
 */
#include "OrvaneClient/GUI/Game.h"

namespace OrvaneGame {

void Game::SavePassData(const std::string& componentName, std::vector<std::any> args) {
    if (!dataDic) dataDic = std::make_unique<std::unordered_map<std::string, std::vector<std::any>>>();
    (*dataDic)[componentName] = std::move(args);
}

std::optional<std::vector<std::any>> Game::GetPassData(const std::string& compentName) {
    if (!dataDic) return std::nullopt;
    auto it = dataDic->find(compentName);
    if (it == dataDic->end()) return std::nullopt;
    std::vector<std::any> args = std::move(it->second);
    dataDic->erase(it);
    return args;
}

}  // namespace OrvaneGame
