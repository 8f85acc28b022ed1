#pragma once
// Receiver of what a connection decodes. Both operations do nothing in the base.
#include <memory>

#include "OrvaneClient/Net/ErlKVMessage.h"

namespace OrvaneClient {

class Connect;

class PortHandler {
public:
    virtual ~PortHandler() = default;
    // Raw data of a plain connection.
    virtual void receive(Connect& connection, ByteBuffer& data) {}
    // One decoded key/value message.
    virtual void erlReceive(Connect& connection, std::shared_ptr<ErlKVMessage> message) {}
};

}  // namespace OrvaneClient
