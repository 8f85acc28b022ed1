#pragma once
// The player's road to the game server (--game-server HOST:PORT): once the application object
// has finished its start chain, one connection and a "login" request; the reply confirms the link.
// A try that gets no handshake or no reply in time, or loses the link before the reply, is
// logged ("login failed: <why>") and made again after a pause that doubles, a bounded number of times.
#include <string>

namespace Player {

// Seconds, real time.
struct GameServerLoginLimits {
    double handshakeTimeout = 10;  // from the connect to the handshake
    double loginTimeout = 10;      // from the handshake to the login reply
    int reconnects = 5;            // tries after the first
    double firstBackoff = 0.5;     // the pause before the second try; doubles after each
    double maxBackoff = 8;
};

// "HOST:PORT" into its parts; false (and nothing set) when it does not have that form.
bool ParseGameServer(const std::string& text, std::string* host, int* port);
// Makes the object whose behaviour logs in to that server.
void StartGameServerLogin(const std::string& host, int port, const GameServerLoginLimits& limits = {});

}  // namespace Player
