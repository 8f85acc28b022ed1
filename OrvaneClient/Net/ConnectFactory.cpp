/*
 * Opens connections, keeps them in a list and drives them once per frame. run() polls a snapshot
 * of the list, then counts the frame and pings when the count is a multiple of pingDelay. The Erl
 * variant opens ErlConnects whose bodies go to DataAccess, and sends its ping as an ordinary
 * request, so the reply comes back through DataAccess to pingHandle.
 */
#include "OrvaneClient/Net/ConnectFactory.h"

#include <climits>

#include "OrvaneClient/Net/ConnectManager.h"
#include "OrvaneClient/Net/DataAccess.h"
#include "OrvaneClient/Net/ErlConnect.h"
#include "OrvaneClient/Net/GameNetBase.h"
#include "OrvaneEngineCore/Log/Log.h"
#include "OrvaneEngineCore/Timers/TimeKit.h"
#include "Platform/Time/WallClock.h"

namespace OrvaneClient {

using OrvaneEngineCore::Log;
using OrvaneEngineCore::TimeKit;

std::shared_ptr<Connect> ConnectFactory::openConnect(const std::string& address, int port) {
    auto c = std::make_shared<Connect>();
    c->open(address, port, OPEN_TIMEOUT);
    return c;
}

std::shared_ptr<Connect> ConnectFactory::newConnect(const std::string& address, int port, CallBackHandle callback) {
    // If opening throws, the list has not been touched.
    auto c = openConnect(address, port);
    c->CallBack(std::move(callback));
    connectArray.push_back(c);
    return c;
}

std::shared_ptr<Connect> ConnectFactory::getConnect(const std::string& address, int port) const {
    // Searching from the newest end lets a reopened connection hide an older one to the same
    // address.
    for (auto it = connectArray.rbegin(); it != connectArray.rend(); ++it)
        if ((*it)->isSameConnect(address, port)) return *it;
    return nullptr;
}

void ConnectFactory::removeConnect(const std::shared_ptr<Connect>& connection) {
    std::erase(connectArray, connection);
}

void ConnectFactory::closeConnect(const std::string& address, int port) {
    // Walking down by index means an erase shifts only entries already visited.
    for (size_t i = connectArray.size(); i-- > 0;) {
        auto c = connectArray[i];
        if (!c->Active()) {
            connectArray.erase(connectArray.begin() + static_cast<std::ptrdiff_t>(i));
        } else if (c->isSameConnect(address, port)) {
            c->Dispose();
            connectArray.erase(connectArray.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

void ConnectFactory::closeAllConnects() {
    GameNetBase::isUidOk = false;
    // The list is detached first, so code reached from a Dispose sees an empty list and cannot
    // disturb this loop.
    auto all = std::move(connectArray);
    connectArray.clear();
    for (auto it = all.rbegin(); it != all.rend(); ++it) (*it)->Dispose();
}

void ConnectFactory::receive() {
    // A poll's callbacks may change the list: a snapshot, in storage kept between polls (a poll
    // inside a callback takes fresh storage).
    std::vector<std::shared_ptr<Connect>> snapshot = std::move(_pollSnapshot);
    snapshot.assign(connectArray.begin(), connectArray.end());
    struct Keep {
        std::vector<std::shared_ptr<Connect>>& kept;
        std::vector<std::shared_ptr<Connect>>& used;
        // Runs on an exception too, so the storage goes back without holding on to any connection.
        ~Keep() {
            used.clear();
            kept = std::move(used);
        }
    } keep{_pollSnapshot, snapshot};
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) (*it)->receive();
}

void ConnectFactory::run() {
    try {
        receive();
    } catch (const std::exception& e) {
        Log::Error(e);
    }
    pingtime += 1;
    // With a delay of 600, pings fall on polls 600, 1200 and so on; a delay of 0 or less turns
    // them off.
    if (pingDelay > 0 && pingtime % pingDelay == 0) ping();
    // Reset here because the next increment would overflow.
    if (pingtime == INT_MAX) pingtime = 0;
}

void ConnectFactory::ping() {
    int64_t now = TimeKit::CurrentTimeMillis();
    auto snapshot = connectArray;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        Connect& c = **it;
        if (!c.Active()) continue;
        if (c.PingTime() != 0) {
            c.ping(now - c.PingTime());
        } else {
            c.PingTime(now);
            static const std::vector<uint8_t> frame{0, 1, 1};
            c.send(frame, 0, static_cast<int>(frame.size()));
        }
    }
}

std::shared_ptr<Connect> ErlConnectFactory::openConnect(const std::string& address, int port) {
    auto c = std::make_shared<ErlConnect>();
    c->open(address, port, OPEN_TIMEOUT);
    c->portHandler(DataAccess::getInstance());
    return c;
}

void ErlConnectFactory::ping() {
    if (GameNetBase::isDropSend) return;
    int64_t now = TimeKit::CurrentTimeMillis();
    auto snapshot = connectArray;
    for (auto it = snapshot.rbegin(); it != snapshot.rend(); ++it) {
        const auto& c = *it;
        if (!c->Active()) continue;
        // Stamped before the request goes out, as pingHandle measures from it.
        c->PingTime(now);
        auto message = std::make_shared<ErlKVMessage>("echo");
        // The base-class member pointer still reaches the override, because pingHandle is virtual.
        // SendNoReSend keeps an unanswered echo from being sent again after a reconnect.
        DataAccess::getInstance()->access(c, message, ReceiveFun(static_cast<ConnectFactory*>(this), &ConnectFactory::pingHandle),
                                          {}, NetDef::SendType::SendNoReSend);
        ConnectManager::Raise(eOVNetEvent::AccessMsg, {std::any(message)});
        GameNetBase::PINGDELTA = Platform::WallClock::UtcTicks();
    }
}

// A ping stamped at 5000 and answered at 5042 gives 42 milliseconds.
void ErlConnectFactory::pingHandle(Connect& connection, const std::any&, NetDef::ReceiveFunState) {
    connection.ping(TimeKit::CurrentTimeMillis() - connection.PingTime());
}

}  // namespace OrvaneClient
