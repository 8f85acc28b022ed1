#pragma once
// The player's road to the game server (--game-server HOST:PORT): once the application object
// has finished its start chain, one connection and a "login" request; the reply confirms the link.
#include <string>

namespace Player {

// "HOST:PORT" into its parts; false (and nothing set) when it does not have that form.
bool ParseGameServer(const std::string& text, std::string* host, int* port);
// Makes the object whose behaviour logs in to that server.
void StartGameServerLogin(const std::string& host, int port);

}  // namespace Player
