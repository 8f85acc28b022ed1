#pragma once
// Owns every connection and polls them once per frame, newest first; pings every pingDelay polls.
// Main thread only.
#include <any>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "OrvaneClient/Net/Connect.h"
#include "OrvaneClient/Net/NetDef.h"

namespace OrvaneClient {

class ConnectFactory {
public:
    // Oldest first.
    std::vector<std::shared_ptr<Connect>> connectArray;
    int64_t pingDelay = 600;
    int pingtime = 0;

    virtual ~ConnectFactory() = default;

    // A plain connection opened with a 3-second time-out.
    virtual std::shared_ptr<Connect> openConnect(const std::string& address, int port);
    virtual void ping();
    virtual void pingHandle(Connect& connection, const std::any& message, NetDef::ReceiveFunState state) {}

    // openConnect, then the callback stored and the connection appended.
    std::shared_ptr<Connect> newConnect(const std::string& address, int port, CallBackHandle callback);
    // The newest connection with that address and port, or null.
    std::shared_ptr<Connect> getConnect(const std::string& address, int port) const;
    std::shared_ptr<Connect> checkInstance(const std::string& address, int port) const { return getConnect(address, port); }
    // Out of the list, not closed.
    void removeConnect(const std::shared_ptr<Connect>& connection);
    // Newest first: inactive connections leave the list; active ones of that address are
    // disposed and leave it; others stay.
    void closeConnect(const std::string& address, int port);
    // GameNetBase::isUidOk = false; every connection disposed, newest first; the list emptied.
    void closeAllConnects();
    // One frame: every poll (an escaping error is logged and ends this frame's polling), then
    // the ping counter.
    void run();
    void receive();
    void startTime() {}

    static constexpr int OPEN_TIMEOUT = 3;

private:
    std::vector<std::shared_ptr<Connect>> _pollSnapshot;
};

class ErlConnectFactory : public ConnectFactory {
public:
    // An ErlConnect opened with a 3-second time-out, DataAccess as its port handler.
    std::shared_ptr<Connect> openConnect(const std::string& address, int port) override;
    // "echo" through DataAccess on every active connection, unless sends are dropped.
    void ping() override;
    void pingHandle(Connect& connection, const std::any& message, NetDef::ReceiveFunState state) override;
};

}  // namespace OrvaneClient
