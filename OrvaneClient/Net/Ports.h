#pragma once
// Port handlers besides the request layer: ping answers and routers by name. The system
// installs none of them (DataAccess is its only handler).
#include <optional>
#include <string>
#include <vector>

#include "OrvaneClient/Net/Connect.h"
#include "OrvaneClient/Net/NetDef.h"
#include "OrvaneClient/Net/PortHandler.h"

namespace OrvaneClient {

// Raw ping answer: an 8-byte double, the server's copy of the ping time.
class PingPort : public PortHandler {
public:
    void receive(Connect& connection, ByteBuffer& data) override;
};

class ErlPingPort : public PortHandler {
public:
    void erlReceive(Connect& connection, std::shared_ptr<ErlKVMessage> message) override;
};

// Raw data routed by the modified UTF-8 name it starts with; unknown names are ignored. The
// callback gets the data as a ByteBuffer*.
class TransmitPort : public PortHandler {
public:
    std::vector<std::string> _portNameArray;
    std::vector<ReceiveFun> _receiveFunArray;

    // Replaces the callback of a known name, else appends both.
    void addPort(const std::string& name, ReceiveFun fun);
    std::optional<ReceiveFun> getPort(const std::string& name) const;
    void receive(Connect& connection, ByteBuffer& data) override;
};

class ErlTransmitPort : public TransmitPort {
public:
    const ReceiveFun& ReceiveFunction() const { return _receiveFunction; }
    void ReceiveFunction(ReceiveFun fun) { _receiveFunction = std::move(fun); }
    void erlReceive(Connect& connection, std::shared_ptr<ErlKVMessage> message) override;

private:
    ReceiveFun _receiveFunction;
};

}  // namespace OrvaneClient
