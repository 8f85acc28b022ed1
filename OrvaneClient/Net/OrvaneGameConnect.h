#pragma once
// A bare socket wrapper: Open starts an IPv4 connect whose completion does nothing. Nothing in
// the system uses it.
#include <memory>
#include <string>

#include "Platform/Net/TcpSocket.h"

namespace OrvaneGame {

class Connect {
public:
    // SocketError when the lookup fails or no socket can be made.
    void Open(const std::string& url, int port);
    void OnOpenOK() {}

    std::shared_ptr<Platform::TcpSocket> socket;
};

}  // namespace OrvaneGame
