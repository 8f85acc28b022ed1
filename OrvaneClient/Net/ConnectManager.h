#pragma once
// The request layer's single entry: owns the connection factory and the connection layer's
// event bus, is polled once per frame with the real seconds since start, and sends messages by
// (address, port). Main thread only.
#include <any>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Net/ConnectFactory.h"
#include "OrvaneClient/Net/ErlKVMessage.h"
#include "OrvaneClient/Net/NetDef.h"
#include "OrvaneEngineCore/Events/MessageCenter.h"

namespace OrvaneClient {

class ConnectManager {
public:
    static ConnectManager& manager();

    // Made by init(); connections are opened through it (newConnect).
    std::shared_ptr<ErlConnectFactory> factory;
    // Receives replies of requests sent without a callback; set by the game code.
    ReceiveFun messageHandle;
    // Keyed by eOVNetEvent.
    OrvaneEngineCore::MessageCenter NetEvent;
    // The time of the last Update, in seconds.
    float RealtimeSinceStartup = 0;

    // Creates the factory once; later calls do nothing.
    void init();
    // Stores the time and runs the factory's poll when the factory exists.
    void Update(float time);
    // Through DataAccess to the newest ErlConnect for (address, port), or to none (kept pending).
    // A missing handle becomes messageHandle.
    void sendMessage(const std::string& address, int port, std::shared_ptr<ErlKVMessage> message, ReceiveFun handle,
                     std::vector<std::any> argus, NetDef::SendType type);
    // 1: no ErlConnect for (address, port); 0: active, connected and past the handshake; 2: otherwise.
    int getConnectStatus(const std::string& address, int port) const;
    // The connection for (address, port), or null; the handle is not used.
    std::shared_ptr<Connect> getInstance(const std::string& address, int port, CallBackHandle handle = {}) const;
    void closeAllConnects();

    // Raises an event on NetEvent.
    static void Raise(eOVNetEvent event, OrvaneEngineCore::MessageArgs args = {});
    // Whether anything listens for the event, so a hot path can skip building its arguments.
    static bool Heard(eOVNetEvent event);

private:
    ConnectManager() = default;
};

}  // namespace OrvaneClient
