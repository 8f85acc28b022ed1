/*
 * Turns what a connection receives into ping times or callback calls. The ping handlers report a
 * difference from the connection's stored ping time and then reset it to 0. The routers look a
 * callback up by name in two arrays matched by index, or pass whole messages to one callback.
 */
#include "OrvaneClient/Net/Ports.h"

#include "OrvaneEngineCore/Timers/TimeKit.h"
#include "Platform/Text/Utf.h"

namespace OrvaneClient {

using State = NetDef::ReceiveFunState;

void PingPort::receive(Connect& connection, ByteBuffer& data) {
    connection.ping(static_cast<int64_t>(data.readDouble()) - connection.PingTime());
    connection.PingTime(0);
}

void ErlPingPort::erlReceive(Connect& connection, std::shared_ptr<ErlKVMessage>) {
    connection.ping(OrvaneEngineCore::TimeKit::CurrentTimeMillis() - connection.PingTime());
    connection.PingTime(0);
}

void TransmitPort::addPort(const std::string& name, ReceiveFun fun) {
    for (size_t i = 0; i < _portNameArray.size(); ++i) {
        if (_portNameArray[i] != name) continue;
        _receiveFunArray[i] = std::move(fun);
        return;
    }
    _portNameArray.push_back(name);
    _receiveFunArray.push_back(std::move(fun));
}

std::optional<ReceiveFun> TransmitPort::getPort(const std::string& name) const {
    for (size_t i = 0; i < _portNameArray.size(); ++i)
        if (_portNameArray[i] == name) return _receiveFunArray[i];
    return std::nullopt;
}

void TransmitPort::receive(Connect& connection, ByteBuffer& data) {
    auto name = data.readUTF();
    if (!name) return;
    // getPort returns a copy, so the callback may itself call addPort while it runs. The cursor
    // now stands after the name, where the callback starts reading.
    auto fun = getPort(Platform::Utf16ToUtf8(*name));
    if (fun && *fun) (*fun)(connection, std::any(&data), State::Ok);
}

void ErlTransmitPort::erlReceive(Connect& connection, std::shared_ptr<ErlKVMessage> message) {
    // The std::any holds the shared_ptr itself, so the callback must any_cast to exactly that
    // type.
    if (_receiveFunction) _receiveFunction(connection, std::any(message), State::Ok);
}

}  // namespace OrvaneClient
