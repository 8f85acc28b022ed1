#pragma once
// The game-facing services after the account login: the game-server login (the back end
// answers the address and parameters of the chosen game server), the game notices and the role
// reports. The interceptor lets 1401, 1402, 1301, 1302, 1601 and 1602 reach the game unchanged.
// Main thread.
//
// The channel's extension entries, the game login parameters and the built address reach no
// log line: the lines carry their words, a key name or an error text.
#include <memory>
#include <string>

#include "Platform/Reflect/Json.h"
#include "Root/sdk/Core/VornListenerHandler.h"
#include "Root/sdk/Services/VornServices.h"

namespace VornSpace {

class GameServiceHandler : public IGameService, public std::enable_shared_from_this<GameServiceHandler> {
public:
    // Registers the interceptor; a null channel counts as one without extension entries.
    explicit GameServiceHandler(std::shared_ptr<IChannel> channel);
    ~GameServiceHandler() override;

    std::shared_ptr<IChannel> _channel;

    void LoginServer(const std::string& serverId) override;
    void GetGameNotices(const std::string& langCode) override;
    void ReportRoleInfo(const VornRoleInfo& roleInfo) override;

    // One game-server login answer: 1401 with the changed data, or 1402; then the login report
    // after status 1.
    void OnLoginServerSuc(const std::string& answer);
    // With "game_login_params": the channel's "tgs_" entries added, the pairs appended to
    // "game_login_url" and the parameters removed.
    Platform::Json& DealLoginUrl(Platform::Json& data);
    // DealLoginUrl on the given "tgs_" entries. Throws UnusableAnswer for parameters that are no
    // object or an address that is no text.
    static Platform::Json& DealLoginUrl(Platform::Json& data, const Platform::Json& gameServerEntries);

    VornListenerHandler::InterceptResult GameServiceInterceptor(int code, const std::string& data);

    // The channel's extension map, an empty one when it gives none.
    static Platform::Json ExtensionOf(const std::shared_ptr<IChannel>& channel);

private:
    void ReportLogin();
    std::weak_ptr<GameServiceHandler> Weak() { return weak_from_this(); }
};

}  // namespace VornSpace
