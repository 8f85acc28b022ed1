#include "OrvaneClient/Net/OrvaneGameConnect.h"

#include <netinet/in.h>

namespace OrvaneGame {

void Connect::Open(const std::string& url, int port) {
    Platform::Endpoint endpoint = Platform::TcpSocket::Resolve(url, port, AF_INET);
    socket = std::make_shared<Platform::TcpSocket>(AF_INET);
    // OnOpenOK does nothing, so the completion need not reach this object.
    socket->ConnectAsync(endpoint, [] {});
}

}  // namespace OrvaneGame
